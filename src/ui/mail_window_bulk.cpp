// The actions on the whole list: marking every message read (locally) and
// deleting every message on the service.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QLabel>
#include <QPushButton>

#include "mailbox/message_fields.h"
#include "ui/gui_queue.h"
#include "ui/mail_window.h"
#include "ui/message_boxes.h"
#include "ui/message_card.h"

namespace skorvane {

void MailWindow::mark_all_read() {
    if (messages.empty()) {
        set_status(QStringLiteral("Нет писем"), true);
        return;
    }
    for (const auto& msg : messages) read_status.insert(fields::id(msg));
    for (QObject* child : messages_frame->children()) {
        if (auto* card = qobject_cast<MessageCard*>(child)) card->show_as_read();
    }
    _show_inbox_heading();  // every listed id is read now: "• 0 новых"
    set_status(QStringLiteral("Все письма отмечены как прочитанные"));
}

void MailWindow::clear_all_messages() {
    if (messages.empty()) {
        set_status(QStringLiteral("Нет писем для удаления"), true);
        return;
    }
    if (!ask_yes_no(this, QStringLiteral("Удаление всех"),
                    QStringLiteral("Удалить все письма безвозвратно?")))
        return;

    set_status(QStringLiteral("Удаление всех писем..."));
    clear_all_btn->setEnabled(false);
    refresh_btn->setEnabled(false);

    std::vector<std::string> ids;
    ids.reserve(messages.size());
    for (const auto& msg : messages) ids.push_back(fields::id(msg));

    run_in_background([client = mail, gui = gui_queue(), window = this, ids = std::move(ids),
                       spacing = settings.delete_spacing] {
        // The service allows 8 requests per second: successive deletions start at
        // least `spacing` apart, however fast each one is answered.
        bool success = true;
        auto next_start = std::chrono::steady_clock::now();
        for (const std::string& id : ids) {
            std::this_thread::sleep_until(next_start);
            next_start = std::chrono::steady_clock::now() + spacing;
            try {
                if (!client->delete_message(id)) success = false;
            } catch (...) {
                success = false;
            }
            if (!success) break;
        }
        gui->post(0, [window, success] { window->_after_clear_all(success); });
    });
}

void MailWindow::_after_clear_all(bool success) {
    clear_all_btn->setEnabled(true);
    refresh_btn->setEnabled(true);
    if (!success) {
        set_status(QStringLiteral("Ошибка при удалении"), true);
        return;
    }
    set_status(QStringLiteral("Все письма удалены"));
    read_status.clear();
    refresh_inbox();
    detail_subject->setText(QStringLiteral("Все письма удалены"));
    detail_from->setText(QString());
    clear_message_view();
    copy_text_btn->setEnabled(false);
    show_html_btn->setEnabled(false);
}

}  // namespace skorvane
