// The main window: construction of the fixed layout, the keys, the status line
// and closing.
#include "ui/mail_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "session/gui_queue.h"
#include "session/kept_mailboxes.h"
#include "session/mailboxes.h"
#include "ui/code_strip.h"
#include "ui/failure_line.h"
#include "ui/failure_words.h"
#include "ui/inbox_pane.h"
#include "ui/mailbox_bar.h"
#include "ui/message_boxes.h"
#include "ui/outside_text.h"
#include "ui/pane_parts.h"
#include "ui/reading_pane.h"
#include "ui/secret_clipboard.h"
#include "ui/status_line.h"
#include "ui/std_text.h"
#include "ui/style.h"
#include "ui/top_bar.h"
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
            top_bar_->allow_creation();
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
    top_bar_ = new TopBar(this);
    place(window_grid, top_bar_, 0, 0, {0, 0, 0, 0}, "ew");
    connect(top_bar_, &TopBar::create_requested, this, &MailWindow::_create_email);
    connect(top_bar_, &TopBar::create_with_form_requested, this, &MailWindow::_open_create_form);
}

// ---------------------------------------------------------------------------
// The address strip: the address or the switcher, its buttons, the keep row
// and the codes of other mailboxes.

void MailWindow::_build_address_strip(QGridLayout* window_grid) {
    mailbox_bar_ = new MailboxBar(this);
    _when_on_screen([this] { mailbox_bar_->finish_building(); });
    place(window_grid, mailbox_bar_, 1, 0, {20, 12, 20, 10}, "ew");
    connect(mailbox_bar_, &MailboxBar::switch_requested, this, &MailWindow::_switch_to);
    connect(mailbox_bar_, &MailboxBar::copy_address_requested, this, &MailWindow::_copy_email);
    connect(mailbox_bar_, &MailboxBar::close_requested, this, &MailWindow::_close_mailbox);
    connect(mailbox_bar_, &MailboxBar::copy_password_requested, this, &MailWindow::_copy_password);
    connect(mailbox_bar_, &MailboxBar::log_in_requested, this, &MailWindow::_open_login_form);
    connect(mailbox_bar_, &MailboxBar::keep_toggled, this, &MailWindow::_toggle_keep);
    connect(mailbox_bar_, &MailboxBar::label_edited, this, &MailWindow::_edit_label);
    connect(mailbox_bar_, &MailboxBar::forget_requested, this, &MailWindow::_forget_mailbox);
    connect(mailbox_bar_, &MailboxBar::delete_requested, this, &MailWindow::_delete_mailbox);
    connect(mailbox_bar_, &MailboxBar::retry_kept_requested, this, &MailWindow::_retry_kept);
    // Coming back to a mailbox: its password on the clipboard, «Войти в ящик» (Ctrl+O).
    secret_clipboard_ = new SecretClipboard(this);
    auto* log_in = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    log_in->setObjectName(QStringLiteral("login_shortcut"));
    connect(log_in, &QShortcut::activated, this, &MailWindow::_open_login_form);
    connect(mailboxes_, &Mailboxes::existing_failed, this, &MailWindow::_on_existing_failed);
    connect(mailbox_bar_->code_strip(), &CodeStrip::copied, this,
            [this](const QString& code, const QString& mailbox) {
                status_->confirm(QStringLiteral("✅ Код ") + code + QStringLiteral(" скопирован (ящик «") +
                                 mailbox + QStringLiteral("»)"));
            });
}

// ---------------------------------------------------------------------------
// The inbox: heading, buttons and the list.

void MailWindow::_build_inbox_pane(QGridLayout* paned_grid) {
    inbox_ = new InboxPane(main_paned_);
    place(paned_grid, inbox_, 0, 0, {0, 0, 10, 0}, "nsew");
    connect(inbox_, &InboxPane::refresh_requested, this, &MailWindow::_refresh_inbox);
    connect(inbox_, &InboxPane::mark_all_read_requested, this, &MailWindow::_mark_all_read);
    connect(inbox_, &InboxPane::clear_all_requested, this, &MailWindow::_clear_all_messages);
    connect(inbox_, &InboxPane::open_requested, this, [this](const std::string& id) { _select_message(id); });
    connect(inbox_, &InboxPane::near_end, this, &MailWindow::_load_more_when_near_the_end);

}

// ---------------------------------------------------------------------------
// The reading pane: the subject and its buttons, the sender, and the message
// card with its aids, text and extras.

void MailWindow::_build_reading_pane(QGridLayout* paned_grid) {
    reading_pane_ = new ReadingPane(main_paned_);
    place(paned_grid, reading_pane_, 0, 1, {10, 0, 0, 0}, "nsew");
    // What only a message shows waits for the first frame.
    _when_on_screen([this] { reading_pane_->finish_building(); });
    connect(reading_pane_, &ReadingPane::copy_text_requested, this, &MailWindow::_copy_message_text);
    connect(reading_pane_, &ReadingPane::show_html_requested, this, &MailWindow::_show_html);
    connect(reading_pane_, &ReadingPane::copy_code_requested, this, &MailWindow::_copy_code);
    connect(reading_pane_, &ReadingPane::open_link_requested, this, &MailWindow::_open_link);
    connect(reading_pane_, &ReadingPane::open_address_requested, this, &MailWindow::_open_address);
    connect(reading_pane_, &ReadingPane::link_declined, this,
            [this] { status_->note(QStringLiteral("Ссылка не открыта")); });
    connect(reading_pane_, &ReadingPane::save_finished, this,
            [this](const QString& words, bool is_error) {
                if (is_error)
                    status_->fail({StatusLine::Of::file, {}}, words);
                else
                    status_->succeeded({StatusLine::Of::file, {}}, words);
            });
    // Where the link under the pointer leads, on the status line while it is
    // there.
    connect(reading_pane_, &ReadingPane::link_hovered, this, [this](const QString& words) {
        if (words.isEmpty())
            status_->hover_ended();
        else
            status_->hover(words);
    });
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
