// The actions on the whole mailbox: marking every message read and deleting
// every message on the service, both jobs of the mailbox itself.
#include "ui/elided_label.h"
#include "ui/failure_line.h"
#include "ui/inbox_pane.h"
#include "ui/mail_window.h"
#include "ui/message_boxes.h"
#include "ui/status_line.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

void MailWindow::_mark_all_read() {
    if (!current_ || current_->messages().empty()) {
        status_->fail({StatusLine::Of::action, {}}, QStringLiteral("Нет писем"));
        return;
    }
    current_->mark_all_read();
    inbox_->show_all_as_read(*current_);
}

void MailWindow::_clear_all_messages() {
    if (!current_ || current_->messages().empty()) {
        status_->fail({StatusLine::Of::action, {}}, QStringLiteral("Нет писем для удаления"));
        return;
    }
    QPointer<MailboxSession> asked(current_);
    if (!ask_yes_no(this, QStringLiteral("Удаление всех"), QStringLiteral("Удалить все письма безвозвратно?")))
        return;
    // The mailbox may have been closed while the question was open.
    if (asked) asked->delete_all();
}

void MailWindow::_on_job_started(MailboxSession* session, MailboxSession::Job job) {
    if (!_if_current(session)) return;
    inbox_->show_job_buttons(session->job());
    if (job == MailboxSession::Job::delete_all)
        status_->progress(QStringLiteral("Удаление всех писем..."));
    else
        status_->note(QStringLiteral("Все письма отмечены как прочитанные"));
}

void MailWindow::_on_job_finished(MailboxSession* session, const MailboxSession::JobOutcome& outcome) {
    _update_switcher();
    if (!_if_current(session)) return;
    inbox_->show_job_buttons(session->job());
    const bool deleting = outcome.job == MailboxSession::Job::delete_all;
    if (outcome.failed.empty()) {
        if (deleting) {
            status_->succeeded(
                {StatusLine::Of::job, QString::number(session->serial())},
                QStringLiteral("Удалено писем: %1").arg(static_cast<qulonglong>(outcome.done)));
            _empty_reading_pane(QStringLiteral("Все письма удалены"));
        }
        return;
    }
    // The true count, and why the rest did not go.
    const Failure& first = outcome.failed.front().second;
    const QString why = failure_words_alone(first);
    if (deleting)
        status_->fail({StatusLine::Of::job, QString::number(session->serial())},
                      QStringLiteral("Удалено писем: %1, не удалось удалить: %2 (%3)")
                          .arg(static_cast<qulonglong>(outcome.done))
                          .arg(static_cast<qulonglong>(outcome.failed.size()))
                          .arg(why),
                      failure_detail(first));
    else
        status_->fail({StatusLine::Of::job, QString::number(session->serial())},
                      QStringLiteral("Не удалось отметить на сервисе писем: %1 (%2)")
                          .arg(static_cast<qulonglong>(outcome.failed.size()))
                          .arg(why),
                      failure_detail(first));
}

}  // namespace skorvane
