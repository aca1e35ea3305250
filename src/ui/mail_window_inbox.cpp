// The inbox list of the current mailbox: its cards, its heading, refreshes
// and the pages further down, and choosing a message.
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "session/gui_queue.h"
#include "ui/elided_label.h"
#include "ui/desktop_notifier.h"
#include "ui/failure_line.h"
#include "ui/failure_words.h"
#include "ui/inbox_model.h"
#include "ui/inbox_view.h"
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

void MailWindow::_show_inbox_heading() {
    if (!current_) {
        inbox_label_->setText(QStringLiteral("Входящие (0)"));
        return;
    }
    const auto unread = static_cast<long long>(current_->unread_count());
    inbox_label_->setText(QStringLiteral("Входящие (%1) • %2 %3")
                              .arg(static_cast<qulonglong>(current_->total()))
                              .arg(unread)
                              .arg(russian_plural(unread, QStringLiteral("новое"), QStringLiteral("новых"),
                                                  QStringLiteral("новых"))));
}

void MailWindow::_show_empty_list(const QString& words) {
    messages_list_->show_empty_label(words);
    messages_list_->setAccessibleDescription(words);
}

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
    user_refresh_ = true;
    status_->progress(QStringLiteral("Обновление..."));
    refresh_btn_->setEnabled(false);
    style::show_button_state(refresh_btn_, QStringLiteral("⏳"), QStringLiteral("Идёт обновление входящих"));
}

void MailWindow::_end_user_refresh() {
    if (!user_refresh_) return;
    user_refresh_ = false;
    refresh_btn_->setEnabled(current_ && current_->job() != MailboxSession::Job::delete_all);
    style::show_button_state(refresh_btn_, QStringLiteral("Обновить"), QString());
}

void MailWindow::_on_list_changed(MailboxSession* session) {
    _update_switcher();
    if (!_if_current(session)) return;
    const bool asked = user_refresh_;
    _end_user_refresh();
    _show_list(*session);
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

void MailWindow::_show_list(MailboxSession& session) {
    MailboxSession* shown = &session;
    // The whole list is built anew in one reset of the model; the reader's
    // place in it is kept as far as the new list reaches.
    messages_list_->keep_place_across([this, shown] {
        inbox_model_->reset(shown->messages(), [shown = QPointer<MailboxSession>(shown)](const std::string& id) {
            return shown && shown->is_read(id);
        });
    });
    _show_empty_list(session.messages().empty() ? QStringLiteral("📭 Нет писем") : QString());
    messages_list_->show_selection(inbox_model_->row_of(session.selected()));
    _show_inbox_heading();
    // A list that does not fill the view has nothing to scroll: the next page
    // is read at once.
    gui_->post(0, [this] { _load_more_when_near_the_end(); });
}

void MailWindow::_load_more_when_near_the_end() {
    if (!current_ || !current_->has_more() || current_->refreshing()) return;
    const QScrollBar* bar = messages_list_->verticalScrollBar();
    // Within about two cards of the end.
    if (bar->maximum() - bar->value() <= 2 * 64) current_->load_more();
}

void MailWindow::_select_message(const std::string& msg_id, bool by_user, bool by_switch) {
    if (!current_) return;
    MailboxSession& session = *current_;
    const int row = inbox_model_->row_of(msg_id);
    // A glance reads nothing: what a switch shows is read after a while in front.
    const bool seen = by_user || (!by_switch && isActiveWindow());
    glance_timer_->stop();
    glancing_ = by_switch;
    if (by_switch && isActiveWindow()) glance_timer_->start();
    if (by_user) status_->user_acted();
    messages_list_->show_selection(row);
    // A message is read once it is shown: one passed on the way to another
    // stays unread (the session marks the one it shows).
    if (row >= 0 && seen && session.read_message(msg_id)) inbox_model_->show_as_read(row);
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
    const int row = inbox_model_->row_of(current_->selected());
    if (row >= 0) inbox_model_->show_as_read(row);
    current_->mark_read(current_->selected());
}

}  // namespace skorvane
