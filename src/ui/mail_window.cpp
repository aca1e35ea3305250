// The main window: construction of the fixed layout, the keys, the status line
// and closing.
#include "ui/mail_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "session/gui_queue.h"
#include "session/kept_mailboxes.h"
#include "session/mailboxes.h"
#include "ui/code_strip.h"
#include "ui/elided_label.h"
#include "ui/failure_line.h"
#include "ui/failure_words.h"
#include "ui/flow_layout.h"
#include "ui/inbox_model.h"
#include "ui/inbox_view.h"
#include "ui/message_boxes.h"
#include "ui/outside_text.h"
#include "ui/outside_text_view.h"
#include "ui/pane_parts.h"
#include "ui/rounded_frame.h"
#include "ui/status_line.h"
#include "ui/std_text.h"
#include "ui/style.h"
#include "ui/weighted_columns.h"

namespace skorvane {

namespace {

// Calls `then` once, a turn of the event loop after `window` was first exposed
// (its first frame painted), and goes.
class FirstFrame final : public QObject {
public:
    FirstFrame(QWidget* window, std::function<void()> then)
        : QObject(window), window_(window), then_(std::move(then)) {
        window_->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The platform window exists once the widget is being shown.
        if (watched == window_ && event->type() == QEvent::Show && window_->windowHandle() && !surface_) {
            surface_ = window_->windowHandle();
            window_->removeEventFilter(this);
            surface_->installEventFilter(this);
        } else if (surface_ && watched == surface_ && event->type() == QEvent::Expose &&
                   surface_->isExposed()) {
            surface_->removeEventFilter(this);
            // After the paint this exposure leads to.
            QTimer::singleShot(0, this, [this] {
                auto then = std::move(then_);
                deleteLater();
                then();
            });
        }
        return false;
    }

private:
    QWidget* const window_;
    QPointer<QWindow> surface_;
    std::function<void()> then_;
};

}  // namespace

Mailboxes::Settings window_core() {
    Mailboxes::Settings core;
    core.other_providers = {{"mail.gw", "https://api.mail.gw", "https://mercure.mail.gw"}};
    return core;
}

MailWindow::MailWindow() : MailWindow(Settings{}) {}

MailWindow::MailWindow(Settings settings_in)
    : settings_(std::move(settings_in)), gui_(std::make_shared<GuiQueue>(this)) {
    setWindowTitle(QStringLiteral("Skorvane"));
    resize(880, 740);
    setMinimumSize(750, 600);

    mailboxes_ = new Mailboxes(settings_.core, this);
    mailboxes_->setObjectName(QStringLiteral("mailboxes"));
    // Nothing but the window comes before its first frame.
    new FirstFrame(this, [this] {
        on_screen_ = true;
        emit on_screen();
    });
    // The network module is loaded off the GUI thread once the window is on
    // screen: the first "Создать" finds it ready.
    _when_on_screen([this] { mailboxes_->prepare(); });
    open_url_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    glance_timer_ = new QTimer(this);
    glance_timer_->setSingleShot(true);
    glance_timer_->setInterval(settings_.glance);
    // Behind other windows meanwhile: it starts again once the window is in front.
    connect(glance_timer_, &QTimer::timeout, this, [this] {
        if (isActiveWindow()) _read_shown();
    });
    _build_controls();
    _build_shortcuts();
    connect(mailboxes_, &Mailboxes::added, this, &MailWindow::_on_added);
    connect(mailboxes_, &Mailboxes::closing, this, &MailWindow::_on_closing);
    connect(mailboxes_, &Mailboxes::current_changed, this, &MailWindow::_show_current);
    connect(mailboxes_, &Mailboxes::creation_failed, this, &MailWindow::_on_creation_failed);
    if (settings_.keep_mailboxes) {
        kept_ = new KeptMailboxes(mailboxes_, settings_.keyring_service, this);
        connect(kept_, &KeptMailboxes::store_changed, this, [this] { _show_keeping(); });
        connect(kept_, &KeptMailboxes::write_failed, this, [this](const QString&) {
            status_->fail({StatusLine::Of::store, {}},
                          QStringLiteral("Хранилище паролей не приняло изменение"));
        });
    }
    connect(mailboxes_, &Mailboxes::creation_possible, this, [this] {
        // "Создать" is mail.tm's: another provider's wait is not its own.
        if (!mailboxes_->creating() && mailboxes_->creation_wait_left().count() == 0)
            create_btn_->setEnabled(true);
    });
    _show_current(nullptr);
}

MailWindow::~MailWindow() {
    gui_->close();
    // Every request still out ends here; its answer finds its session's queue
    // closed.
    mailboxes_->shut_down();
}

void MailWindow::_when_on_screen(std::function<void()> then) {
    if (on_screen_) {
        gui_->post(0, std::move(then));
        return;
    }
    auto* once = new QObject(this);
    connect(this, &MailWindow::on_screen, once, [once, then = std::move(then)] {
        once->deleteLater();
        then();
    });
}

void MailWindow::set_url_opener(std::function<bool(const QUrl&)> opener) {
    open_url_ = std::move(opener);
}

// A button of the window's look that runs `action` when pressed.
QPushButton* MailWindow::_button(const char* name, const QString& text, const QString& spoken, QWidget* parent,
                                 QSize size, int font_pixels, int radius, void (MailWindow::*action)(),
                                 const QColor& color, const QColor& hover) {
    QPushButton* made = role_button(name, text, spoken, parent, size, font_pixels, radius, color, hover);
    connect(made, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    return made;
}

void MailWindow::_build_controls() {
    auto* window_grid = grid_of(this);
    window_grid->setColumnStretch(0, 1);
    window_grid->setRowStretch(2, 1);
    _build_top_bar(window_grid);
    _build_address_strip(window_grid);

    // The middle area: inbox on the left, message view on the right, 2 : 3.
    main_paned_ = named(new QWidget(this), "main_paned");
    place(window_grid, main_paned_, 2, 0, {20, 0, 20, 16}, "nsew");
    auto* paned_grid = grid_of(main_paned_);
    paned_grid->setRowStretch(0, 1);
    _build_inbox_pane(paned_grid);
    _build_reading_pane(paned_grid);
    share_columns(paned_grid, 2, 3);

    _build_status_row(window_grid);
}

// ---------------------------------------------------------------------------
// The top bar: title and "Создать".

void MailWindow::_build_top_bar(QGridLayout* window_grid) {
    using style::font;
    top_frame_ = named(new RoundedFrame(QColor("#000000"), 0, this), "top_frame");
    top_frame_->setMinimumHeight(0);
    place(window_grid, top_frame_, 0, 0, {0, 0, 0, 0}, "ew");
    auto* top_grid = grid_of(top_frame_);
    top_grid->setColumnStretch(0, 1);
    title_label_ = named(style::make_label(QStringLiteral("Skorvane"), top_frame_,
                                          font(style::heading_family, 26, true), style::text),
                        "title_label");
    place(top_grid, title_label_, 0, 0, {20, 15, 20, 15}, "w");
    create_btn_ = _button("create_btn", QStringLiteral("Создать"), QStringLiteral("Создать почту"), top_frame_,
                        {110, 42}, 15, 14, &MailWindow::_create_email);
    create_btn_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    create_btn_->setToolTip(QStringLiteral("Создать почту (Ctrl+N)"));
    place(top_grid, create_btn_, 0, 1, {20, 10, 6, 10}, "e");
    // The same with a chosen name, domain and provider.
    create_more_btn_ =
        _button("create_more_btn", QStringLiteral("▾"), QStringLiteral("Создать почту с выбранным адресом"),
               top_frame_, {42, 42}, 15, 14, &MailWindow::_open_create_form);
    create_more_btn_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    create_more_btn_->setToolTip(QStringLiteral("Создать почту с выбранным адресом (Ctrl+Shift+N)"));
    place(top_grid, create_more_btn_, 0, 2, {0, 10, 20, 10}, "e");

}

// ---------------------------------------------------------------------------
// The address strip: the address or the switcher, its buttons, the keep row
// and the codes of other mailboxes.

void MailWindow::_build_address_strip(QGridLayout* window_grid) {
    using style::font;
    email_frame_ = named(new RoundedFrame(style::panel, 18, this), "email_frame");
    place(window_grid, email_frame_, 1, 0, {20, 12, 20, 10}, "ew");
    auto* email_grid = grid_of(email_frame_);
    email_grid->setColumnStretch(0, 1);
    email_label_ = named(style::make_elided_label(QStringLiteral("📭 Почта не создана"), email_frame_,
                                                 font(style::text_family, 16), style::text),
                        "email_label");
    place(email_grid, email_label_, 0, 0, {16, 12, 16, 12}, "w");
    // With several mailboxes open, the address becomes a list to switch by.
    mailbox_switch_ = named(new QComboBox(email_frame_), "mailbox_switch");
    mailbox_switch_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    mailbox_switch_->setMinimumContentsLength(16);
    mailbox_switch_->setFont(font(style::text_family, 15));
    mailbox_switch_->setAccessibleName(QStringLiteral("Открытые ящики"));
    mailbox_switch_->setToolTip(tip_text(QStringLiteral("Открытые ящики (Ctrl+1…9, Ctrl+PgUp, Ctrl+PgDown)")));
    mailbox_switch_->hide();
    connect(mailbox_switch_, &QComboBox::activated, this, [this](int index) { _switch_to(index); });
    // Beside it, the new mail of the mailboxes not shown.
    others_new_label_ = named(style::make_label(QString(), email_frame_, font(style::text_family, 13), style::accent),
                              "others_new");
    others_new_label_->setTextFormat(Qt::PlainText);
    others_new_label_->hide();
    {
        auto* cell = new QHBoxLayout;
        cell->setContentsMargins(16, 8, 16, 8);
        cell->addWidget(mailbox_switch_, 1);
        cell->addWidget(others_new_label_);
        email_grid->addLayout(cell, 0, 0);
    }
    copy_btn_ = _button("copy_btn", QStringLiteral("Копировать"), QStringLiteral("Копировать адрес"),
                      email_frame_, {110, 36}, 14, 12, &MailWindow::_copy_email);
    copy_btn_->setEnabled(false);
    place(email_grid, copy_btn_, 0, 1, {16, 8, 0, 8}, "e");
    close_mailbox_btn_ = _button("close_mailbox_btn", QStringLiteral("✕"),
                                QStringLiteral("Закрыть ящик (Ctrl+W): убрать его из окна, на сервисе он остаётся"),
                                email_frame_, {36, 36}, 14, 12, &MailWindow::_close_mailbox, style::disabled_button,
                                style::card_hover);
    close_mailbox_btn_->setAccessibleName(QStringLiteral("Закрыть ящик"));
    close_mailbox_btn_->setEnabled(false);
    place(email_grid, close_mailbox_btn_, 0, 2, {8, 8, 0, 8}, "e");
    _build_comeback_menu(email_frame_);
    place(email_grid, mailbox_menu_btn_, 0, 3, {8, 8, 16, 8}, "e");
    _build_keep_row(email_grid);
    code_strip_ = new CodeStrip(email_frame_);
    email_grid->addWidget(code_strip_, 3, 0, 1, 4);
    connect(code_strip_, &CodeStrip::copied, this, [this](const QString& code, const QString& mailbox) {
        status_->confirm(QStringLiteral("✅ Код ") + code + QStringLiteral(" скопирован (ящик «") + mailbox +
                         QStringLiteral("»)"));
    });

}

// ---------------------------------------------------------------------------
// The inbox: heading, buttons and the list.

void MailWindow::_build_inbox_pane(QGridLayout* paned_grid) {
    using style::font;
    left_frame_ = named(new RoundedFrame(style::panel, 18, main_paned_), "left_frame");
    place(paned_grid, left_frame_, 0, 0, {0, 0, 10, 0}, "nsew");
    auto* left_grid = grid_of(left_frame_);
    left_grid->setRowStretch(1, 1);
    left_grid->setColumnStretch(0, 1);

    inbox_header_ = named(new QWidget(left_frame_), "inbox_header");
    place(left_grid, inbox_header_, 0, 0, {12, 14, 12, 8}, "ew");
    auto* inbox_grid = grid_of(inbox_header_);
    inbox_grid->setColumnStretch(0, 1);
    {
        // The heading has a line of its own across the panel, above the
        // buttons, so that the count of new messages is never cut off; should
        // it still not fit, it goes on a second line under "Входящие (N)".
        ElidedLabel* heading = style::make_elided_label(QStringLiteral("Входящие (0)"), inbox_header_,
                                                        font(style::heading_family, 18, true), style::text);
        heading->set_max_lines(2);
        heading->keep_together_after(QStringLiteral(" • "));
        heading->set_asks_for_width(false);
        inbox_label_ = named(heading, "inbox_label");
    }
    place(inbox_grid, inbox_label_, 0, 0, {0, 0, 0, 8}, "ew");
    // The buttons keep to the right, on a second line when the panel is narrow.
    auto* inbox_buttons = new FlowLayout(Qt::AlignRight, 8);
    inbox_buttons->setContentsMargins(4, 0, 4, 0);
    inbox_grid->addLayout(inbox_buttons, 1, 0);
    refresh_btn_ = _button("refresh_btn", QStringLiteral("Обновить"), QStringLiteral("Обновить входящие"),
                         inbox_header_, {100, 36}, 13, 12, &MailWindow::_refresh_inbox);
    refresh_btn_->setShortcut(QKeySequence(Qt::Key_F5));
    refresh_btn_->setToolTip(QStringLiteral("Обновить входящие (F5)"));
    inbox_buttons->addWidget(refresh_btn_);
    mark_read_btn_ = _button("mark_read_btn", QStringLiteral("Прочитано"),
                           QStringLiteral("Прочитано: отметить все письма прочитанными"), inbox_header_,
                           {105, 36}, 13, 12, &MailWindow::_mark_all_read);
    inbox_buttons->addWidget(mark_read_btn_);
    clear_all_btn_ = _button("clear_all_btn", QStringLiteral("Очистить"),
                           QStringLiteral("Очистить: удалить все письма"), inbox_header_, {100, 36}, 13, 12,
                           &MailWindow::_clear_all_messages, style::danger_button, style::danger_hover);
    inbox_buttons->addWidget(clear_all_btn_);
    // Each as wide as its words: the three then keep one row in the panel at
    // the window's start size.
    for (QPushButton* fitted : {refresh_btn_, mark_read_btn_, clear_all_btn_})
        fitted->setFixedWidth(fitted->sizeHint().width());

    messages_list_ = named(new InboxView(left_frame_), "messages_list");
    inbox_model_ = new InboxModel(messages_list_);
    messages_list_->set_inbox_model(inbox_model_);
    connect(messages_list_, &InboxView::open_requested, this,
            [this](int row) { _select_message(inbox_model_->id_at(row)); });
    // The pages further down are read as the reader nears the end.
    connect(messages_list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { _load_more_when_near_the_end(); });
    place(left_grid, messages_list_, 1, 0, {10, 0, 10, 10}, "nsew");
    left_frame_->show_focus_of(messages_list_);

}

// ---------------------------------------------------------------------------
// The reading pane: the subject and its buttons, the sender, and the message
// card with its aids, text and extras.

void MailWindow::_build_reading_pane(QGridLayout* paned_grid) {
    using style::font;
    right_frame_ = named(new RoundedFrame(style::panel, 18, main_paned_), "right_frame");
    place(paned_grid, right_frame_, 0, 1, {10, 0, 0, 0}, "nsew");
    auto* right_grid = grid_of(right_frame_);
    right_grid->setRowStretch(2, 1);
    right_grid->setColumnStretch(0, 1);

    detail_header_ = named(new QWidget(right_frame_), "detail_header");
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
        _button("copy_text_btn", QStringLiteral("Копировать"), QStringLiteral("Копировать текст письма"),
               detail_header_, {105, 34}, 13, 12, &MailWindow::_copy_message_text);
    copy_text_btn_->setEnabled(false);
    place(detail_grid, copy_text_btn_, 1, 1, {4, 0, 4, 0});
    show_html_btn_ = _button("show_html_btn", QStringLiteral("HTML"),
                           QStringLiteral("HTML письма: показать в отдельном окне"), detail_header_, {85, 34},
                           13, 12, &MailWindow::_show_html);
    show_html_btn_->setEnabled(false);
    place(detail_grid, show_html_btn_, 1, 2, {4, 0, 4, 0});

    detail_from_ =
        named(style::make_elided_label(QString(), right_frame_, font(style::text_family, 15), style::muted),
              "detail_from");
    place(right_grid, detail_from_, 1, 0, {16, 0, 16, 8}, "w");

    message_card_ = named(new RoundedFrame(style::card, 14, right_frame_), "message_card");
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
    _build_message_extras(card_grid);

}

// ---------------------------------------------------------------------------
// The status line, with the offers beside it.

void MailWindow::_build_status_row(QGridLayout* window_grid) {
    status_ = new StatusLine(this);
    connect(status_, &StatusLine::fallback_taken, this, &MailWindow::_take_fallback);
    connect(status_, &StatusLine::return_taken, this, &MailWindow::_take_back);
    connect(mailboxes_, &Mailboxes::let_go, this, [this](const std::string& address) {
        if (!mailboxes_->closed_last().empty() || !status_->offering(StatusLine::Offer::return_mailbox))
            return;
        // The offer is over: the line says so, not what can no longer be done.
        status_->end_offer(StatusLine::Offer::return_mailbox);
        status_->note(QStringLiteral("Ящик ") + field_text(qs(address)) +
                      QStringLiteral(" закрыт, на сервисе он остаётся"));
    });
    place(window_grid, status_, 3, 0, {24, 0, 24, 14}, "ew");
}

void MailWindow::_build_shortcuts() {
    // Ctrl+Q closes the window, as the window manager's close button does.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setObjectName(QStringLiteral("quit_shortcut"));
    connect(quit, &QShortcut::activated, this, &QWidget::close);

    auto* close_box = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    close_box->setObjectName(QStringLiteral("close_mailbox_shortcut"));
    connect(close_box, &QShortcut::activated, this, &MailWindow::_close_mailbox);
    // The open mailboxes by their place in the list, and the next and previous.
    for (int i = 0; i < 9; ++i) {
        auto* to = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_1 + i)), this);
        connect(to, &QShortcut::activated, this, [this, i] { _switch_to(i); });
    }
    auto* take_back = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    take_back->setObjectName(QStringLiteral("take_back_shortcut"));
    connect(take_back, &QShortcut::activated, this, &MailWindow::_take_back);
    auto* fresh_code = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this);
    fresh_code->setObjectName(QStringLiteral("copy_fresh_code_shortcut"));
    connect(fresh_code, &QShortcut::activated, this, &MailWindow::_copy_fresh_code);
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
    connect(next, &QShortcut::activated, this, [this] { _switch_by(1); });
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
    connect(previous, &QShortcut::activated, this, [this] { _switch_by(-1); });
}

