// The program's main window. It shows the current mailbox of its Mailboxes and
// turns clicks into calls on it; the mailboxes themselves, their lists, read
// marks, messages and jobs live in the core. Widgets are touched on the GUI
// thread only, and are found by their object names.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "mailbox/mailbox_client.h"
#include "session/mailbox_session.h"
#include "session/mailboxes.h"

class QGridLayout;
class QUrl;
class QTimer;

namespace skorvane {

class LoginForm;
class MailboxBar;
class SecretClipboard;
class CreateForm;
class DesktopNotifier;
class GuiQueue;
class InboxPane;
class KeptMailboxes;
class ReadingPane;
class StatusLine;
class TopBar;

// The core's settings as the window starts them: mail.gw after mail.tm.
Mailboxes::Settings window_core();

class MailWindow : public QWidget {
    Q_OBJECT

public:
    struct Settings {
        // The mailboxes, their transport, rhythm and providers (mail.tm, named
        // by core.client, then mail.gw).
        Mailboxes::Settings core = window_core();
        // Whether new mail may raise a desktop notification while the window is
        // not the active one.
        bool notifications = true;
        // Whether mailboxes may be kept in the desktop's secret store, and the
        // name the program's items have there.
        bool keep_mailboxes = true;
        // Whether closing the window with mailboxes open that are not kept
        // asks first (programs that drive the window themselves say no).
        bool confirm_quit = true;
        // How long a closed mailbox that is not kept can be taken back.
        std::chrono::milliseconds return_grace{10'000};
        // How long a message shown by a switch of mailbox is in front before it counts as read.
        std::chrono::milliseconds glance{2'000};
        QString keyring_service = QStringLiteral("io.github.skorvane.Skorvane");
    };

    MailWindow();
    explicit MailWindow(Settings settings);
    ~MailWindow() override;

    // How addresses are opened (the browser, the mail program); tests put
    // their own here. Only ever called on the user's click.
    void set_url_opener(std::function<bool(const QUrl&)> opener);
    // Where a file the user saves goes ("" for none); the desktop's save
    // dialog unless tests put their own here.
    void set_save_chooser(std::function<QString(QWidget* parent, const QString& suggested_name)> chooser);

signals:
    // The window's first frame is on screen: what the start-up does not need
    // (the network module, the secret store, the icon theme) starts now.
    void on_screen();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // --- building -------------------------------------------------------------
    void _build_controls();
    void _build_top_bar(QGridLayout* window_grid);
    void _build_address_strip(QGridLayout* window_grid);
    void _build_inbox_pane(QGridLayout* paned_grid);
    void _build_reading_pane(QGridLayout* paned_grid);
    void _build_status_row(QGridLayout* window_grid);
    void _build_shortcuts();

    // --- shared ---------------------------------------------------------------
    // Hides the window, ends every request and job, and destroys it.
    void _close_window();
    // Whether the window may close: asked once when mailboxes are open that
    // are not kept, and those kept first when the user says so.
    bool _may_quit();

    // --- mailboxes ------------------------------------------------------------
    void _create_email();
    // A new mailbox at `provider`; `from_form` when the form asked for it.
    void _create_at(std::size_t provider, const NewAccount& wanted, bool from_form);
    void _open_create_form();
    void _on_creation_failed(const Failure& failure, std::size_t provider);
    // Creation at the other provider, offered after this one did not answer.
    void _take_fallback();
    void _copy_email();
    void _close_mailbox();
    // «Вернуть», Ctrl+Z: the mailbox closed last, while it may be taken back.
    void _take_back();
    void _switch_by(int step);
    void _switch_to(int index);
    void _on_added(MailboxSession* session);
    void _on_closing(MailboxSession* session);
    void _show_current(MailboxSession* session);
    void _update_switcher();
    // --- coming back --------------------------------------------------------------
    void _copy_password();
    void _open_login_form();
    void _log_in_existing(const QString& address, const QString& password,
                          const std::vector<std::size_t>& providers);
    void _try_existing();
    void _on_existing_failed(const Failure& failure, std::size_t provider);
    // Whether `session` is the one the login form asked for; the form goes then.
    bool _joined(MailboxSession* session);
    // --- kept mailboxes ---------------------------------------------------------
    void _connect_account(MailboxSession* session);
    void _toggle_keep(bool kept);
    // Stores what the user typed as the label of `session`.
    void _edit_label(MailboxSession* session, const QString& label);
    void _forget_mailbox();
    void _delete_mailbox();
    // The keep row for the current mailbox.
    void _show_keeping();
    // What the secret store answered, once the window is on screen.
    void _connect_keeping();
    // Which kept mailboxes could not be opened, and why; with "Повторить".
    void _show_unopened();
    void _retry_kept();

    // The current session, when `session` is it; null otherwise.
    MailboxSession* _if_current(MailboxSession* session) const;

    // --- inbox list -----------------------------------------------------------
    void _refresh_inbox();
    void _on_refresh_started(MailboxSession* session, MailboxSession::Origin origin);
    void _on_list_changed(MailboxSession* session);
    void _on_list_failed(MailboxSession* session, const Failure& failure, MailboxSession::Origin origin);
    // `by_user`: the user chose it; a message opened by itself counts as read
    // only once the window is in front.
    // `by_switch`: shown because its mailbox was switched to; it counts as
    // read only once the user acts on it or has had it in front a while.
    void _select_message(const std::string& msg_id, bool by_user = true, bool by_switch = false);
    // The message on screen is read: the user acted on it, or looked at it.
    void _read_shown();
    // The list is near its end: the next page, if there is one and nothing is
    // being listed.
    void _load_more_when_near_the_end();
    // The user's refresh of the current mailbox is over; false when there was none.
    bool _end_user_refresh();

    // --- message view ---------------------------------------------------------
    void _on_message_loading(MailboxSession* session, const std::string& msg_id);
    void _on_message_ready(MailboxSession* session, const std::string& msg_id);
    void _on_message_failed(MailboxSession* session, const std::string& msg_id, const Failure& failure);
    void _show_message(const ReadMessage& read);
    // The reading pane with nothing to act on: heading `subject`, no text,
    // "Копировать" and "HTML" off.
    void _empty_reading_pane(const QString& subject);
    void _copy_message_text();
    void _show_html();
    void _copy_code();
    void _open_link();
    // Hands `url` to the browser (or mail program), for http, https and mailto
    // only, and only on the user's click.
    void _open_address(const QString& url);

    // --- news -----------------------------------------------------------------
    void _on_new_mail(MailboxSession* session, const std::vector<MessageSummary>& fresh);
    void _notify(MailboxSession* session, const std::vector<MessageSummary>& fresh, const QString& code);
    void _open_from_notification(const QString& key);
    void _withdraw(MailboxSession* session, const std::vector<std::string>& ids);
    // Ctrl+Shift+C: the newest code that came to another mailbox.
    void _copy_fresh_code();

    // --- bulk actions ---------------------------------------------------------
    void _mark_all_read();
    void _clear_all_messages();
    void _on_job_started(MailboxSession* session, MailboxSession::Job job);
    void _on_job_finished(MailboxSession* session, const MailboxSession::JobOutcome& outcome);

    // --- state ----------------------------------------------------------------
    const Settings settings_;
    Mailboxes* mailboxes_ = nullptr;
    KeptMailboxes* kept_ = nullptr;  // null when keeping is off
    bool restore_started_ = false;
    // Runs `then` on the GUI thread once on_screen() has come (at once when it
    // has).
    void _when_on_screen(std::function<void()> then);
    bool on_screen_ = false;
    QPointer<MailboxSession> current_;
    // A message shown by a switch is read once it has been in front this long.
    QTimer* glance_timer_ = nullptr;
    bool glancing_ = false;  // the message on screen was shown by a switch and is not read yet
    bool closed_ = false;
    // The creation under way was the form's.
    bool form_creation_ = false;
    // What the offer on the status line would create (the name and password
    // of the creation that failed), and where.
    std::size_t fallback_provider_ = 0;
    NewAccount fallback_wanted_;
    // The login the form asked for: the providers to try, and the next one.
    struct Joining {
        QString address;
        QString password;
        std::vector<std::size_t> providers;
        std::size_t next = 0;
    };
    Joining joining_;
    std::function<bool(const QUrl&)> open_url_;
    std::shared_ptr<GuiQueue> gui_;
    DesktopNotifier* notifier_ = nullptr;  // made when first needed
    // The mail the notification on screen tells of.
    QPointer<MailboxSession> notified_session_;
    std::vector<std::string> notified_ids_;

    // --- controls -------------------------------------------------------------
    // The top bar and the address strip.
    TopBar* top_bar_ = nullptr;
    CreateForm* create_form_ = nullptr;
    bool returning_ = false;  // a mailbox is being taken back
    MailboxBar* mailbox_bar_ = nullptr;
    LoginForm* login_form_ = nullptr;
    SecretClipboard* secret_clipboard_ = nullptr;

    // The inbox.
    QWidget* main_paned_ = nullptr;
    InboxPane* inbox_ = nullptr;

    // The reading pane.
    ReadingPane* reading_pane_ = nullptr;

    // The status line, with the offers beside it.
    StatusLine* status_ = nullptr;
};

}  // namespace skorvane
