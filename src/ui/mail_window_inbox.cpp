// The inbox list: fetching the message list, showing one card per message,
// counting the new ones, and selecting a message to load it.
#include <algorithm>
#include <utility>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "ui/failure_words.h"
#include "session/gui_queue.h"
#include "ui/inbox_model.h"
#include "ui/inbox_view.h"
#include "ui/mail_window.h"
#include "ui/outside_text.h"
#include "ui/std_text.h"
#include "ui/style.h"
#include "session/worker_thread.h"

namespace skorvane {

namespace {

int count_unread(const std::vector<MessageSummary>& msgs, const std::unordered_set<std::string>& read) {
    int unread = 0;
    for (const auto& msg : msgs) {
        if (!read.contains(msg.id)) ++unread;
    }
    return unread;
}

bool lists(const std::vector<MessageSummary>& msgs, const std::string& id) {
    return std::any_of(msgs.begin(), msgs.end(), [&](const MessageSummary& m) { return m.id == id; });
}

}  // namespace

void MailWindow::_show_inbox_heading() {
    inbox_label->setText(QStringLiteral("Входящие (%1) • %2 новых")
                             .arg(static_cast<qsizetype>(messages.size()))
                             .arg(count_unread(messages, read_status)));
}

void MailWindow::refresh_inbox() {
    if (!mail->has_token()) {
        set_status(QStringLiteral("Сначала создайте почту"), true);
        return;
    }
    if (refresh_in_flight_) {
        // One list request at a time; whatever asked meanwhile gets one more
        // refresh when it is back.
        refresh_again_ = true;
        return;
    }
    refresh_in_flight_ = true;
    set_status(QStringLiteral("Обновление..."));
    refresh_btn->setEnabled(false);
    style::show_button_state(refresh_btn, QStringLiteral("⏳"), QStringLiteral("Идёт обновление входящих"));
    mail->get_inbox(_for_this_mailbox<std::vector<MessageSummary>>(
        [this](Result<std::vector<MessageSummary>> listed) { _display_messages(std::move(listed)); }));
}

void MailWindow::_clear_inbox_list() {
    inbox_model->clear();
    messages_list->show_empty_label(false);
}

void MailWindow::_display_messages(Result<std::vector<MessageSummary>> listed) {
    refresh_in_flight_ = false;
    refresh_btn->setEnabled(true);
    style::show_button_state(refresh_btn, QStringLiteral("Обновить"), QString());
    const bool again = std::exchange(refresh_again_, false);
    if (!listed.ok()) {
        // The list stays as it was: a failure is no empty inbox.
        const Failure& failure = listed.failure();
        set_status(QStringLiteral("Ошибка: ") + failure_words(failure), true);
        if (failure.kind == FailureKind::rate_limited) {
            const std::uint64_t asked_for = generation;
            QTimer::singleShot(std::chrono::milliseconds(failure.retry_after), this, [this, asked_for] {
                if (generation == asked_for && !closed_) refresh_inbox();
            });
        } else if (again) {
            refresh_inbox();
        }
        return;
    }
    messages = std::move(listed.value());
    // What this mailbox has not listed before and nobody has read.
    std::vector<MessageSummary> fresh;
    for (const MessageSummary& m : messages) {
        if (known_ids.insert(m.id).second && !read_status.contains(m.id)) fresh.push_back(m);
    }

    // The whole list is built anew in one reset of the model; the reader's
    // place in it is kept as far as the new list reaches.
    messages_list->keep_place_across([this] { inbox_model->reset(messages); });
    messages_list->show_empty_label(messages.empty());
    _show_inbox_heading();

    if (messages.empty()) {
        selected_id.clear();
        _empty_reading_pane(QStringLiteral("Нет писем"));
        set_status(QStringLiteral("Входящие пусты"));
    } else if (!selected_id.empty() && lists(messages, selected_id)) {
        // The reader keeps their place: the message, its text and its scroll
        // position stay as they are.
        messages_list->show_selection(inbox_model->row_of(selected_id));
        set_status(QStringLiteral("Загружено писем: %1").arg(static_cast<qsizetype>(messages.size())));
    } else {
        set_status(QStringLiteral("Загружено писем: %1").arg(static_cast<qsizetype>(messages.size())));
        _select_message(messages.front().id);
    }
    _announce_new_mail(fresh);
    if (again) refresh_inbox();
}

void MailWindow::_select_message(const std::string& msg_id) {
    selected_id = msg_id;
    read_status.insert(msg_id);
    const int row = inbox_model->row_of(msg_id);
    inbox_model->show_as_read(row);
    messages_list->show_selection(row);
    _show_inbox_heading();

    if (auto known = shown_messages.find(msg_id); known != shown_messages.end()) {
        // Loaded before in this mailbox: shown at once, with no request and no
        // second extraction.
        _show_message(known->second);
        return;
    }

    // Until its own text is in, the pane shows what the list knows of the
    // message, and its buttons have nothing to act on.
    const auto summary = std::find_if(messages.begin(), messages.end(),
                                      [&](const MessageSummary& m) { return m.id == msg_id; });
    _empty_reading_pane(summary != messages.end() ? field_text(qs(summary->subject.value_or("(без темы)")))
                                                  : QString());
    if (summary != messages.end())
        detail_from->setText(QStringLiteral("От: ") + field_text(qs(summary->sender.value_or(""))));
    set_status(QStringLiteral("Загрузка письма..."));

    _load_message(msg_id, nullptr);
}

void MailWindow::_load_message(const std::string& msg_id, std::function<void()> after) {
    mail->get_message(msg_id, [gui = gui_, worker = _text_worker(), window = this, asked_for = generation, msg_id,
                               after](Result<Message> loaded) {
        if (!loaded.ok()) {
            gui->post(0, [window, asked_for, msg_id, after, loaded = std::move(loaded)] {
                window->_display_message(asked_for, msg_id, loaded, MessageReading{});
                if (after && window->generation == asked_for) after();
            });
            return;
        }
        // Reading a message (its HTML above all) can take a while for a large
        // body: it happens on the window's own worker.
        worker->post([gui, window, asked_for, msg_id, after, loaded = std::move(loaded)] {
            MessageReading reading = read_message(loaded.value());
            gui->post(0, [window, asked_for, msg_id, after, loaded, reading = std::move(reading)] {
                window->_display_message(asked_for, msg_id, loaded, reading);
                if (after && window->generation == asked_for) after();
            });
        });
    });
}

}  // namespace skorvane
