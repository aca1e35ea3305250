// The program's main window. It shows the current mailbox of its Mailboxes and
// turns clicks into calls on it; the mailboxes themselves, their lists, read
// marks, messages and jobs live in the core. Widgets are touched on the GUI
// thread only, and are found by their object names.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "mailbox/mailbox_client.h"
#include "session/mailbox_session.h"
#include "session/mailboxes.h"
#include "text/message_links.h"
#include "ui/style.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QUrl;
class QPlainTextEdit;
class QAction;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;

namespace skorvane {

class AttachmentsBar;
class CodeStrip;
class LoginForm;
class SecretClipboard;
class CreateForm;
class DesktopNotifier;
class FormattedSwitch;
class ElidedLabel;
class GuiQueue;
class InboxModel;
class InboxView;
class KeptMailboxes;
class OutsideTextView;
class RoundedFrame;
class StatusLine;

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
    QPushButton* _button(const char* name, const QString& text, const QString& spoken, QWidget* parent, QSize size,
                         int font_pixels, int radius, void (MailWindow::*action)(),
                         const QColor& color = style::accent_button, const QColor& hover = style::accent_hover);
    // Inside the message card: the code and link buttons above the text and the
    // message's links under it, hidden while there is nothing to show.
    void _build_reading_aids(QGridLayout* card_grid);
    void _build_shortcuts();
    // Under the message's text: its attachments and the whole message to save.
    void _build_message_extras(QGridLayout* card_grid);
    // Shows what `read` has under its text; null for no message.
    void _show_message_extras(const ReadMessage* read);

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
    // The "⋯" menu of the address row: the password, «Войти в ящик».
    void _build_comeback_menu(QWidget* parent);
    void _copy_password();
    void _open_login_form();
    void _log_in_existing(const QString& address, const QString& password,
                          const std::vector<std::size_t>& providers);
    void _try_existing();
    void _on_existing_failed(const Failure& failure, std::size_t provider);
    // Whether `session` is the one the login form asked for; the form goes then.
    bool _joined(MailboxSession* session);
    // --- kept mailboxes ---------------------------------------------------------
    void _build_keep_row(QGridLayout* email_grid);
    void _connect_account(MailboxSession* session);
    void _toggle_keep(bool kept);
    void _edit_label();
    void _forget_mailbox();
    void _delete_mailbox();
    // The keep row for the current mailbox.
    void _show_keeping();
    // What the secret store answered, once the window is on screen.
    void _connect_keeping();
    // Which kept mailboxes could not be opened, and why; with "Повторить".
    void _show_unopened();
    void _retry_kept();
    // The mailbox's name in the switcher and the address row.
    QString _title_of(const MailboxSession& session) const;

    // The current session, when `session` is it; null otherwise.
    MailboxSession* _if_current(MailboxSession* session) const;

    // --- inbox list -----------------------------------------------------------
    void _refresh_inbox();
    void _on_refresh_started(MailboxSession* session, MailboxSession::Origin origin);
    void _on_list_changed(MailboxSession* session);
    void _on_list_failed(MailboxSession* session, const Failure& failure, MailboxSession::Origin origin);
    void _show_list(MailboxSession& session);
    void _show_inbox_heading();
    // The words in the empty list ("" for none), also told to screen readers.
    void _show_empty_list(const QString& words);
    // `by_user`: the user chose it; a message opened by itself counts as read
    // only once the window is in front.
    // `by_switch`: shown because its mailbox was switched to; it counts as
    // read only once the user acts on it or has had it in front a while.
    void _select_message(const std::string& msg_id, bool by_user = true, bool by_switch = false);
    // The message on screen is read: the user acted on it, or looked at it.
    void _read_shown();
    void _load_more_when_near_the_end();
    void _end_user_refresh();

