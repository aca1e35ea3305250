// Where a link really leads, as the window shows it: the ASCII form of a host,
// its Unicode form only where no mix of scripts can hide in it, and the
// registrable domain apart from what comes before it.
#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "ui/link_target.h"

namespace skorvane::testing {
namespace {

struct TargetCase {
    const char* name;
    QString url;
    QString text;       // LinkTarget::text()
    QString subdomain;  // what comes before the registrable domain
    QString registrable;
};

void PrintTo(const TargetCase& c, std::ostream* out) {
    *out << c.name;
}

class LinkTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(LinkTargetTest, ShowsWhereTheLinkLeads) {
    const TargetCase& c = GetParam();
    const LinkTarget target = link_target(c.url);
    EXPECT_EQ(target.text(), c.text);
    EXPECT_EQ(target.subdomain, c.subdomain);
    EXPECT_EQ(target.registrable, c.registrable);
    EXPECT_EQ(target.valid(), !c.registrable.isEmpty());
}

const QString kInvalid = QStringLiteral("⚠ неверный адрес");
const QString kLongLabel = QString(63, u'a');

INSTANTIATE_TEST_SUITE_P(
    Hosts, LinkTargetTest,
    ::testing::Values(
        TargetCase{"Ascii", "https://paypal.com/login", "paypal.com", "", "paypal.com"},
        // The same homograph given in either form: one Cyrillic "а" among Latin letters.
        TargetCase{"PunycodeMixedScripts", "https://xn--pypal-4ve.com/", "xn--pypal-4ve.com", "",
                   "xn--pypal-4ve.com"},
        TargetCase{"UnicodeMixedScripts", "https://p\u0430ypal.com/", "xn--pypal-4ve.com", "",
                   "xn--pypal-4ve.com"},
        TargetCase{"GreekOmicronsInLatin", "https://g\u03bf\u03bfgle.com/", "xn--ggle-0nda.com", "",
                   "xn--ggle-0nda.com"},
        // Cyrillic is shown as such only under a Cyrillic domain.
        TargetCase{"CyrillicUnderRf", "https://пример.рф/", "xn--e1afmkfd.xn--p1ai (пример.рф)", "",
                   "xn--e1afmkfd.xn--p1ai"},
        TargetCase{"CyrillicUnderRfAsPunycode", "https://www.xn--e1afmkfd.xn--p1ai/",
                   "www.xn--e1afmkfd.xn--p1ai", "www.", "xn--e1afmkfd.xn--p1ai"},
        TargetCase{"CyrillicUpperCase", "https://ВХОД.ПРИМЕР.РУС/",
                   "xn--b1ae3a1a.xn--e1afmkfd.xn--p1acf (вход.пример.рус)", "xn--b1ae3a1a.",
                   "xn--e1afmkfd.xn--p1acf"},
        TargetCase{"CyrillicUnderCom", "https://пример.com/", "xn--e1afmkfd.com", "", "xn--e1afmkfd.com"},
        TargetCase{"CyrillicUnderOtherCyrillicDomain", "https://пример.москва/", "xn--e1afmkfd.xn--80adxhks",
                   "", "xn--e1afmkfd.xn--80adxhks"},
        TargetCase{"AccentedLatin", "https://München.de/", "xn--mnchen-3ya.de (münchen.de)", "",
                   "xn--mnchen-3ya.de"},
        TargetCase{"SymbolHasNoScript", "https://\u2603.com/", "xn--n3h.com", "", "xn--n3h.com"},
        TargetCase{"ArabicRightToLeft", "https://مثال.امارات/", "xn--mgbh0fb.xn--mgbaam7a8h", "",
                   "xn--mgbh0fb.xn--mgbaam7a8h"},
        TargetCase{"HebrewUnderCom", "https://xn--6dbbec0c.com/", "xn--6dbbec0c.com", "", "xn--6dbbec0c.com"},
        // Punycode that decodes to nothing is shown as written.
        TargetCase{"UndecodablePunycode", "https://login.xn--zz.com/", "login.xn--zz.com", "login.",
                   "xn--zz.com"},
        TargetCase{"EmptyPunycode", "https://xn--.com/", kInvalid, "", ""},
        TargetCase{"BidiControlInHost", "https://pay\u202epal.com/", kInvalid, "", ""},
        TargetCase{"UserinfoIsNotWhereItLeads", "https://paypal.com@evil.example/", "evil.example", "",
                   "evil.example"},
        TargetCase{"UserinfoWithPassword", "https://www.paypal.com:secure@evil.example/", "evil.example", "",
                   "evil.example"},
        TargetCase{"TrailingDot", "https://login.evil.example./", "login.evil.example", "login.",
                   "evil.example"},
        TargetCase{"UpperCaseAndPort", "HTTPS://Login.PayPal.COM:8443/x", "login.paypal.com:8443", "login.",
                   "paypal.com"},
        TargetCase{"FullwidthLetters", "https://ｅvil.example/", "evil.example", "", "evil.example"},
        TargetCase{"LongSubdomainChain",
                   "https://paypal.com.login.secure.account-verify.update.evil.example/",
                   "paypal.com.login.secure.account-verify.update.evil.example",
                   "paypal.com.login.secure.account-verify.update.", "evil.example"},
        TargetCase{
            "LongerThanDns",
            "https://" + kLongLabel + "." + kLongLabel + "." + kLongLabel + "." + kLongLabel + ".example/",
            kInvalid, "", ""},
        TargetCase{"LabelLongerThanDns", "https://" + kLongLabel + "a.example/", kInvalid, "", ""},
        TargetCase{"PublicSuffixOfTwoLabels", "https://login.example.co.uk/", "login.example.co.uk", "login.",
                   "example.co.uk"},
        TargetCase{"HostIsAPublicSuffix", "https://github.io/", "github.io", "", "github.io"},
        TargetCase{"Ipv4WithPort", "http://192.0.2.7:8080/", "192.0.2.7:8080", "", "192.0.2.7"},
        TargetCase{"Ipv4InHex", "http://0x7f.1/", "127.0.0.1", "", "127.0.0.1"},
        TargetCase{"Ipv6", "http://[2001:DB8::1]:8443/", "[2001:db8::1]:8443", "", "[2001:db8::1]"},
        TargetCase{"MailAddressWithoutItsQuery", "mailto:Support@PayPal.com?bcc=spy@evil.example",
                   "Support@paypal.com", "", "paypal.com"},
        TargetCase{"MailAddressUnderRf", "mailto:info@почта.пример.рф",
                   "info@xn--80a1acny.xn--e1afmkfd.xn--p1ai "
                   "(почта.пример.рф)",
                   "xn--80a1acny.", "xn--e1afmkfd.xn--p1ai"},
        TargetCase{"MailAddressWithoutDomain", "mailto:support", kInvalid, "", ""},
        TargetCase{"MailAddressAtIpv6", "mailto:root@[2001:DB8::1]", "root@[2001:db8::1]", "",
                   "[2001:db8::1]"},
        TargetCase{"MailAddressAtIpv4", "mailto:root@[192.0.2.7]", "root@192.0.2.7", "", "192.0.2.7"},
        TargetCase{"MailDomainNoHost", "mailto:root@paypal.com:%E2%80%AEevil", kInvalid, "", ""},
        TargetCase{"NotAnAddress", "", kInvalid, "", ""}));

TEST(LinkTargetHtml, BoldsTheRegistrableDomainAndEscapesTheRest) {
    EXPECT_EQ(link_target("https://paypal.com.evil.example/").html(), "paypal.com.<b>evil.example</b>");
    EXPECT_EQ(link_target("mailto:%3Cb%3E%26@пример.рф").html(),
              "&lt;b&gt;&amp;@<b>xn--e1afmkfd.xn--p1ai</b> (пример.рф)");
    EXPECT_EQ(link_target("javascript:alert(1)").html(), "⚠ неверный адрес");
}

struct NamedCase {
    const char* name;
    QString text;
    QString domain;  // "" when the text names none
};

void PrintTo(const NamedCase& c, std::ostream* out) {
    *out << c.name;
}

class NamedDomainTest : public ::testing::TestWithParam<NamedCase> {};

TEST_P(NamedDomainTest, FindsTheDomainALinkTextNames) {
    EXPECT_EQ(named_domain(GetParam().text), GetParam().domain);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NamedDomainTest,
    ::testing::Values(NamedCase{"Host", "paypal.com", "paypal.com"},
                      NamedCase{"HostWithPath", "www.PayPal.com/login?next=1", "paypal.com"},
                      NamedCase{"WebAddress", "https://paypal.com/login", "paypal.com"},
                      NamedCase{"WebAddressWithUserinfo", "https://paypal.com@evil.example/", "evil.example"},
                      NamedCase{"MailAddress", "support@paypal.com", "paypal.com"},
                      NamedCase{"MailLink", "MAILTO:support@paypal.co.uk", "paypal.co.uk"},
                      NamedCase{"Homograph", "p\u0430ypal.com", "xn--pypal-4ve.com"},
                      NamedCase{"BidiControlsAround", "\u202e paypal.com\u202c", "paypal.com"},
                      NamedCase{"IpAddress", "192.0.2.7", "192.0.2.7"},
                      NamedCase{"Words", "Подтвердить адрес", ""}, NamedCase{"OneWord", "Twitter", ""},
                      NamedCase{"Version", "v1.2", ""}, NamedCase{"FileName", "photo.jpeg", ""},
                      NamedCase{"Handle", "@paypal", ""},
                      NamedCase{"OtherScheme", "javascript://paypal.com", ""}));

}  // namespace
}  // namespace skorvane::testing
