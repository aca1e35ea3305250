// The actions on the whole list: marking every message read (locally) and
// deleting every message on the service.
#include <string>
#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "session/gui_queue.h"
#include "ui/inbox_model.h"
#include "ui/inbox_view.h"
#include "ui/mail_window.h"
#include "ui/message_boxes.h"

namespace skorvane {

void MailWindow::mark_all_read() {
    if (messages.empty()) {
        set_status(QStringLiteral("Нет писем"), true);
        return;
    }
    for (const auto& msg : messages) read_status.insert(msg.id);
    inbox_model->show_all_as_read();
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
    for (const auto& msg : messages) ids.push_back(msg.id);
    _delete_next(std::move(ids), 0);
}

void MailWindow::_delete_next(std::vector<std::string> ids, std::size_t index) {
    if (index == ids.size()) {
        _after_clear_all(true);
        return;
    }
    const std::string id = ids[index];
    mail->delete_message(id,
                         _for_this_mailbox<Done>([this, ids = std::move(ids), index](Result<Done> deleted) {
                             if (!deleted.ok()) {
                                 _after_clear_all(false);
                                 return;
                             }
                             // The service allows 8 requests per second: the next deletion starts
                             // `delete_spacing` after this one was answered.
                             const std::uint64_t asked_for = generation;
                             QTimer::singleShot(settings.delete_spacing, this, [this, ids, index, asked_for] {
                                 if (generation == asked_for && !closed_) _delete_next(ids, index + 1);
                             });
                         }));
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
    selected_id.clear();
    messages_list->show_selection(-1);
    _empty_reading_pane(QStringLiteral("Все письма удалены"));
}

}  // namespace skorvane