    // --- message view ---------------------------------------------------------
    void _on_message_loading(MailboxSession* session, const std::string& msg_id);
    void _on_message_ready(MailboxSession* session, const std::string& msg_id);
    void _on_message_failed(MailboxSession* session, const std::string& msg_id, const Failure& failure);
    void _show_message(const ReadMessage& read);
    // The reading pane with nothing to act on: heading `subject`, no text,
    // "Копировать" and "HTML" off.
    void _empty_reading_pane(const QString& subject);
    void _show_reading_aids(const QString& code, const QString& link, std::vector<MessageLink> links);
    void _fold_links(bool folded);
    // The open list of links takes what the text leaves it: the text keeps
    // 60 % of the card.
    void _fit_links_list();
    void _show_whole_subject();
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
    void _show_job_buttons();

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
    // The mailbox the label field is being edited for, while it is.
    QPointer<MailboxSession> label_for_;
    // What the open message's buttons act on.
    QString shown_text_;
    QString shown_html_;
    QString current_code_;
    QString current_link_;
    std::vector<MessageLink> current_links_;
    bool user_refresh_ = false;    // the current mailbox's refresh was the user's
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
    RoundedFrame* top_frame_ = nullptr;
    QLabel* title_label_ = nullptr;
    QPushButton* create_btn_ = nullptr;
    QPushButton* create_more_btn_ = nullptr;
    CreateForm* create_form_ = nullptr;
    bool returning_ = false;  // a mailbox is being taken back
    RoundedFrame* email_frame_ = nullptr;
    ElidedLabel* email_label_ = nullptr;
    QComboBox* mailbox_switch_ = nullptr;
    QLabel* others_new_label_ = nullptr;
    CodeStrip* code_strip_ = nullptr;
    QToolButton* mailbox_menu_btn_ = nullptr;
    QAction* copy_password_action_ = nullptr;
    LoginForm* login_form_ = nullptr;
    SecretClipboard* secret_clipboard_ = nullptr;
    QPushButton* copy_btn_ = nullptr;
    QPushButton* close_mailbox_btn_ = nullptr;
    QWidget* keep_row_ = nullptr;
    QCheckBox* keep_toggle_ = nullptr;
    QLineEdit* label_edit_ = nullptr;
    QLabel* usage_label_ = nullptr;
    QPushButton* forget_btn_ = nullptr;
    QPushButton* delete_mailbox_btn_ = nullptr;
    QWidget* unopened_row_ = nullptr;
    QLabel* unopened_label_ = nullptr;
    QPushButton* kept_retry_btn_ = nullptr;

    // The inbox.
    QWidget* main_paned_ = nullptr;
    RoundedFrame* left_frame_ = nullptr;
    QWidget* inbox_header_ = nullptr;
    ElidedLabel* inbox_label_ = nullptr;
    QPushButton* refresh_btn_ = nullptr;
    QPushButton* mark_read_btn_ = nullptr;
    QPushButton* clear_all_btn_ = nullptr;
    InboxView* messages_list_ = nullptr;
    InboxModel* inbox_model_ = nullptr;

    // The reading pane.
    RoundedFrame* right_frame_ = nullptr;
    QWidget* detail_header_ = nullptr;
    ElidedLabel* detail_subject_ = nullptr;
    QPushButton* copy_text_btn_ = nullptr;
    QPushButton* show_html_btn_ = nullptr;
    ElidedLabel* detail_from_ = nullptr;
    RoundedFrame* message_card_ = nullptr;
    OutsideTextView* detail_text_ = nullptr;
    QWidget* verification_bar_ = nullptr;
    QPushButton* copy_code_btn_ = nullptr;
    QPushButton* open_link_btn_ = nullptr;
    QPushButton* links_toggle_ = nullptr;
    QHBoxLayout* links_row_ = nullptr;
    QScrollArea* links_scroll_ = nullptr;
    QLabel* links_label_ = nullptr;
    AttachmentsBar* attachments_bar_ = nullptr;
    FormattedSwitch* formatted_switch_ = nullptr;

    // The status line, with the offers beside it.
    StatusLine* status_ = nullptr;
};

}  // namespace skorvane
