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

#include "ui/mail_window.h"
#include "ui/rounded_frame.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

namespace {

constexpr int kMostLinksListed = 100;

QString code_button_text(const QString& code) {
    return QStringLiteral("Копировать код ") + code;
}

// Where a link leads, as a person checks it: the host, or the address of a
// mailto link.
QString target_of(const QString& url) {
    const QUrl parsed(url);
    if (parsed.scheme().compare(QStringLiteral("mailto"), Qt::CaseInsensitive) == 0) return parsed.path();
    return parsed.host();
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
    connect(links_label, &QLabel::linkActivated, this, [this](const QString& index) {
        bool ok = false;
        const int i = index.toInt(&ok);
        if (ok && i >= 0 && i < static_cast<int>(current_links.size())) open_address(qs(current_links[i].url));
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
    const QString where = QStringLiteral("Откроется в браузере: ") + target_of(current_link);
    open_link_btn->setToolTip(where);
    open_link_btn->setAccessibleName(QStringLiteral("Открыть ссылку"));
    open_link_btn->setAccessibleDescription(where);
    verification_bar->setVisible(!current_code.isEmpty() || !current_link.isEmpty());

    QString list;
    int listed = 0;
    for (std::size_t i = 0; i < current_links.size() && listed < kMostLinksListed; ++i, ++listed) {
        const QString url = qs(current_links[i].url);
        const QString text = qs(current_links[i].text).trimmed();
        if (!list.isEmpty()) list += QStringLiteral("<br>");
        list += QStringLiteral("<a href=\"%1\">%2</a> — %3")
                    .arg(static_cast<qulonglong>(i))
                    .arg((text.isEmpty() ? url : text).toHtmlEscaped(), target_of(url).toHtmlEscaped());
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
    const QUrl parsed(url);
    if (!openable(parsed)) {
        set_status(QStringLiteral("Такие ссылки не открываются: ") + parsed.scheme(), true);
        return;
    }
    if (open_url && open_url(parsed))
        set_status(QStringLiteral("Открыто: ") + target_of(url));
    else
        set_status(QStringLiteral("Не удалось открыть ссылку"), true);
}

}  // namespace skorvane
