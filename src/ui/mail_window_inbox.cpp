// The inbox of the current mailbox: refreshes, the pages further down and
// choosing a message; the inbox pane shows what they bring.
#include <QLabel>
#include <QTimer>

#include "ui/elided_label.h"
#include "ui/failure_line.h"
#include "ui/failure_words.h"
#include "ui/inbox_pane.h"
#include "ui/mail_window.h"
#include "ui/status_line.h"
#include "ui/outside_text.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

namespace {

QString loaded_words(const MailboxSession& session) {
    if (session.messages().empty()) return QStringLiteral("Входящие пусты");
    return QStringLiteral("Загружено писем: %1").arg(static_cast<qulonglong>(session.messages().size()));
}

}  // namespace

void MailWindow::_refresh_inbox() {
    if (!current_) {
        status_->fail({StatusLine::Of::action, {}}, QStringLiteral("Сначала создайте почту"));
        return;
    }
    current_->refresh(MailboxSession::Origin::user);
    // The service asked to wait: nothing is sent until then, and the line
    // says so instead of an update that is not happening.
    if (const auto wait = current_->list_wait_left(); wait.count() > 0)
        status_->wait(QStringLiteral("Сервис просит подождать — следующая попытка через ") + wait_words(wait),
                      wait);
}

void MailWindow::_on_refresh_started(MailboxSession* session, MailboxSession::Origin origin) {
    // A refresh of its own accord (the timer, live news) says nothing and
    // leaves "Обновить" as it is.
    if (!_if_current(session) || origin != MailboxSession::Origin::user) return;
    status_->progress(QStringLiteral("Обновление..."));
    inbox_->show_refreshing();
}

bool MailWindow::_end_user_refresh() {
    // Without a mailbox there is none: switching forgets it.
    return inbox_->end_refreshing(current_ ? current_->job() : MailboxSession::Job::none);
}

void MailWindow::_on_list_changed(MailboxSession* session) {
    _update_switcher();
    if (!_if_current(session)) return;
    const bool asked = _end_user_refresh();
    inbox_->show_list(*session);
    // The user's own refresh says what it found; a later success of any kind
    // replaces a failure.
    status_->succeeded({StatusLine::Of::list, QString::number(session->serial())}, loaded_words(*session),
                       asked ? StatusLine::Say::always : StatusLine::Say::if_it_ended);
    const std::string selected = session->selected();
    if (session->messages().empty()) {
        if (!selected.empty()) session->select({});
        _empty_reading_pane(QStringLiteral("Нет писем"));
    } else if (selected.empty() || session->summary(selected) == nullptr) {
        // The newest message opens by itself; the reader keeps their place
        // while their message is listed.
        _select_message(session->messages().front().id, false);
    }
}

void MailWindow::_on_list_failed(MailboxSession* session, const Failure& failure, MailboxSession::Origin) {
    if (!_if_current(session)) return;
    _end_user_refresh();
    // The list stays as it was: a failure is no empty inbox.
    status_->fail({StatusLine::Of::list, QString::number(session->serial())}, error_line(failure),
                  failure_detail(failure));
}

void MailWindow::_load_more_when_near_the_end() {
    if (!current_ || !current_->has_more() || current_->refreshing()) return;
    current_->load_more();
}

void MailWindow::_select_message(const std::string& msg_id, bool by_user, bool by_switch) {
    if (!current_) return;
    MailboxSession& session = *current_;
    // A glance reads nothing: what a switch shows is read after a while in front.
    const bool seen = by_user || (!by_switch && isActiveWindow());
    glance_timer_->stop();
    glancing_ = by_switch;
    if (by_switch && isActiveWindow()) glance_timer_->start();
    if (by_user) status_->user_acted();
    inbox_->select(msg_id);
    // A message is read once it is shown: one passed on the way to another
    // stays unread (the session marks the one it shows).
    if (seen && session.read_message(msg_id)) inbox_->show_as_read(msg_id);
    if (msg_id == session.selected() && session.read_message(msg_id)) {
        // The message on screen: nothing to load, nothing to show anew.
        if (seen) session.mark_read(msg_id);
        return;
    }
    session.select(msg_id, seen);
}

void MailWindow::_read_shown() {
    glance_timer_->stop();
    glancing_ = false;
    if (!current_ || current_->selected().empty() || current_->is_read(current_->selected())) return;
    inbox_->show_as_read(current_->selected());
    current_->mark_read(current_->selected());
}

}  // namespace skorvane
