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
#include "ui/gui_queue.h"

class QLabel;
class QTimer;
class QPlainTextEdit;
class QPushButton;

namespace skorvane {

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
    // The answer to the load of `msg_id` for mailbox `for_generation`; `html_text`
    // is the text already taken from the HTML body off the GUI thread (absent
    // when it was not needed).
    void _display_message(std::uint64_t for_generation, const std::string& msg_id, Result<Message> loaded,
                          std::optional<std::string> html_text);
    void _show_message(const ShownMessage& shown);
    void copy_message_text();
    void show_html();
    void clear_message_view();

    // --- inbox list ---------------------------------------------------------
    void refresh_inbox();
    void _display_messages(Result<std::vector<MessageSummary>> listed);
    void _select_message(const std::string& msg_id);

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
    QString current_message_text;
    std::optional<QString> raw_html;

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
    QLabel* status_bar = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_controls();
    // The inbox heading with the count of messages and of new ones.
    void _show_inbox_heading();
    // The list without a row and without the empty-list label.
    void _clear_inbox_list();
    // The reading pane with nothing to act on: heading `subject`, no text,
    // "Копировать" and "HTML" off.
    void _empty_reading_pane(const QString& subject);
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
