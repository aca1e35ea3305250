// The inbox list: fetching the message list, drawing one card per message,
// counting the new ones, and selecting a message to load it.
#include <algorithm>
#include <exception>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "mailbox/message_fields.h"
#include "text/html_text.h"
#include "text/message_age.h"
#include "ui/gui_queue.h"
#include "ui/mail_window.h"
#include "ui/message_card.h"
#include "ui/style.h"
#include "ui/worker_text.h"

namespace skorvane {

namespace {

int count_unread(const nlohmann::json& msgs, const std::unordered_set<std::string>& read) {
    int unread = 0;
    for (const auto& msg : msgs) {
        if (!read.contains(fields::id(msg))) ++unread;
    }
    return unread;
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
    set_status(QStringLiteral("Обновление..."));
    refresh_btn->setEnabled(false);
    refresh_btn->setText(QStringLiteral("⏳"));

    run_in_background([client = mail, gui = gui_queue(), window = this] {
        nlohmann::json list;
        std::optional<std::string> error;
        try {
            list = client->get_inbox();
        } catch (...) {
            error = failure_text(std::current_exception());
        }
        gui->post(0, [window, list = std::move(list), error = std::move(error)] {
            if (error)
                window->_display_messages(nlohmann::json::array(), error);
            else
                window->_display_messages(list);
        });
    });
}

void MailWindow::_display_messages(nlohmann::json msgs, std::optional<std::string> error) {
    refresh_btn->setEnabled(true);
    refresh_btn->setText(QStringLiteral("Обновить"));
    if (error) {
        set_status(QStringLiteral("Ошибка: ") + qs(*error), true);
        return;
    }
    if (!msgs.is_array()) msgs = nlohmann::json::array();
    messages = std::move(msgs);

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

    for (QWidget* child : messages_frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;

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
        detail_subject->setText(QStringLiteral("Нет писем"));
        detail_from->setText(QString());
        clear_message_view();
        copy_text_btn->setEnabled(false);
        show_html_btn->setEnabled(false);
        set_status(QStringLiteral("Входящие пусты"));
        return;
    }

    set_status(QStringLiteral("Загружено писем: %1").arg(static_cast<qsizetype>(messages.size())));
    _select_message(fields::id(messages.front()));
}

void MailWindow::_add_message_card(const nlohmann::json& msg) {
    const std::string id = fields::id(msg);
    MessageCard::Content content;
    content.subject = qs(fields::subject(msg).value_or("(без темы)"));
    content.sender_line = QStringLiteral("От: ") + qs(fields::sender(msg).value_or("неизвестный"));
    content.age = qs(format_message_age(fields::created_at(msg)));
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
    read_status.insert(msg_id);
    for (QObject* child : messages_frame->children()) {
        auto* card = qobject_cast<MessageCard*>(child);
        if (card != nullptr && card->msg_id == msg_id) {
            card->show_as_read();
            break;
        }
    }
    _show_inbox_heading();
    copy_text_btn->setEnabled(true);
    show_html_btn->setEnabled(true);
    set_status(QStringLiteral("Загрузка письма..."));

    run_in_background([client = mail, gui = gui_queue(), window = this, msg_id] {
        try {
            std::optional<nlohmann::json> full = client->get_message(msg_id);
            // Turning HTML into text can take long for a hostile body: it happens
            // here, off the GUI thread, and only when there is no plain text.
            std::optional<std::string> html_text;
            if (full && fields::text(*full).empty()) {
                const std::string html = fields::html(*full);
                if (!html.empty()) html_text = extract_text_from_html(html);
            }
            gui->post(0, [window, full = std::move(full), html_text = std::move(html_text)] {
                window->_display_message(full, html_text);
            });
        } catch (...) {
            const std::string description = failure_text(std::current_exception());
            gui->post(0, [window, description] {
                window->set_status(QStringLiteral("Ошибка загрузки: ") + qs(description), true);
            });
        }
    });
}

}  // namespace skorvane
