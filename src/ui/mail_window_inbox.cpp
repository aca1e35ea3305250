// The inbox list: fetching the message list, drawing one card per message,
// counting the new ones, and selecting a message to load it.
#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "text/html_text.h"
#include "text/message_age.h"
#include "ui/failure_words.h"
#include "ui/gui_queue.h"
#include "ui/mail_window.h"
#include "ui/message_card.h"
#include "ui/std_text.h"
#include "ui/style.h"
#include "ui/worker_thread.h"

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
    refresh_btn->setText(QStringLiteral("⏳"));
    mail->get_inbox(_for_this_mailbox<std::vector<MessageSummary>>(
        [this](Result<std::vector<MessageSummary>> listed) { _display_messages(std::move(listed)); }));
}

void MailWindow::_remove_cards() {
    for (QWidget* child : messages_frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
}

void MailWindow::_display_messages(Result<std::vector<MessageSummary>> listed) {
    refresh_in_flight_ = false;
    refresh_btn->setEnabled(true);
    refresh_btn->setText(QStringLiteral("Обновить"));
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

    // The whole list is rebuilt in one go while the frame is hidden: nothing is
    // painted half-built, and the new cards are shown together when the frame
    // comes back instead of each one queueing its own show (which makes Qt's
    // event queue, and so the rebuild, quadratic in the number of cards).
    // Hiding also stands in for disabling updates, which would mark every card
    // dirty on its own when updates come back, again quadratic in the repaint.
    // The reader's place in the list is kept as far as the new list reaches.
    QScrollBar* scroll = messages_scroll->verticalScrollBar();
    const int scroll_value = scroll->value();
    const bool shown = messages_frame->isVisible();
    if (shown) messages_frame->hide();

    _remove_cards();

    _show_inbox_heading();

    if (messages.empty()) {
        auto* empty = new QLabel(QStringLiteral("📭 Нет писем"), messages_frame);
        empty->setObjectName(QStringLiteral("empty_label"));
        empty->setFont(style::font(style::text_family, 15));
        style::set_text_color(empty, style::muted);
        empty->setContentsMargins(0, 30, 0, 30);
        messages_layout->setContentsMargins(0, 0, 0, 0);
        messages_layout->setSpacing(0);
        messages_layout->insertWidget(0, empty, 0, Qt::AlignHCenter | Qt::AlignTop);
    } else {
        // 4 pixels above and below every card, 2 left and right.
        messages_layout->setContentsMargins(2, 4, 2, 4);
        messages_layout->setSpacing(8);
        for (const auto& msg : messages) _add_message_card(msg);
    }

    if (shown) {
        // Laid out while still hidden, at the size the scroll area gives the
        // frame, so that showing it moves no card a second time: moving shown
        // siblings one by one costs Qt time in the number of siblings each.
        const QSize size = messages_scroll->viewport()
                               ->size()
                               .expandedTo(messages_frame->minimumSizeHint())
                               .boundedTo(messages_frame->maximumSize());
        messages_frame->resize(size);
        messages_layout->activate();
        messages_frame->show();
        // Showing the frame queues one repaint request per widget of every card,
        // and Qt pays for each of them in the number of cards. The requests queued
        // so far are dropped and one repaint of each window covers them all (the
        // drop takes the requests of every window, the HTML windows included).
        QCoreApplication::removePostedEvents(nullptr, QEvent::UpdateLater);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) top->update();
    }
    if (scroll_value > 0) {
        // The scroll range follows the new cards once their layout has run.
        QTimer::singleShot(0, scroll, [scroll, scroll_value] {
            scroll->setValue(std::min(scroll_value, scroll->maximum()));
        });
    }

    if (messages.empty()) {
        selected_id.clear();
        _empty_reading_pane(QStringLiteral("Нет писем"));
        set_status(QStringLiteral("Входящие пусты"));
    } else if (!selected_id.empty() && lists(messages, selected_id)) {
        // The reader keeps their place: the message, its text and its scroll
        // position stay as they are.
        set_status(QStringLiteral("Загружено писем: %1").arg(static_cast<qsizetype>(messages.size())));
    } else {
        set_status(QStringLiteral("Загружено писем: %1").arg(static_cast<qsizetype>(messages.size())));
        _select_message(messages.front().id);
    }
    if (again) refresh_inbox();
}

void MailWindow::_add_message_card(const MessageSummary& msg) {
    const std::string id = msg.id;
    MessageCard::Content content;
    content.subject = qs(msg.subject.value_or("(без темы)"));
    content.sender_line = QStringLiteral("От: ") + qs(msg.sender.value_or("неизвестный"));
    content.age = qs(format_message_age(msg.created_at));
    content.read = read_status.contains(id);

    auto* card = new MessageCard(id, content, messages_frame);
    card->on_click = [this, id] { _select_message(id); };
    card->on_enter = [card] { card->set_color(style::card_hover); };
    card->on_leave = [this, card] {
        card->set_color(read_status.contains(card->msg_id) ? style::card : style::card_hover);
    };
    // Cards stack above the stretch that keeps them at the top.
    messages_layout->insertWidget(messages_layout->count() - 1, card);
}

void MailWindow::_select_message(const std::string& msg_id) {
    selected_id = msg_id;
    read_status.insert(msg_id);
    for (QObject* child : messages_frame->children()) {
        auto* card = qobject_cast<MessageCard*>(child);
        if (card != nullptr && card->msg_id == msg_id) {
            card->show_as_read();
            break;
        }
    }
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
    _empty_reading_pane(summary != messages.end() ? qs(summary->subject.value_or("(без темы)")) : QString());
    if (summary != messages.end())
        detail_from->setText(QStringLiteral("От: ") + qs(summary->sender.value_or("")));
    set_status(QStringLiteral("Загрузка письма..."));

    mail->get_message(msg_id, [gui = gui_, worker = _text_worker(), window = this, asked_for = generation,
                               msg_id](Result<Message> loaded) {
        auto deliver = [gui, window, asked_for, msg_id](Result<Message> loaded,
                                                        std::optional<std::string> text) {
            gui->post(0, [window, asked_for, msg_id, loaded = std::move(loaded), text = std::move(text)] {
                window->_display_message(asked_for, msg_id, loaded, text);
            });
        };
        // Turning HTML into text can take a while for a large body: it happens
        // on the window's own worker, and only when there is no plain text.
        if (loaded.ok() && loaded.value().text.empty() && !loaded.value().html.empty()) {
            worker->post([deliver, loaded] { deliver(loaded, extract_text_from_html(loaded.value().html)); });
            return;
        }
        deliver(std::move(loaded), std::nullopt);
    });
}

}  // namespace skorvane
