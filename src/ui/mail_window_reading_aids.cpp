// What the user of a sign-up mail came for, one click away: the code to copy,
// the confirmation link to open, and every link of the message. Nothing is
// ever opened or fetched on its own: one-time links are used up by a visit.
#include <algorithm>
#include <functional>
#include <unordered_set>

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QUrl>

#include "session/gui_queue.h"
#include "ui/elided_label.h"
#include "ui/flow_layout.h"
#include "ui/link_target.h"
#include "ui/mail_window.h"
#include "ui/message_boxes.h"
#include "ui/outside_text.h"
#include "ui/rounded_frame.h"
#include "ui/status_line.h"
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

// A button just wide enough for `label`, with the room its look keeps around it.
void fit_to_label(QPushButton* button, const QString& label) {
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(label) + 2 * 14);
}

// Hands the events of `target` to `react` first; true from it ends the event there.
class EventWatch : public QObject {
public:
    EventWatch(QObject* target, std::function<bool(QEvent*)> react)
        : QObject(target), react_(std::move(react)) {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return react_(event); }

private:
    std::function<bool(QEvent*)> react_;
};

bool openable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
                             scheme == QStringLiteral("mailto"));
}

}  // namespace

void MailWindow::_build_reading_aids(QGridLayout* card_grid) {
    verification_bar_ = new QWidget(message_card_);
    verification_bar_->setObjectName(QStringLiteral("verification_bar"));
    // Side by side where they fit, one under the other where they do not.
    auto* bar = new FlowLayout(Qt::AlignLeft, 8, verification_bar_);
    bar->setContentsMargins(10, 8, 10, 0);
    copy_code_btn_ = style::make_button(QString(), verification_bar_, 230, 32, 13, 12);
    copy_code_btn_->setObjectName(QStringLiteral("copy_code_btn"));
    connect(copy_code_btn_, &QPushButton::clicked, this, [this] { _copy_code(); });
    open_link_btn_ = style::make_button(QStringLiteral("Открыть ссылку"), verification_bar_, 150, 32, 13, 12);
    open_link_btn_->setObjectName(QStringLiteral("open_link_btn"));
    fit_to_label(open_link_btn_, open_link_btn_->text());
    connect(open_link_btn_, &QPushButton::clicked, this, [this] { _open_link(); });
    bar->addWidget(copy_code_btn_);
    bar->addWidget(open_link_btn_);
    verification_bar_->hide();
    card_grid->addWidget(verification_bar_, 0, 0);

    // The links under the text, folded into one line until asked for.
    links_toggle_ =
        style::make_button(QString(), message_card_, 100, 24, 13, 8, style::card, style::card_hover);
    links_toggle_->setObjectName(QStringLiteral("links_toggle"));
    links_toggle_->setCheckable(true);
    connect(links_toggle_, &QPushButton::toggled, this, [this](bool open) { _fold_links(!open); });
    {
        // The line under the text: the links' fold on the left, the message's
        // own tools (its formatted view, its files) on the right.
        links_row_ = new QHBoxLayout;
        links_row_->setContentsMargins(6, 2, 6, 2);
        links_row_->addWidget(links_toggle_);
        links_row_->addStretch(1);
        card_grid->addLayout(links_row_, 2, 0);
    }
    links_toggle_->hide();

    // Links of a message are the sender's words: shown as plain text, each
    // with where it leads, opened only through open_address.
    links_label_ =
        style::make_label(QString(), message_card_, style::font(style::text_family, 13), style::muted);
    links_label_->setObjectName(QStringLiteral("links_label"));
    links_label_->setTextFormat(Qt::RichText);
    links_label_->setWordWrap(true);
    links_label_->setOpenExternalLinks(false);
    links_label_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    links_label_->setContentsMargins(10, 4, 10, 8);
    links_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    links_label_->setAccessibleName(QStringLiteral("Ссылки письма"));
    const auto link_at = [this](const QString& index) -> const MessageLink* {
        bool ok = false;
        const int i = index.toInt(&ok);
        return ok && i >= 0 && i < static_cast<int>(current_links_.size()) ? &current_links_[i] : nullptr;
    };
    connect(links_label_, &QLabel::linkActivated, this, [this, link_at](const QString& index) {
        if (const MessageLink* link = link_at(index)) _open_address(qs(link->url));
    });
    connect(links_label_, &QLabel::linkHovered, this, [this, link_at](const QString& index) {
        const MessageLink* link = link_at(index);
        links_label_->setToolTip(link ? tip_text(link_tip(*link)) : QString());
    });
    // The open list scrolls by itself within the room the text leaves it.
    links_scroll_ = new QScrollArea(message_card_);
    links_scroll_->setObjectName(QStringLiteral("links_scroll"));
    links_scroll_->setFrameShape(QFrame::NoFrame);
    links_scroll_->setWidgetResizable(true);
    links_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    links_scroll_->setFocusPolicy(Qt::NoFocus);
    links_scroll_->setWidget(links_label_);
    links_label_->setAutoFillBackground(false);
    links_scroll_->viewport()->setAutoFillBackground(false);
    links_scroll_->hide();
    card_grid->addWidget(links_scroll_, 3, 0);
    new EventWatch(message_card_, [this](QEvent* event) {
        if (event->type() == QEvent::Resize) _fit_links_list();
        return false;
    });

    // The subject's whole text on a click or Enter, however long it is.
    detail_subject_->setFocusPolicy(Qt::StrongFocus);
    detail_subject_->setCursor(Qt::PointingHandCursor);
    detail_subject_->setAccessibleDescription(QStringLiteral("Enter: показать тему целиком"));
    right_frame_->show_focus_of(detail_subject_);
    new EventWatch(detail_subject_, [this](QEvent* event) {
        const bool asked =
            (event->type() == QEvent::MouseButtonRelease &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) ||
            (event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter));
        if (asked) _show_whole_subject();
        return asked;
    });
}

