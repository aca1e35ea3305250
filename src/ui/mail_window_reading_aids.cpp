// What the user of a sign-up mail came for, one click away: the code to copy,
// the confirmation link to open, and every link of the message. Nothing is
// ever opened or fetched on its own: one-time links are used up by a visit.
#include <QClipboard>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "ui/link_target.h"
#include "ui/mail_window.h"
#include "ui/outside_text.h"
#include "ui/rounded_frame.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

namespace {

constexpr std::size_t kMostLinksListed = 100;

QString code_button_text(const QString& code) {
    return QStringLiteral("Копировать код ") + code;
}

bool is_mailto(const QUrl& url) {
    return url.scheme().compare(QStringLiteral("mailto"), Qt::CaseInsensitive) == 0;
}

// A link whose text is itself an address names where it claims to lead: the
// domain it names, when that is not the one it leads to; "" otherwise.
QString misnamed_domain(const MessageLink& link, const LinkTarget& target) {
    const QString named = named_domain(qs(link.text));
    return !named.isEmpty() && target.valid() && named != target.registrable ? named : QString();
}

// What the tool tip over a link of the list says.
QString link_tip(const MessageLink& link) {
    const LinkTarget target = link_target(qs(link.url));
    const QString named = misnamed_domain(link, target);
    if (!named.isEmpty())
        return QStringLiteral("⚠ Текст ссылки называет %1, а ведёт она на %2").arg(named, target.registrable);
    return QStringLiteral("Ведёт на ") + target.text();
}

bool openable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
                             scheme == QStringLiteral("mailto"));
}

}  // namespace

void MailWindow::_build_reading_aids(QGridLayout* card_grid) {
    open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    verification_bar = new QWidget(message_card);
    verification_bar->setObjectName(QStringLiteral("verification_bar"));
    auto* bar = new QHBoxLayout(verification_bar);
    bar->setContentsMargins(10, 8, 10, 0);
    bar->setSpacing(8);
    copy_code_btn = style::make_button(QString(), verification_bar, 230, 32, 13, 12);
    copy_code_btn->setObjectName(QStringLiteral("copy_code_btn"));
    connect(copy_code_btn, &QPushButton::clicked, this, [this] { copy_code(); });
    open_link_btn = style::make_button(QStringLiteral("Открыть ссылку"), verification_bar, 150, 32, 13, 12);
    open_link_btn->setObjectName(QStringLiteral("open_link_btn"));
    connect(open_link_btn, &QPushButton::clicked, this, [this] { open_link(); });
    bar->addWidget(copy_code_btn);
    bar->addWidget(open_link_btn);
    bar->addStretch(1);
    verification_bar->hide();
    card_grid->addWidget(verification_bar, 0, 0);

    // Links of a message are the sender's words: shown as plain text, each
    // with where it leads, opened only through open_address.
    links_label = style::make_label(QString(), message_card, style::font(style::text_family, 13), style::muted);
    links_label->setObjectName(QStringLiteral("links_label"));
    links_label->setTextFormat(Qt::RichText);
    links_label->setWordWrap(true);
    links_label->setOpenExternalLinks(false);
    links_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    links_label->setContentsMargins(10, 4, 10, 8);
    links_label->setAccessibleName(QStringLiteral("Ссылки письма"));
    const auto link_at = [this](const QString& index) -> const MessageLink* {
        bool ok = false;
        const int i = index.toInt(&ok);
        return ok && i >= 0 && i < static_cast<int>(current_links.size()) ? &current_links[i] : nullptr;
    };
    connect(links_label, &QLabel::linkActivated, this, [this, link_at](const QString& index) {
        if (const MessageLink* link = link_at(index)) open_address(qs(link->url));
    });
    connect(links_label, &QLabel::linkHovered, this, [this, link_at](const QString& index) {
        const MessageLink* link = link_at(index);
        links_label->setToolTip(link ? tip_text(link_tip(*link)) : QString());
    });
    links_label->hide();
    card_grid->addWidget(links_label, 2, 0);
}

void MailWindow::_show_reading_aids(const ShownMessage& shown) {
    current_code = shown.code;
    current_link = shown.link;
    current_links = shown.links;

    copy_code_btn->setVisible(!current_code.isEmpty());
    copy_code_btn->setText(code_button_text(current_code));
    copy_code_btn->setAccessibleName(code_button_text(current_code));
    open_link_btn->setVisible(!current_link.isEmpty());
    const QString where = QStringLiteral("Откроется в браузере: ") + link_target(current_link).text();
    open_link_btn->setToolTip(tip_text(where));
    open_link_btn->setAccessibleName(QStringLiteral("Открыть ссылку"));
    open_link_btn->setAccessibleDescription(where);
    verification_bar->setVisible(!current_code.isEmpty() || !current_link.isEmpty());

    // One left-to-right block for each link, where it leads first: the
    // sender's text comes last on its line, so that however it is written it
    // cannot move the host around it, and a block ends whatever it left open.
    QString list;
    links_label->setToolTip(QString());
    for (std::size_t i = 0; i < current_links.size() && i < kMostLinksListed; ++i) {
        const MessageLink& link = current_links[i];
        const LinkTarget target = link_target(qs(link.url));
        QString text = field_text(qs(link.text)).trimmed();
        if (text.isEmpty()) text = field_text(qs(link.url));
        // Put together piece by piece: arg() would read a "%1" in outside text
        // as a place for the next piece.
        list += QStringLiteral("<div dir=\"ltr\">") + target.html() + QStringLiteral(" — <a href=\"") +
                QString::number(i) + QStringLiteral("\">") + text.toHtmlEscaped() + QStringLiteral("</a>");
        if (!misnamed_domain(link, target).isEmpty()) list += QStringLiteral(" ⚠ ведёт на другой адрес");
        list += QStringLiteral("</div>");
    }
    links_label->setText(list);
    links_label->setVisible(!list.isEmpty());
}

void MailWindow::copy_code() {
    if (current_code.isEmpty()) return;
    QGuiApplication::clipboard()->setText(current_code);
    set_status(QStringLiteral("✅ Код скопирован"));
    copy_code_btn->setText(QStringLiteral("✅"));
    run_on_gui(2000, [this] { copy_code_btn->setText(code_button_text(current_code)); });
}

void MailWindow::open_link() {
    if (!current_link.isEmpty()) open_address(current_link);
}

void MailWindow::open_address(const QString& url) {
    QUrl parsed(url);
    if (!openable(parsed)) {
        set_status(QStringLiteral("Такие ссылки не открываются: ") + field_text(parsed.scheme()), true);
        return;
    }
    // A mail link opens a letter to the address alone: its query could add
    // hidden copies, a body or files to attach.
    if (is_mailto(parsed)) {
        parsed.setQuery(QString());
        parsed.setFragment(QString());
        if (parsed.path().isEmpty()) {
            set_status(QStringLiteral("В ссылке нет адреса"), true);
            return;
        }
    }
    if (open_url && open_url(parsed))
        set_status(QStringLiteral("Открыто: ") + link_target(url).text());
    else
        set_status(QStringLiteral("Не удалось открыть ссылку"), true);
}

}  // namespace skorvane
