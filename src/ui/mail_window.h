// The program's main window. It owns the mailbox client and every piece of
// user-visible state; widgets are touched on the GUI thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include <QString>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "mailbox/mailbox_client.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace skorvane {

class GuiQueue;
class PeriodicRefresh;
class RoundedFrame;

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
    // Runs `action` on a new detached thread.
    static void run_in_background(std::function<void()> action);
    // Queues `action` for the GUI thread after `delay_ms`; callable from any
    // thread. Dropped once the window is gone.
    void run_on_gui(int delay_ms, std::function<void()> action);
    // The queue behind run_on_gui, for workers that must outlive no one.
    std::shared_ptr<GuiQueue> gui_queue() const { return gui_; }
    void on_closing();
    void start_auto_update();
    void stop_auto_update();
    bool auto_update_running() const;

    // --- mailbox creation and address copy ----------------------------------
    void create_email();
    void _on_email_created(std::optional<std::string> email, std::optional<std::string> error);
    void copy_email();

    // --- message view -------------------------------------------------------
    // `html_text` is the text already extracted from the message's HTML body on
    // the worker (absent when it was not needed).
    void _display_message(std::optional<nlohmann::json> full,
                          std::optional<std::string> html_text = std::nullopt);
    void copy_message_text();
    void show_html();
    void clear_message_view();

    // --- inbox list ---------------------------------------------------------
    void refresh_inbox();
    void _display_messages(nlohmann::json msgs, std::optional<std::string> error = std::nullopt);
    void _add_message_card(const nlohmann::json& msg);
    void _select_message(const std::string& msg_id);

    // --- bulk actions -------------------------------------------------------
    void mark_all_read();
    void clear_all_messages();
    void _after_clear_all(bool success);

    // --- state --------------------------------------------------------------
    const Settings settings;
    // Shared with the workers, so that a worker still inside a request when the
    // window closes keeps the client alive until it returns.
    std::shared_ptr<MailboxClient> mail;
    nlohmann::json messages = nlohmann::json::array();
    std::unordered_set<std::string> read_status;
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
    QScrollArea* messages_scroll = nullptr;
    QWidget* messages_frame = nullptr;
    QVBoxLayout* messages_layout = nullptr;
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

    std::shared_ptr<GuiQueue> gui_;
    std::shared_ptr<PeriodicRefresh> auto_update_;
};

}  // namespace skorvane