void MailWindow::_fold_links(bool folded) {
    const QString count = QString::number(current_links_.size());
    links_toggle_->setText(QStringLiteral("Ссылки (") + count +
                           (folded ? QStringLiteral(") ▸") : QStringLiteral(") ▾")));
    fit_to_label(links_toggle_, links_toggle_->text());
    links_toggle_->setAccessibleName(QStringLiteral("Ссылки письма: ") + count);
    links_toggle_->setAccessibleDescription(folded ? QStringLiteral("свёрнуты") : QStringLiteral("открыты"));
    if (links_toggle_->isChecked() == folded) {
        const QSignalBlocker quiet(links_toggle_);
        links_toggle_->setChecked(!folded);
    }
    links_scroll_->setVisible(!folded && !current_links_.empty());
    _fit_links_list();
}

void MailWindow::_fit_links_list() {
    // What the card holds besides the text and the list, and the text's share.
    const int card = message_card_->height();
    const int width = message_card_->contentsRect().width() - 8;
    const int bar =
        verification_bar_->isVisibleTo(message_card_) ? verification_bar_->heightForWidth(width) : 0;
    // The line under the text, with the fold and the message's own tools.
    const int toggle = links_row_->geometry().height() > 0 ? links_row_->geometry().height()
                       : links_toggle_->isVisibleTo(message_card_) ? links_toggle_->height() + 4
                                                                    : 0;
    const int text = (card * 3 + 4) / 5;
    links_scroll_->setMaximumHeight(std::max(0, card - 8 - bar - toggle - text));
}

void MailWindow::_show_whole_subject() {
    show_info_box(this, QStringLiteral("Тема письма"), detail_subject_->text());
}

void MailWindow::_show_reading_aids(const QString& code, const QString& link,
                                    std::vector<MessageLink> links) {
    current_code_ = code;
    current_link_ = link;
    // Each address once, under the text it first came with.
    current_links_.clear();
    std::unordered_set<std::string> listed;
    for (MessageLink& each : links) {
        if (current_links_.size() == kMostLinksListed) break;
        if (listed.insert(each.url).second) current_links_.push_back(std::move(each));
    }

    copy_code_btn_->setVisible(!current_code_.isEmpty());
    copy_code_btn_->setText(code_button_text(current_code_));
    fit_to_label(copy_code_btn_, copy_code_btn_->text());
    copy_code_btn_->setAccessibleName(code_button_text(current_code_));
    open_link_btn_->setVisible(!current_link_.isEmpty());
    const QString where = QStringLiteral("Откроется в браузере: ") + link_target(current_link_).text();
    open_link_btn_->setToolTip(tip_text(where));
    open_link_btn_->setAccessibleName(QStringLiteral("Открыть ссылку"));
    open_link_btn_->setAccessibleDescription(where);
    verification_bar_->setVisible(!current_code_.isEmpty() || !current_link_.isEmpty());

    // One left-to-right block for each link, where it leads first: the
    // sender's text comes last on its line, so that however it is written it
    // cannot move the host around it, and a block ends whatever it left open.
    QString list;
    links_label_->setToolTip(QString());
    for (std::size_t i = 0; i < current_links_.size(); ++i) {
        const MessageLink& link = current_links_[i];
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
    links_label_->setText(list);
    links_toggle_->setVisible(!current_links_.empty());
    // Every message opens with its links folded.
    _fold_links(true);
}

void MailWindow::_copy_code() {
    // Acting on the message reads it.
    _read_shown();
    if (current_code_.isEmpty()) return;
    QGuiApplication::clipboard()->setText(current_code_);
    status_->confirm(QStringLiteral("✅ Код скопирован"));
    copy_code_btn_->setText(QStringLiteral("✅"));
    gui_->post(2000, [this] { copy_code_btn_->setText(code_button_text(current_code_)); });
}

void MailWindow::_open_link() {
    // Acting on the message reads it.
    _read_shown();
    if (!current_link_.isEmpty()) _open_address(current_link_);
}

void MailWindow::_open_address(const QString& url) {
    QUrl parsed(url);
    if (!openable(parsed)) {
        status_->fail({StatusLine::Of::link, {}},
                      QStringLiteral("Такие ссылки не открываются: ") + field_text(parsed.scheme()));
        return;
    }
    // A mail link opens a letter to the address alone: its query could add
    // hidden copies, a body or files to attach.
    if (is_mailto(parsed)) {
        parsed.setQuery(QString());
        parsed.setFragment(QString());
        if (parsed.path().isEmpty()) {
            status_->fail({StatusLine::Of::link, {}}, QStringLiteral("В ссылке нет адреса"));
            return;
        }
    }
    if (open_url_ && open_url_(parsed))
        status_->succeeded({StatusLine::Of::link, {}}, QStringLiteral("Открыто: ") + link_target(url).text());
    else
        status_->fail({StatusLine::Of::link, {}}, QStringLiteral("Не удалось открыть ссылку"));
}

}  // namespace skorvane
