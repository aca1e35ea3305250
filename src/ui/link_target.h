// Where a link really leads, as a person checking it is shown it. A host is
// always shown in its ASCII form (punycode for any label that is not ASCII), so
// that a Cyrillic "а" in "pаypal.com" cannot pass for a Latin one; its Unicode
// form is added beside it only when the whole host is written in one script
// that fits its top-level domain: Latin anywhere, Cyrillic under the Cyrillic
// domains .рф, .рус, .бел, .укр, .срб and .мкд. Any other script, a mix of
// scripts, a symbol or a lone combining mark shows the ASCII form alone.
#pragma once

#include <QString>

namespace skorvane {

struct LinkTarget {
    QString mailbox;      // "support@" for a mail address, "" for a web address
    QString subdomain;    // what comes before the registrable domain, with its dot: "paypal.com."
    QString registrable;  // the registrable domain ("evil.example"), the whole host when it has
                          // none (an IP address, a public suffix); "" when the address is not valid
    QString port;         // ":8443" when the address names a port
    QString unicode;      // the whole host in Unicode, shown beside the ASCII form; often ""

    bool valid() const { return !registrable.isEmpty(); }
    // As plain text: "support@xn--e1afmkfd.xn--p1ai:8443 (пример.рф)".
    QString text() const;
    // As rich text, every part escaped and the registrable domain in bold.
    QString html() const;
};

// The target of an http:, https: or mailto: address (for mailto, the address
// without its query). Userinfo is never shown; a trailing dot of the host is
// left out; upper case is shown lower. Not valid when the host cannot be
// written in ASCII, is longer than DNS allows, or the address has none.
LinkTarget link_target(const QString& url);

// The registrable domain (ASCII) that `text`, the visible text of a link,
// names when it is itself an address: "paypal.com", "www.paypal.com/login",
// "https://paypal.com/login", "support@paypal.com", "mailto:…". "" for any
// other text ("Подтвердить адрес", "v1.2", "readme").
QString named_domain(const QString& text);

}  // namespace skorvane
