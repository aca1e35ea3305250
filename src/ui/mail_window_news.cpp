// New mail announced on the desktop while the window is in the background,
// and withdrawn once it is no longer new.
#include <QApplication>

#include "session/mailboxes.h"
#include "ui/code_strip.h"
#include "ui/desktop_notifier.h"
#include "ui/elided_label.h"
#include "ui/mail_window.h"
#include "ui/mailbox_bar.h"
#include "ui/outside_text.h"
#include "ui/status_line.h"
#include "ui/std_text.h"

namespace skorvane {

namespace {

// What comes back with the notification's action: which mailbox, which mail.
QString notification_key(const MailboxSession& session, const std::string& msg_id) {
    return QString::number(session.serial()) + u'/' + qs(msg_id);
}

}  // namespace

void MailWindow::_on_new_mail(MailboxSession* session, const std::vector<MessageSummary>& fresh) {
    if (fresh.empty() || closed_) return;
    const bool behind = !isActiveWindow();
    // In front, the current mailbox's mail shows in the reading pane; only a
    // code that came elsewhere needs the strip.
    if (!behind && session == current_) return;
    if (behind) QApplication::alert(this);
    const bool notify = behind && settings_.notifications;
    // The newest is loaded first, so that the notification and the strip can
    // carry its code; the load is the one opening it uses later. A failed
    // load, or a body too large to read for this, still gives the
    // notification, without the code.
    QPointer<MailboxSession> from(session);
    const std::string newest = fresh.front().id;
    session->preload(newest, [this, from, fresh, notify, newest](std::shared_ptr<const ReadMessage> read) {
        if (!from || closed_) return;
        const QString code = read ? qs(read->reading.verification.code) : QString();
        if (!code.isEmpty() && from != current_) {
            const QString name = from->label().empty() ? qs(from->address()) : qs(from->label());
            mailbox_bar_->code_strip()->offer(QString::number(from->serial()), name, qs(newest), code);
        }
        if (notify) _notify(from, fresh, code);
    });
}

void MailWindow::_copy_fresh_code() {
    if (!mailbox_bar_->code_strip()->copy_newest()) status_->note(QStringLiteral("Свежего кода нет"));
}

void MailWindow::_notify(MailboxSession* session, const std::vector<MessageSummary>& fresh, const QString& code) {
    if (notifier_ == nullptr) {
        notifier_ = new DesktopNotifier(this);
        connect(notifier_, &DesktopNotifier::activated, this, &MailWindow::_open_from_notification);
    }
    std::vector<NewMail> mails;
    for (const MessageSummary& m : fresh)
        mails.push_back({qs(m.sender.value_or("")), qs(m.subject.value_or("(без темы)")), QString()});
    mails.front().code = code;
    NotificationText text = new_mail_text(mails);
    // The mailbox it came to, when there are several to tell apart.
    if (mailboxes_->all().size() > 1) text.summary += QStringLiteral(" на ") + field_text(qs(session->address()));
    notified_session_ = session;
    notified_ids_.clear();
    for (const MessageSummary& m : fresh) notified_ids_.push_back(m.id);
    notifier_->notify(text.summary, text.body, notification_key(*session, fresh.front().id));
}

void MailWindow::_withdraw(MailboxSession* session, const std::vector<std::string>& ids) {
    if (notifier_ == nullptr || notified_session_ != session || notified_ids_.empty()) return;
    for (const std::string& id : ids) {
        if (std::find(notified_ids_.begin(), notified_ids_.end(), id) == notified_ids_.end()) continue;
        notified_ids_.clear();
        notified_session_ = nullptr;
        notifier_->withdraw();
        return;
    }
}

void MailWindow::_open_from_notification(const QString& key) {
    showNormal();
    raise();
    activateWindow();
    const qsizetype slash = key.indexOf(u'/');
    if (slash < 0) return;
    const std::uint64_t serial = key.left(slash).toULongLong();
    const std::string msg_id = key.mid(slash + 1).toStdString();
    for (MailboxSession* session : mailboxes_->all()) {
        if (session->serial() != serial) continue;
        mailboxes_->set_current(session);
        if (session->summary(msg_id)) _select_message(msg_id);
        return;
    }
}

}  // namespace skorvane
