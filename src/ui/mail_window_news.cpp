// News of the mailbox: the event hub's events, and new mail announced on the
// desktop while the window is in the background.
#include <QApplication>
#include <QTimer>

#include "ui/desktop_notifier.h"
#include "ui/mail_window.h"
#include "ui/std_text.h"

namespace skorvane {

void MailWindow::_on_mailbox_news() {
    // Several events close together give one refresh; a refresh already out
    // folds this one into its follow-up.
    if (!news_timer_->isActive()) news_timer_->start();
}

void MailWindow::_announce_new_mail(const std::vector<MessageSummary>& fresh) {
    if (fresh.empty() || isActiveWindow()) return;
    QApplication::alert(this);
    if (!settings.notifications) return;
    const MessageSummary& newest = fresh.front();
    if (auto known = shown_messages.find(newest.id); known != shown_messages.end()) {
        _notify(fresh, known->second.code);
        return;
    }
    // The newest is loaded first, so that the notification can carry its code;
    // the load also makes opening it from the notification instant. A failed
    // load still gives the notification, without the code.
    _load_message(newest.id, [this, fresh] {
        const auto loaded = shown_messages.find(fresh.front().id);
        _notify(fresh, loaded != shown_messages.end() ? loaded->second.code : QString());
    });
}

void MailWindow::_notify(const std::vector<MessageSummary>& fresh, const QString& code) {
    if (notifier_ == nullptr) {
        notifier_ = new DesktopNotifier(this);
        connect(notifier_, &DesktopNotifier::activated, this,
                [this](const QString& id) { _open_from_notification(id.toStdString()); });
    }
    std::vector<NewMail> mails;
    for (const MessageSummary& m : fresh)
        mails.push_back({qs(m.sender.value_or("")), qs(m.subject.value_or("(без темы)")), QString()});
    mails.front().code = code;
    const NotificationText text = new_mail_text(mails);
    notifier_->notify(text.summary, text.body, qs(fresh.front().id));
}

void MailWindow::_open_from_notification(const std::string& msg_id) {
    showNormal();
    raise();
    activateWindow();
    for (const MessageSummary& m : messages) {
        if (m.id == msg_id) {
            _select_message(msg_id);
            return;
        }
    }
}

}  // namespace skorvane
