// The open mailboxes: creating one, copying the current address, switching
// between them and closing one.
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include "session/gui_queue.h"
#include "session/mailboxes.h"
#include "ui/create_form.h"
#include "ui/code_strip.h"
#include "ui/elided_label.h"
#include "ui/desktop_notifier.h"
#include "ui/failure_line.h"
#include "ui/failure_words.h"
#include "ui/inbox_pane.h"
#include "ui/mail_window.h"
#include "ui/mailbox_bar.h"
#include "ui/message_boxes.h"
#include "ui/outside_text.h"
#include "ui/status_line.h"
#include "ui/std_text.h"
#include "ui/style.h"
#include "ui/top_bar.h"

namespace skorvane {

namespace {

// Opens, shows, switches and closes mailboxes by calling `mailboxes_` and then bringing the
// widgets in line with what it reports. The create button, the form and the fallback offer meet in
// `_create_at`, whose outcome arrives later in `_on_added` or `_on_creation_failed`; until then
// the create button is disabled and `form_creation_` remembers who asked. `_on_added` wires a
// session's signals to the window and `_on_closing` cuts them. `_show_current` repaints the window
// for `current_`, which the other handlers compare with their own session before touching the
// panes.
QString address_of(const MailboxSession& session) {
    return field_text(qs(session.address()));
}

}  // namespace

// Signal handlers run for every open session, so they pass theirs through this and stop on null
// before touching what belongs to the mailbox on screen. A null `session` gives null even when no
// mailbox is current.
MailboxSession* MailWindow::_if_current(MailboxSession* session) const {
    return session != nullptr && session == current_ ? session : nullptr;
}

// The plain button asks nothing: it takes the first provider in the list and leaves name, domain
// and password empty.
void MailWindow::_create_email() {
    _create_at(0, NewAccount{}, false);
}

void MailWindow::_open_create_form() {
    if (!create_form_) {
        create_form_ = new CreateForm(mailboxes_, this);
        connect(
            create_form_, &CreateForm::wanted, this,
            [this](std::size_t provider, const NewAccount& wanted) { _create_at(provider, wanted, true); });
        connect(create_form_, &CreateForm::log_in_asked, this, &MailWindow::_open_login_form);
    }
    create_form_->open_form();
}

void MailWindow::_create_at(std::size_t provider, const NewAccount& wanted, bool from_form) {
    if (mailboxes_->creating()) return;
    // Whatever the answer, the earlier offer is over: nothing switches by itself.
    status_->end_offer(StatusLine::Offer::fallback);
    auto refuse = [&](const QString& text) {
        status_->fail({StatusLine::Of::creation, {}}, text);
        if (from_form && create_form_) create_form_->refused(Failure{}, text);
    };
    if (mailboxes_->full()) {
        refuse(QStringLiteral("Открыто ящиков: %1 — больше нельзя. Закройте ненужный (Ctrl+W)")
                   .arg(static_cast<qulonglong>(mailboxes_->most_open())));
        return;
    }
    if (const auto wait = mailboxes_->creation_wait_left(provider); wait.count() > 0) {
        refuse(QStringLiteral("Сервис просит подождать ") + wait_words(wait) +
               QStringLiteral(" перед новым ящиком"));
        return;
    }
    if (!mailboxes_->create(provider, wanted)) return;
    form_creation_ = from_form;
    // The name and password go along to the other provider, if it comes to
    // that; the domain is that provider's own.
    fallback_wanted_ = NewAccount{wanted.name, std::string{}, wanted.password};
    top_bar_->show_creating();
    status_->progress(QStringLiteral("Создаётся почта..."));
}

namespace {

// The provider did not answer at all, or failed on its side: another one may.
bool provider_down(const Failure& failure) {
    switch (failure.kind) {
        case FailureKind::no_connection:
        case FailureKind::name_not_found:
        case FailureKind::connection_refused:
        case FailureKind::timed_out:
        case FailureKind::interrupted:
            return true;
        default:
            return failure.http_status >= 500;
    }
}

// The connection to the provider could not be made safe: it may be someone
// else's (a forged certificate, a proxy that looks inside). The other
// provider's connection is checked as strictly, so it may still be offered,
// but only after these words.
bool connection_unsafe(const Failure& failure) {
    return failure.kind == FailureKind::certificate_refused || failure.kind == FailureKind::tls_failed;
}

// The status line that offers `there` after a failure at `here`: first what
// happened, then the question.
QString offer_line(const Failure& failure, const QString& here, const QString& there) {
    if (connection_unsafe(failure))
        return error_line(failure, here) + QStringLiteral(". Создать на ") + there + '?';
    // A step of the creation the provider failed on its side is told as that.
    Failure told = failure;
    if (told.http_status >= 500) told.kind = FailureKind::http_status;
    QString words = failure_words_alone(told, here);
    // A sentence begins with a capital, the provider's name as it is written.
    if (!words.startsWith(here)) words[0] = words[0].toUpper();
    return words + QStringLiteral(" — создать на ") + there + '?';
}

}  // namespace

void MailWindow::_on_creation_failed(const Failure& failure, std::size_t provider) {
    // The service may ask for a wait before the next mailbox: "Создать"
    // comes back once it is over.
    top_bar_->show_idle(mailboxes_->creation_wait_left().count() == 0);
    const bool from_form = std::exchange(form_creation_, false) && create_form_ && create_form_->isVisible();
    const auto& providers = mailboxes_->providers();
    const QString here = provider < providers.size() ? field_text(qs(providers[provider].name)) : QString();
    const QString text = creation_failure_words(failure, here);
    if ((provider_down(failure) || connection_unsafe(failure)) && providers.size() > 1) {
        // Offered, never taken by itself: the other provider is another
        // service, and the user decides where the address lives.
        fallback_provider_ = (provider + 1) % providers.size();
        const QString there = field_text(qs(providers[fallback_provider_].name));
        status_->offer_fallback(offer_line(failure, here, there), failure_detail(failure), there);
        if (from_form) create_form_->refused(failure, text);
        return;
    }
    const bool wait = failure.kind == FailureKind::rate_limited;
    const QString words = wait ? text : failure_words_alone(failure, here);
    status_->fail({StatusLine::Of::creation, {}}, wait ? words : error_line(failure, here),
                  failure_detail(failure));
    if (from_form) {
        // The form says it where the name can be changed, and stays.
        create_form_->refused(failure, text);
        return;
    }
    show_error_box(this, QStringLiteral("Ошибка"), QStringLiteral("Не удалось создать почту:\n") + words,
                   failure_detail(failure));
}

void MailWindow::_take_fallback() {
    status_->end_offer(StatusLine::Offer::fallback);
    _create_at(fallback_provider_, fallback_wanted_, false);
}

void MailWindow::_on_added(MailboxSession* session) {
    top_bar_->show_idle(true);
    if (session->ready()) {
        status_->end_offer(StatusLine::Offer::fallback);
        if (std::exchange(form_creation_, false) && create_form_) create_form_->made();
    }
    // What a session says is shown only while it is the current one; its news
    // reach the desktop whichever it is.
    connect(session, &MailboxSession::refresh_started, this,
            [this, session](MailboxSession::Origin origin) { _on_refresh_started(session, origin); });
    connect(session, &MailboxSession::list_changed, this, [this, session] { _on_list_changed(session); });
    connect(session, &MailboxSession::list_failed, this,
            [this, session](const Failure& failure, MailboxSession::Origin origin) {
                _on_list_failed(session, failure, origin);
            });
    connect(session, &MailboxSession::password_refused, this, [this, session](const Failure&) {
        _update_switcher();
        if (!_if_current(session)) return;
        _end_user_refresh();
        status_->fail({StatusLine::Of::login, QString::number(session->serial())},
                      field_text(qs(session->address())) +
                          QStringLiteral(": пароль больше не подходит — ящик недоступен. «Обновить» (F5) "
                                         "попробует войти снова"));
    });
    connect(session, &MailboxSession::read_changed, this, [this, session] {
        _update_switcher();
        if (!_if_current(session)) return;
        inbox_->show_read_marks(*session);
    });
    connect(session, &MailboxSession::mark_failed, this, [this, session](const std::string&, const Failure& failure) {
        if (_if_current(session))
            status_->fail({StatusLine::Of::mark, QString::number(session->serial())},
                          QStringLiteral("Отметка «прочитано» не сохранилась на сервисе: ") +
                              failure_words_alone(failure),
                          failure_detail(failure));
    });
    connect(session, &MailboxSession::message_loading, this,
            [this, session](const std::string& id) { _on_message_loading(session, id); });
    connect(session, &MailboxSession::message_ready, this,
            [this, session](const std::string& id) { _on_message_ready(session, id); });
    connect(session, &MailboxSession::message_failed, this,
            [this, session](const std::string& id, const Failure& failure) {
                _on_message_failed(session, id, failure);
            });
    connect(session, &MailboxSession::new_mail, this,
            [this, session](const std::vector<MessageSummary>& fresh) { _on_new_mail(session, fresh); });
    connect(session, &MailboxSession::mail_settled, this,
            [this, session](const std::vector<std::string>& ids) { _withdraw(session, ids); });
    connect(session, &MailboxSession::job_started, this,
            [this, session](MailboxSession::Job job) { _on_job_started(session, job); });
    connect(session, &MailboxSession::job_finished, this,
            [this, session](const MailboxSession::JobOutcome& outcome) { _on_job_finished(session, outcome); });
    _connect_account(session);
    if (session->ready()) {
        // Shown at once, so that the keyboard can go to "Копировать": the next
        // thing to do with a new address is to copy it.
        mailboxes_->set_current(session);
        mailbox_bar_->focus_copy();
        status_->succeeded({StatusLine::Of::creation, {}},
                           QStringLiteral("Почта ") + address_of(*session) +
                               (_joined(session) ? QStringLiteral(" открыта")
                                : returning_     ? QStringLiteral(" снова открыта")
                                                 : QStringLiteral(" создана")));
    } else {
        _update_switcher();
        status_->progress(QStringLiteral("Сохранённый ящик ") + address_of(*session) +
                          QStringLiteral(" открывается..."));
    }
}

void MailWindow::_on_closing(MailboxSession* session) {
    if (notified_session_ == session) _withdraw(session, notified_ids_);
    session->disconnect(this);
    mailbox_bar_->code_strip()->let_go(QString::number(session->serial()));
    const QString address = address_of(*session);
    // The switcher is rebuilt once the mailbox is out of the list.
    gui_->post(0, [this] { _update_switcher(); });
    status_->note(QStringLiteral("Ящик ") + address + QStringLiteral(" закрыт, на сервисе он остаётся"),
                  StatusLine::Hold::stays);
}

void MailWindow::_show_current(MailboxSession* session) {
    // A label typed for the mailbox shown until now is its own.
    mailbox_bar_->show_current(session);
    // What the mailbox left showed is not read by staying a while elsewhere.
    glance_timer_->stop();
    glancing_ = false;
    current_ = session;
    inbox_->forget_refreshing();
    _update_switcher();
    if (session == nullptr) {
        _show_keeping();
        inbox_->show_no_mailbox();
        _empty_reading_pane(QStringLiteral("Выберите письмо"));
        inbox_->show_job_buttons(MailboxSession::Job::none);
        return;
    }
    _show_keeping();
    inbox_->show_list(*session);
    inbox_->show_job_buttons(session->job());
    const std::string selected = session->selected();
    if (!selected.empty() && session->read_message(selected)) {
        _show_message(*session->read_message(selected));
        if (!session->is_read(selected)) {
            glancing_ = true;
            if (isActiveWindow()) glance_timer_->start();
        }
    } else {
        _empty_reading_pane(QStringLiteral("Выберите письмо"));
        if (!selected.empty()) _select_message(selected, false, true);
    }
    if (session->messages().empty() == false && session->selected().empty())
        _select_message(session->messages().front().id, false, true);
}

void MailWindow::_update_switcher() {
    const auto& providers = mailboxes_->providers();
    const std::size_t unread_total = mailbox_bar_->show_mailboxes(
        mailboxes_->all(), current_,
        providers.empty() ? std::nullopt : std::optional<std::string>(providers.front().name));
    setWindowTitle(unread_total > 0 ? QStringLiteral("Skorvane (%1)").arg(static_cast<qulonglong>(unread_total))
                                    : QStringLiteral("Skorvane"));
}

void MailWindow::_switch_to(int index) {
    const auto& all = mailboxes_->all();
    // A combo box reports -1 when nothing is selected, and that must not become an index after the
    // cast to `std::size_t`.
    if (index < 0 || index >= static_cast<int>(all.size())) return;
    mailboxes_->set_current(all[static_cast<std::size_t>(index)]);
}

void MailWindow::_switch_by(int step) {
    const int count = static_cast<int>(mailboxes_->all().size());
    if (count < 2) return;
    const int at = mailboxes_->index_of(current_);
    // In C++ the remainder of a negative number is negative, hence the added `count` and second
    // `%`. With three mailboxes, stepping -1 from 0 gives -1, then 2, the last one; stepping +1
    // from 2 gives 0.
    _switch_to(((at + step) % count + count) % count);
}

void MailWindow::_close_mailbox() {
    if (!current_) return;
    // A kept one comes back at the next start; one that is not can be taken
    // back for a while, and is gone for the program after that.
    if (current_->kept()) {
        mailboxes_->close(current_);
        return;
    }
    const QString address = address_of(*current_);
    mailboxes_->close(current_, settings_.return_grace);
    status_->offer_return(QStringLiteral("Ящик ") + address +
                          QStringLiteral(" закрыт — «Вернуть» (Ctrl+Z) откроет его снова"));
}

void MailWindow::_take_back() {
    if (QWidget* focused = QApplication::focusWidget();
        focused && (focused->inherits("QLineEdit") || focused->inherits("QAbstractSpinBox")))
        return;
    returning_ = true;
    MailboxSession* session = mailboxes_->take_back();
    returning_ = false;
    status_->end_offer(StatusLine::Offer::return_mailbox);
    if (session == nullptr && mailboxes_->full())
        status_->fail({StatusLine::Of::action, {}},
                      QStringLiteral("Открыто ящиков: %1 — больше нельзя")
                          .arg(static_cast<qulonglong>(mailboxes_->most_open())));
}

void MailWindow::_copy_email() {
    if (!current_ || current_->address().empty()) return;
    QGuiApplication::clipboard()->setText(qs(current_->address()));
    status_->confirm(QStringLiteral("✅ Адрес скопирован"));
    mailbox_bar_->show_address_copied(true);
    gui_->post(2000, [this] { mailbox_bar_->show_address_copied(false); });
}

}  // namespace skorvane
