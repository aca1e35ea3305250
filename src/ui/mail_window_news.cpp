// News of the mailbox: the event hub's events, and new mail announced on the
// desktop while the window is in the background.
#include <cstddef>

#include <QApplication>
#include <QTimer>

#include "ui/desktop_notifier.h"
#include "ui/mail_window.h"
#include "ui/std_text.h"
#include "session/worker_thread.h"

namespace skorvane {

namespace {

// A larger body is not read for the notification: reading it takes seconds
// and much memory while the window is in the background, perhaps for mail
// that is never opened. The notification then carries no code, and the
// message is read when it is opened.
constexpr std::size_t kMostPreloadedBody = std::size_t{1} << 20;

}  // namespace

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
    // reading it also makes opening it from the notification instant. A failed
    // load still gives the notification, without the code, and so does a body
    // too large to read now, which is kept nowhere (opening it loads it anew).
    mail->get_message(newest.id, [gui = gui_, worker = _text_worker(), window = this, asked_for = generation,
                                  fresh](Result<Message> loaded) {
        const bool large =
            loaded.ok() && loaded.value().text.size() + loaded.value().html.size() > kMostPreloadedBody;
        if (!loaded.ok() || large) {
            gui->post(0, [window, asked_for, fresh, loaded = std::move(loaded)] {
                if (window->generation != asked_for) return;
                if (!loaded.ok())
                    window->_display_message(asked_for, fresh.front().id, loaded, MessageReading{});
                window->_notify(fresh, QString());
            });
            return;
        }
        // Read on the window's worker, as every loaded message is.
        worker->post([gui, window, asked_for, fresh, loaded = std::move(loaded)] {
            MessageReading reading = read_message(loaded.value());
            gui->post(0, [window, asked_for, fresh, loaded, reading = std::move(reading)] {
                window->_display_message(asked_for, fresh.front().id, loaded, reading);
                if (window->generation != asked_for) return;
                const auto shown = window->shown_messages.find(fresh.front().id);
                window->_notify(fresh,
                                shown != window->shown_messages.end() ? shown->second.code : QString());
            });
        });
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
