#include "ui/link_target.h"

#include <libpsl.h>

#include <algorithm>
#include <memory>

#include <QChar>
#include <QStringList>
#include <QUrl>

#include "ui/outside_text.h"

namespace skorvane {

namespace {

// What DNS allows for a whole name and for one label of it.
constexpr qsizetype kMostHostChars = 253;
constexpr qsizetype kMostLabelChars = 63;
// The longest local part of a mail address that SMTP carries.
constexpr qsizetype kMostMailboxChars = 64;

// The public suffix list: the system's when it is newer than libpsl's own.
const psl_ctx_t* suffixes() {
    static const std::unique_ptr<psl_ctx_t, decltype(&psl_free)> latest(psl_latest(nullptr), &psl_free);
    return latest ? latest.get() : psl_builtin();
}

bool is_ipv4(const QString& host) {
    const QStringList parts = host.split(u'.');
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](const QString& part) {
               return !part.isEmpty() &&
                      std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
           });
}

// Whether the Unicode form of a host may be shown: one script for the whole
// host, and one that fits its top-level domain. Digits, hyphens and the dots are
// of no script; any other character of no script (a symbol, a lone combining
// mark) keeps the host in ASCII.
bool shown_in_unicode(const QString& unicode) {
    QChar::Script script = QChar::Script_Unknown;
    for (const char32_t c : unicode.toUcs4()) {
        QChar::Script of = QChar::Script_Latin;
        if (c < 0x80) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) continue;
        } else {
            of = QChar::script(c);
            if (of == QChar::Script_Common || of == QChar::Script_Inherited || of == QChar::Script_Unknown)
                return false;
        }
        if (script != QChar::Script_Unknown && of != script) return false;
        script = of;
    }
    if (script == QChar::Script_Latin) return true;
    if (script != QChar::Script_Cyrillic) return false;
    static const QStringList cyrillic_domains = {QStringLiteral("рф"),  QStringLiteral("рус"),
                                                 QStringLiteral("бел"), QStringLiteral("укр"),
                                                 QStringLiteral("срб"), QStringLiteral("мкд")};
    return cyrillic_domains.contains(unicode.section(u'.', -1));
}

LinkTarget shown_host(QString host) {
    LinkTarget target;
    if (host.endsWith(u'.')) host.chop(1);
    if (host.isEmpty()) return target;
    if (host.contains(u':')) {
        target.registrable = u'[' + host.toLower() + u']';
        return target;
    }
    if (is_ipv4(host)) {
        target.registrable = host;
        return target;
    }
    const QByteArray ace = QUrl::toAce(host).toLower();
    if (ace.isEmpty() || ace.size() > kMostHostChars) return target;
    const QList<QByteArray> labels = ace.split('.');
    if (std::any_of(labels.begin(), labels.end(), [](const QByteArray& label) {
            return label.isEmpty() || label.size() > kMostLabelChars;
        }))
        return target;

    // Punycode that does not decode stays as it is, and so shows in ASCII alone.
    const QString unicode = QUrl::fromAce(ace, QUrl::IgnoreIDNWhitelist);
    if (unicode != QLatin1String(ace) && shown_in_unicode(unicode)) target.unicode = unicode;

    const QString ascii = QString::fromLatin1(ace);
    const char* registrable = psl_registrable_domain(suffixes(), ace.constData());
    const qsizetype split = registrable ? registrable - ace.constData() : 0;
    target.subdomain = ascii.left(split);
    target.registrable = ascii.mid(split);
    return target;
}

// Whether the host of `target` ends in a top-level domain that exists, as a
// host written in a text must: "v1.2" and "file.txt" are no hosts.
bool ends_in_known_domain(const LinkTarget& target) {
    const QString& domain = target.registrable;
    if (domain.startsWith(u'[') || is_ipv4(domain)) return true;
    const QByteArray top = domain.section(u'.', -1).toLatin1();
    return domain.contains(u'.') &&
           psl_is_public_suffix2(suffixes(), top.constData(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE);
}

}  // namespace

QString LinkTarget::text() const {
    if (!valid()) return QStringLiteral("⚠ неверный адрес");
    QString out = mailbox + subdomain + registrable + port;
    if (!unicode.isEmpty()) out += QStringLiteral(" (") + unicode + u')';
    return out;
}

QString LinkTarget::html() const {
    if (!valid()) return text().toHtmlEscaped();
    QString out = (mailbox + subdomain).toHtmlEscaped() + QStringLiteral("<b>") +
                  registrable.toHtmlEscaped() + QStringLiteral("</b>") + port.toHtmlEscaped();
    if (!unicode.isEmpty()) out += QStringLiteral(" (") + unicode.toHtmlEscaped() + u')';
    return out;
}

LinkTarget link_target(const QString& url) {
    const QUrl parsed(url);
    if (!parsed.isValid()) return {};
    if (parsed.scheme().compare(QStringLiteral("mailto"), Qt::CaseInsensitive) == 0) {
        const QString address = parsed.path();
        const qsizetype at = address.lastIndexOf(u'@');
        if (at <= 0) return {};
        // The domain of a mail address goes through the same checks as the
        // host of a web address.
        QString written = address.mid(at + 1);
        if (written.startsWith(u'[') && written.endsWith(u']')) written = written.mid(1, written.size() - 2);
        QUrl domain;
        domain.setHost(written, QUrl::StrictMode);
        if (!domain.isValid()) return {};
        LinkTarget target = shown_host(domain.host());
        if (!target.valid()) return target;
        QString mailbox = field_text(address.left(at));
        if (mailbox.size() > kMostMailboxChars)
            mailbox = bounded(mailbox, kMostMailboxChars - 1) + QChar(0x2026);
        target.mailbox = mailbox + u'@';
        return target;
    }
    LinkTarget target = shown_host(parsed.host());
    if (target.valid() && parsed.port() != -1) target.port = u':' + QString::number(parsed.port());
    return target;
}

QString named_domain(const QString& text) {
    const QString named = without_bidi_controls(text).trimmed();
    if (named.isEmpty() || named.size() > kMostFieldChars) return {};
    if (std::any_of(named.begin(), named.end(), [](QChar c) { return c.isSpace(); })) return {};

    if (named.contains(QStringLiteral("://")) ||
        named.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) {
        const QString scheme = QUrl(named).scheme().toLower();
        if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https") &&
            scheme != QStringLiteral("mailto"))
            return {};
        return link_target(named).registrable;
    }
    // A mail address or a host, the latter perhaps with a path after it.
    LinkTarget target;
    if (named.contains(u'@')) {
        target = link_target(QStringLiteral("mailto:") + named);
    } else {
        const qsizetype end = std::find_if(named.begin(), named.end(),
                                           [](QChar c) { return c == u'/' || c == u'?' || c == u'#'; }) -
                              named.begin();
        target = link_target(QStringLiteral("http://") + named.left(end));
    }
    return target.valid() && ends_in_known_domain(target) ? target.registrable : QString();
}

}  // namespace skorvane
