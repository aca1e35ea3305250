// The program's main window. It owns the mailbox client and every piece of
// user-visible state; widgets are touched on the GUI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QString>
#include <QWidget>

#include "mailbox/mailbox_client.h"
#include "text/message_links.h"
#include "session/message_reading.h"
#include "session/gui_queue.h"

class QGridLayout;
class QLabel;
class QUrl;
class QTimer;
class QPlainTextEdit;
class QPushButton;

namespace skorvane {

class DesktopNotifier;
class InboxModel;
class InboxView;
class RoundedFrame;
class WorkerThread;

// A message as the reading pane shows it, kept by id for the mailbox's life.
struct ShownMessage {
    QString subject;
    QString sender;
    QString body;  // what the text view shows and "Копировать" copies
    QString html;  // the raw HTML body, "" when none
    QString code;  // the one-time code the user came for, "" when none
    QString link;  // the confirmation link, "" when none
    std::vector<MessageLink> links;
};

class MailWindow : public QWidget {
    Q_OBJECT

public:
    struct Settings {
        MailboxClient::Settings client;
        // Rhythm of the periodic inbox refresh.
        std::chrono::milliseconds refresh_interval{15'000};
        // Pause between two deletions of a delete-all run, to stay under the
        // service's limit of 8 requests per second.
        std::chrono::milliseconds delete_spacing{150};
        // New mail is announced by the service's event hub as it arrives; the
        // periodic refresh stays as the safety net.
        bool live_push = true;
        // Events closer together than this lead to one refresh.
        std::chrono::milliseconds push_fold{100};
        // Whether new mail may raise a desktop notification while the window is
        // not the active one.
        bool notifications = true;
    };

    MailWindow();
    explicit MailWindow(Settings settings);
    ~MailWindow() override;

    // --- shared ------------------------------------------------------------
    void set_status(const QString& text, bool is_error = false);
    // Queues `action` for the GUI thread after `delay_ms`; callable from any
    // thread. Dropped once the window is gone.
    void run_on_gui(int delay_ms, std::function<void()> action);
    // The queue behind run_on_gui, for completions that must outlive no one.
    std::shared_ptr<GuiQueue> gui_queue() const { return gui_; }
    // Stops the periodic refresh, ends every request still out and every
    // background job, then closes and destroys the window.
    void on_closing();
    void start_auto_update();
    void stop_auto_update();
    bool auto_update_running() const;

    // --- mailbox creation and address copy ----------------------------------
    void create_email();
    void _on_email_created(Result<Account> created);
    void copy_email();

    // --- message view -------------------------------------------------------
    // The answer to the load of `msg_id` for mailbox `for_generation`, with what
    // was read out of it off the GUI thread.
    void _display_message(std::uint64_t for_generation, const std::string& msg_id, Result<Message> loaded,
                          MessageReading reading);
    void _show_message(const ShownMessage& shown);
    void copy_message_text();
    void copy_code();
    void open_link();
    // Hands `url` to the browser (or mail program), for http, https and mailto
    // only, and only on the user's click.
    void open_address(const QString& url);
    void show_html();
    void clear_message_view();

    // --- inbox list ---------------------------------------------------------
    void refresh_inbox();
    void _display_messages(Result<std::vector<MessageSummary>> listed);
    void _select_message(const std::string& msg_id);
    // Loads a message into `shown_messages` (and the pane, when it is the
    // selection), then runs `after` unless the mailbox has changed.
    void _load_message(const std::string& msg_id, std::function<void()> after);
    // The event hub said something happened in the mailbox.
    void _on_mailbox_news();
    // Mail that is new in this mailbox and unread: a desktop notification and a
    // call for attention while the window is not the active one.
    void _announce_new_mail(const std::vector<MessageSummary>& fresh);
    // The user chose the notification of `msg_id`.
    void _open_from_notification(const std::string& msg_id);

    // --- bulk actions -------------------------------------------------------
    void mark_all_read();
    void clear_all_messages();
    void _after_clear_all(bool success);