void MailWindow::_close_window() {
    if (closed_) return;
    closed_ = true;
    // Gone from the screen first; then every request and job ends.
    hide();
    // What the user kept reaches the secret store before the program ends.
    if (kept_) kept_->wait_written(3000);
    gui_->close();
    mailboxes_->shut_down();
    deleteLater();
}

void MailWindow::changeEvent(QEvent* event) {
    // The message that opened by itself while the window was behind others is
    // read once the user has it in front of them.
    // One shown by a switch needs its while in front first.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && current_ &&
        !current_->selected().empty() && !current_->is_read(current_->selected())) {
        if (glancing_) {
            glance_timer_->start();
        } else {
            _read_shown();
        }
    }
    QWidget::changeEvent(event);
}

void MailWindow::closeEvent(QCloseEvent* event) {
    // The window manager's close request, and Ctrl+Q.
    if (!closed_ && settings_.confirm_quit && !_may_quit()) {
        event->ignore();
        return;
    }
    event->accept();
    _close_window();
}

bool MailWindow::_may_quit() {
    std::vector<QPointer<MailboxSession>> unkept;
    for (MailboxSession* session : mailboxes_->all())
        if (!session->kept()) unkept.emplace_back(session);
    // An empty one counts too: the code may not have come yet.
    if (unkept.empty()) return true;
    const bool can_keep = kept_ != nullptr && kept_->store() == KeptMailboxes::Store::available;
    QStringList answers = {QStringLiteral("Да"), QStringLiteral("Нет")};
    if (can_keep) answers.prepend(QStringLiteral("Сохранить и закрыть"));
    const int no = static_cast<int>(answers.size()) - 1;
    const int answer = ask_choice(
        this, QStringLiteral("Закрыть Skorvane"),
        QStringLiteral("Ящиков не сохранено: %1. Закрыть программу?").arg(static_cast<qulonglong>(unkept.size())) +
            (can_keep ? QStringLiteral("\nНесохранённый ящик потом не открыть без его пароля.")
                      : QStringLiteral("\nНесохранённый ящик потом не открыть без его пароля; хранилище "
                                       "паролей недоступно.")),
        answers, no);
    if (answer == no) return false;
    if (can_keep && answer == 0) {
        // Written before the program ends: closing waits for the store.
        for (const QPointer<MailboxSession>& session : unkept)
            if (session) kept_->keep(session, true);
    }
    return true;
}

}  // namespace skorvane
