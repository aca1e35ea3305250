// The open message of the current mailbox: its loading, copying its text and
// opening its raw HTML. The reading pane shows it.
#include <QString>

#include "ui/code_strip.h"
#include "ui/failure_line.h"
#include "ui/mail_window.h"
#include "ui/mailbox_bar.h"
#include "ui/reading_pane.h"
#include "ui/status_line.h"
#include "ui/std_text.h"

namespace skorvane {

void MailWindow::_empty_reading_pane(const QString& subject) {
    reading_pane_->show_empty(subject);
}

void MailWindow::_on_message_loading(MailboxSession* session, const std::string& msg_id) {
    if (!_if_current(session) || msg_id != session->selected()) return;
    reading_pane_->show_loading(session->summary(msg_id));
    // A message that opened by itself does not push a failure off the line.
    status_->progress(QStringLiteral("Загрузка письма..."), StatusLine::Say::unless_held);
}

void MailWindow::_on_message_ready(MailboxSession* session, const std::string& msg_id) {
    if (!_if_current(session) || msg_id != session->selected()) return;
    if (const auto read = session->read_message(msg_id)) {
        _show_message(*read);
        // Its code is in the reading pane now.
        mailbox_bar_->code_strip()->let_go(QString::number(session->serial()), qs(msg_id));
        status_->succeeded({StatusLine::Of::message, QString::number(session->serial()) + u':' + qs(msg_id)},
                           QStringLiteral("Письмо загружено: ") + subject_words(read->message.subject),
                           StatusLine::Say::unless_held);
    }
}

void MailWindow::_on_message_failed(MailboxSession* session, const std::string& msg_id,
                                    const Failure& failure) {
    if (!_if_current(session) || msg_id != session->selected()) return;
    // Only the selection's own failure is shown; "Копировать" and "HTML" then
    // have nothing to act on.
    _empty_reading_pane(QStringLiteral("Ошибка загрузки"));
    status_->fail({StatusLine::Of::message, QString::number(session->serial()) + u':' + qs(msg_id)},
                  QStringLiteral("Письмо не загружено: ") + failure_words_alone(failure),
                  failure_detail(failure));
}

void MailWindow::_show_message(const ReadMessage& read) {
    reading_pane_->show_message(read, current_);
}

void MailWindow::_copy_message_text() {
    // Acting on the message reads it.
    _read_shown();
    if (!reading_pane_->copy_text()) {
        status_->fail({StatusLine::Of::action, {}}, QStringLiteral("Нет текста для копирования"));
        return;
    }
    status_->confirm(QStringLiteral("✅ Текст письма скопирован"));
}

void MailWindow::_show_html() {
    // Acting on the message reads it.
    _read_shown();
    reading_pane_->show_html();
}

void MailWindow::set_save_chooser(std::function<QString(QWidget*, const QString&)> chooser) {
    reading_pane_->set_save_chooser(std::move(chooser));
}

}  // namespace skorvane