    // --- state --------------------------------------------------------------
    const Settings settings;
    std::unique_ptr<MailboxClient> mail;
    // Starts anew with every creation; answers for an earlier one are dropped.
    std::uint64_t generation = 0;
    std::vector<MessageSummary> messages;
    std::unordered_set<std::string> read_status;
    // The message the reading pane is for, "" when none.
    std::string selected_id;
    // Every message loaded in this mailbox, by id.
    std::unordered_map<std::string, ShownMessage> shown_messages;
    // Every id listed so far in this mailbox: what is not among them is new.
    std::unordered_set<std::string> known_ids;
    QString current_message_text;
    std::optional<QString> raw_html;
    // What the code and link buttons and the list of links act on.
    QString current_code;
    QString current_link;
    std::vector<MessageLink> current_links;
    // How addresses are opened; tests put their own here.
    std::function<bool(const QUrl&)> open_url;

    // --- controls -----------------------------------------------------------
    RoundedFrame* top_frame = nullptr;
    QLabel* title_label = nullptr;
    QPushButton* create_btn = nullptr;
    RoundedFrame* email_frame = nullptr;
    QLabel* email_label = nullptr;
    QPushButton* copy_btn = nullptr;
    QWidget* main_paned = nullptr;
    RoundedFrame* left_frame = nullptr;
    QWidget* inbox_header = nullptr;
    QLabel* inbox_label = nullptr;
    QPushButton* refresh_btn = nullptr;
    QPushButton* mark_read_btn = nullptr;
    QPushButton* clear_all_btn = nullptr;
    // The list of cards: one row of `inbox_model` per message of `messages`.
    InboxView* messages_list = nullptr;
    InboxModel* inbox_model = nullptr;
    RoundedFrame* right_frame = nullptr;
    QWidget* detail_header = nullptr;
    QLabel* detail_subject = nullptr;
    QPushButton* copy_text_btn = nullptr;
    QPushButton* show_html_btn = nullptr;
    QLabel* detail_from = nullptr;
    RoundedFrame* message_card = nullptr;
    QPlainTextEdit* detail_text = nullptr;
    QWidget* verification_bar = nullptr;
    QPushButton* copy_code_btn = nullptr;
    QPushButton* open_link_btn = nullptr;
    QLabel* links_label = nullptr;
    QLabel* status_bar = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_controls();
    // Inside the message card: the code and link buttons above the text and the
    // message's links under it, hidden while there is nothing to show.
    void _build_reading_aids(QGridLayout* card_grid);
    void _show_reading_aids(const ShownMessage& shown);
    // The inbox heading with the count of messages and of new ones.
    void _show_inbox_heading();
    // The list without a row and without the empty-list label.
    void _clear_inbox_list();
    // The reading pane with nothing to act on: heading `subject`, no text,
    // "Копировать" and "HTML" off.
    void _empty_reading_pane(const QString& subject);
    void _notify(const std::vector<MessageSummary>& fresh, const QString& code);
    void _delete_next(std::vector<std::string> ids, std::size_t index);
    // A completion for the client that hands `result` to `handler` on the GUI
    // thread, unless the mailbox has changed by then.
    template <typename T, typename Handler>
    MailboxClient::Completion<T> _for_this_mailbox(Handler handler);

    // The owned thread that turns HTML bodies into text; null until needed.
    const std::shared_ptr<WorkerThread>& _text_worker();

    std::shared_ptr<GuiQueue> gui_;
    std::shared_ptr<WorkerThread> text_worker_;
    QTimer* auto_update_timer_ = nullptr;
    QTimer* news_timer_ = nullptr;
    DesktopNotifier* notifier_ = nullptr;  // made when first needed
    bool refresh_in_flight_ = false;
    bool refresh_again_ = false;
    bool closed_ = false;
};

template <typename T, typename Handler>
MailboxClient::Completion<T> MailWindow::_for_this_mailbox(Handler handler) {
    return [gui = gui_, window = this, asked_for = generation, handler](Result<T> result) {
        gui->post(0, [window, asked_for, handler, result = std::move(result)]() mutable {
            if (window->generation != asked_for) return;
            handler(std::move(result));
        });
    };
}

}  // namespace skorvane
