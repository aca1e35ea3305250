// The reading pane: the open message, and what the user of a sign-up mail came
// for one click away: the code to copy, the confirmation link to open, and
// every link of the message. Nothing is ever opened or fetched on its own:
// one-time links are used up by a visit.
#include "ui/reading_pane.h"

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
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>

#include "session/mailbox_session.h"
#include "text/message_age.h"
#include "ui/elided_label.h"
#include "ui/flow_layout.h"
#include "ui/html_window.h"
#include "ui/link_target.h"
#include "ui/message_boxes.h"
#include "ui/message_extras.h"
#include "ui/outside_text.h"
#include "ui/outside_text_view.h"
#include "ui/pane_parts.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

namespace {

constexpr std::size_t kMostLinksListed = 100;

const QString no_text_hint = QStringLiteral("(Не удалось извлечь текст. Нажмите «HTML» для просмотра кода.)");
const QString empty_body = QStringLiteral("(Письмо пустое)");

// Who sent it as a mail program says it: "Имя <адрес>", or the address alone.
QString sender_words(const Message& message) {
    const QString address = field_text(qs(message.sender.value_or("")));
    const QString name = field_text(qs(message.sender_name)).trimmed();
    if (name.isEmpty() || name == address) return address;
    if (address.isEmpty()) return name;
    return name + QStringLiteral(" <") + address + u'>';
}

// What the text view shows and "Копировать" copies: the plain-text body, or
// the text read out of the HTML one.
QString body_of(const ReadMessage& read) {
    const Message& message = read.message;
    if (!message.text.empty()) return qs(message.text);
    if (message.html.empty()) return empty_body;
    const std::string& extracted = read.reading.html_text.value_or(std::string{});
    return extracted.empty() ? no_text_hint : qs(extracted);
}

QString code_button_text(const QString& code) {
    return QStringLiteral("Копировать код ") + code;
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

}  // namespace

QString subject_words(const std::optional<std::string>& subject) {
    return field_text(qs(subject.value_or("(без темы)")));
}

ReadingPane::ReadingPane(QWidget* parent) : RoundedFrame(style::panel, 18, parent) {
    using style::font;
    setObjectName(QStringLiteral("right_frame"));
    auto* right_grid = grid_of(this);
    right_grid->setRowStretch(2, 1);
    right_grid->setColumnStretch(0, 1);

    detail_header_ = named(new QWidget(this), "detail_header");
    place(right_grid, detail_header_, 0, 0, {12, 14, 12, 8}, "ew");
    auto* detail_grid = grid_of(detail_header_);
    detail_grid->setColumnStretch(0, 1);
    {
        // The subject has a line of its own across the pane, and a second one
        // before it ends with "…"; it never asks the pane for more width.
        ElidedLabel* subject = style::make_elided_label(QStringLiteral("Выберите письмо"), detail_header_,
                                                        font(style::heading_family, 20, true), style::text);
        subject->set_max_lines(2);
        subject->set_asks_for_width(false);
        detail_subject_ = named(subject, "detail_subject");
    }
    place(detail_grid, detail_subject_, 0, 0, {0, 0, 0, 8}, "ew", 3);
    copy_text_btn_ =
        role_button("copy_text_btn", QStringLiteral("Копировать"), QStringLiteral("Копировать текст письма"),
                    detail_header_, {105, 34}, 13, 12);
    connect(copy_text_btn_, &QPushButton::clicked, this, &ReadingPane::copy_text_requested);
    copy_text_btn_->setEnabled(false);
    place(detail_grid, copy_text_btn_, 1, 1, {4, 0, 4, 0});
    show_html_btn_ = role_button("show_html_btn", QStringLiteral("HTML"),
                                 QStringLiteral("HTML письма: показать в отдельном окне"), detail_header_,
                                 {85, 34}, 13, 12);
    connect(show_html_btn_, &QPushButton::clicked, this, &ReadingPane::show_html_requested);
    show_html_btn_->setEnabled(false);
    place(detail_grid, show_html_btn_, 1, 2, {4, 0, 4, 0});

    detail_from_ = named(
        style::make_elided_label(QString(), this, font(style::text_family, 15), style::muted), "detail_from");
    place(right_grid, detail_from_, 1, 0, {16, 0, 16, 8}, "w");

    message_card_ = named(new RoundedFrame(style::card, 14, this), "message_card");
    place(right_grid, message_card_, 2, 0, {12, 0, 12, 12}, "nsew");
    auto* card_grid = grid_of(message_card_);
    // Keeps the square text view inside the card's rounded corners.
    card_grid->setContentsMargins(4, 4, 4, 4);
    card_grid->setRowStretch(1, 1);
    card_grid->setColumnStretch(0, 1);
    detail_text_ = named(new OutsideTextView(message_card_), "detail_text");
    detail_text_->setFrameShape(QFrame::NoFrame);
    detail_text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    detail_text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    detail_text_->setFont(font(style::text_family, 14));
    detail_text_->document()->setDocumentMargin(10);
    detail_text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    detail_text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    {
        QPalette p = detail_text_->palette();
        p.setColor(QPalette::Base, style::card);
        p.setColor(QPalette::Text, style::text);
        detail_text_->setPalette(p);
    }
    card_grid->addWidget(detail_text_, 1, 0);
    message_card_->show_focus_of(detail_text_);
    _build_reading_aids(card_grid);
    card_grid_ = card_grid;
}

void ReadingPane::finish_building() {
    if (extras_) return;
    const QList<QWidget*> there = message_card_->findChildren<QWidget*>();
    extras_ = new MessageExtras(
        message_card_, card_grid_, detail_text_, links_row_, links_toggle_,
        [this](int width) {
            return verification_bar_->isVisibleTo(message_card_) ? verification_bar_->heightForWidth(width)
                                                                 : 0;
        },
        this);
    connect(extras_, &MessageExtras::open_address_requested, this, &ReadingPane::open_address_requested);
    connect(extras_, &MessageExtras::link_declined, this, &ReadingPane::link_declined);
    connect(extras_, &MessageExtras::link_hovered, this, &ReadingPane::link_hovered);
    connect(extras_, &MessageExtras::save_finished, this, &ReadingPane::save_finished);
    if (save_chooser_) extras_->set_save_chooser(std::move(save_chooser_));
    // Made after the rest of the window, they still come right after the
    // text and its aids in the keyboard's order, as they lie under them; and
    // the card may be on screen already: what was not hidden on purpose shows
    // now, as it would have with the card.
    QWidget* previous = links_label_;
    for (QWidget* made : message_card_->findChildren<QWidget*>()) {
        if (there.contains(made)) continue;
        if (made->parentWidget() == message_card_ && !made->testAttribute(Qt::WA_WState_ExplicitShowHide))
            made->show();
        if (!(made->focusPolicy() & Qt::TabFocus)) continue;
        QWidget::setTabOrder(previous, made);
        previous = made;
    }
    extras_->clear();
    extras_->set_shown(false);
}

void ReadingPane::_build_reading_aids(QGridLayout* card_grid) {
    verification_bar_ = new QWidget(message_card_);
    verification_bar_->setObjectName(QStringLiteral("verification_bar"));
    // Side by side where they fit, one under the other where they do not.
    auto* bar = new FlowLayout(Qt::AlignLeft, 8, verification_bar_);
    bar->setContentsMargins(10, 8, 10, 0);
    copy_code_btn_ = style::make_button(QString(), verification_bar_, 230, 32, 13, 12);
    copy_code_btn_->setObjectName(QStringLiteral("copy_code_btn"));
    connect(copy_code_btn_, &QPushButton::clicked, this, &ReadingPane::copy_code_requested);
    open_link_btn_ = style::make_button(QStringLiteral("Открыть ссылку"), verification_bar_, 150, 32, 13, 12);
    open_link_btn_->setObjectName(QStringLiteral("open_link_btn"));
    fit_to_label(open_link_btn_, open_link_btn_->text());
    connect(open_link_btn_, &QPushButton::clicked, this, &ReadingPane::open_link_requested);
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
    // with where it leads, opened only through the window's open_address.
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
        if (const MessageLink* link = link_at(index)) emit open_address_requested(qs(link->url));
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
    show_focus_of(detail_subject_);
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

void ReadingPane::show_empty(const QString& subject) {
    detail_subject_->setText(subject);
    detail_from_->setText(QString());
    detail_text_->clear();
    shown_text_.clear();
    shown_html_.clear();
    copy_text_btn_->setEnabled(false);
    show_html_btn_->setEnabled(false);
    _show_reading_aids({}, {}, {});
    if (extras_) {
        extras_->clear();
        extras_->set_shown(false);
    }
}

void ReadingPane::show_loading(const MessageSummary* summary) {
    // Until its own text is in, the pane shows what the list knows of the
    // message, and its buttons have nothing to act on.
    show_empty(summary ? subject_words(summary->subject) : QString());
    if (summary) detail_from_->setText(QStringLiteral("От: ") + field_text(qs(summary->sender.value_or(""))));
}

void ReadingPane::show_message(const ReadMessage& read, MailboxSession* session) {
    finish_building();
    shown_html_ = qs(read.message.html);
    shown_text_ = body_of(read);
    detail_subject_->setText(subject_words(read.message.subject));
    QString from = QStringLiteral("От: ") + sender_words(read.message);
    if (read.message.retention_date) {
        if (const QString deletion = qs(format_deletion(*read.message.retention_date)); !deletion.isEmpty())
            from += QStringLiteral(" · ") + deletion;
    }
    detail_from_->setText(from);
    copy_text_btn_->setEnabled(true);
    show_html_btn_->setEnabled(true);
    _show_reading_aids(qs(read.reading.verification.code), qs(read.reading.verification.link),
                       read.reading.links);
    detail_text_->show_text(shown_text_, kWholeMessageHint);
    if (session)
        extras_->show_message(session, read.message);
    else
        extras_->clear();
    extras_->set_shown(true);
}

bool ReadingPane::copy_text() {
    if (shown_text_.isEmpty()) return false;
    QGuiApplication::clipboard()->setText(shown_text_);
    return true;
}

bool ReadingPane::copy_code() {
    if (current_code_.isEmpty()) return false;
    QGuiApplication::clipboard()->setText(current_code_);
    copy_code_btn_->setText(QStringLiteral("✅"));
    QTimer::singleShot(2000, copy_code_btn_,
                       [this] { copy_code_btn_->setText(code_button_text(current_code_)); });
    return true;
}

void ReadingPane::show_html() {
    if (!shown_html_.isEmpty()) {
        auto* html = new HtmlWindow(shown_html_, window());
        html->show();
        return;
    }
    show_info_box(window(), QStringLiteral("Нет HTML"), QStringLiteral("В этом письме нет HTML-части"));
}

void ReadingPane::set_save_chooser(AttachmentsBar::SaveChooser chooser) {
    if (extras_)
        extras_->set_save_chooser(std::move(chooser));
    else
        save_chooser_ = std::move(chooser);
}

void ReadingPane::_fold_links(bool folded) {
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

void ReadingPane::_fit_links_list() {
    // What the card holds besides the text and the list, and the text's share.
    const int card = message_card_->height();
    const int width = message_card_->contentsRect().width() - 8;
    const int bar =
        verification_bar_->isVisibleTo(message_card_) ? verification_bar_->heightForWidth(width) : 0;
    // The line under the text, with the fold and the message's own tools.
    const int toggle = links_row_->geometry().height() > 0         ? links_row_->geometry().height()
                       : links_toggle_->isVisibleTo(message_card_) ? links_toggle_->height() + 4
                                                                   : 0;
    const int text = (card * 3 + 4) / 5;
    links_scroll_->setMaximumHeight(std::max(0, card - 8 - bar - toggle - text));
}

void ReadingPane::_show_whole_subject() {
    show_info_box(window(), QStringLiteral("Тема письма"), detail_subject_->text());
}

void ReadingPane::_show_reading_aids(const QString& code, const QString& link,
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
        const MessageLink& each = current_links_[i];
        const LinkTarget target = link_target(qs(each.url));
        QString text = field_text(qs(each.text)).trimmed();
        if (text.isEmpty()) text = field_text(qs(each.url));
        // Put together piece by piece: arg() would read a "%1" in outside text
        // as a place for the next piece.
        list += QStringLiteral("<div dir=\"ltr\">") + target.html() + QStringLiteral(" — <a href=\"") +
                QString::number(i) + QStringLiteral("\">") + text.toHtmlEscaped() + QStringLiteral("</a>");
        if (!misnamed_domain(each, target).isEmpty()) list += QStringLiteral(" ⚠ ведёт на другой адрес");
        list += QStringLiteral("</div>");
    }
    links_label_->setText(list);
    links_toggle_->setVisible(!current_links_.empty());
    // Every message opens with its links folded.
    _fold_links(true);
}

}  // namespace skorvane
