// Kept mailboxes: "Сохранить" and the label, the kept ones back after a start,
// how full a mailbox is, "Забыть" and "Удалить ящик".
#include <QShowEvent>

#include "session/gui_queue.h"
#include "session/kept_mailboxes.h"
#include "session/mailboxes.h"
#include "ui/failure_words.h"
#include "ui/inbox_pane.h"
#include "ui/mail_window.h"
#include "ui/mailbox_bar.h"
#include "ui/message_boxes.h"
#include "ui/outside_text.h"
#include "ui/status_line.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

namespace {

// Why a kept mailbox is not open, or a change of it was not written.
QString problem_words(KeptMailboxes::Problem problem, const std::string& provider = {}) {
    // No default branch: `failed` breaks out to the general sentence after the switch, as would a
    // value outside the enum. `provider` is read only for `unknown_provider`, so the other callers
    // can leave it empty.
    switch (problem) {
        case KeptMailboxes::Problem::locked:
            return QStringLiteral("хранилище заперто");
        case KeptMailboxes::Problem::failed:
            break;
        case KeptMailboxes::Problem::damaged:
            return QStringLiteral("запись в хранилище повреждена");
        case KeptMailboxes::Problem::missing:
            return QStringLiteral("записи нет в хранилище");
        case KeptMailboxes::Problem::unknown_provider:
            return QStringLiteral("ящик сервиса «") + field_text(qs(provider)) +
                   QStringLiteral("», которого программа не знает");
        case KeptMailboxes::Problem::too_many:
            return QStringLiteral("открыто столько ящиков, сколько можно");
    }
    return QStringLiteral("хранилище паролей ответило ошибкой");
}

}  // namespace

// Run once, from showEvent(), before the store is first asked. A second run would double each
// connection, and each result would then be reported twice.
void MailWindow::_connect_keeping() {
    connect(kept_, &KeptMailboxes::store_changed, this, &MailWindow::_show_unopened);
    connect(kept_, &KeptMailboxes::unopened_changed, this, &MailWindow::_show_unopened);
    connect(kept_, &KeptMailboxes::keep_done, this, [this](MailboxSession* session, bool kept) {
        // The answer may come after the user has switched to another mailbox. The row is redrawn
        // only when it shows this one; the status line reports the result either way.
        if (_if_current(session)) _show_keeping();
        status_->succeeded({StatusLine::Of::store, {}},
                           kept ? QStringLiteral("Ящик сохранён в хранилище паролей")
                                : QStringLiteral("Ящик больше не сохраняется и забудется при выходе"));
    });
    connect(kept_, &KeptMailboxes::keep_failed, this,
            [this](MailboxSession* session, bool kept, KeptMailboxes::Problem problem) {
                // The click has already flipped the checkbox. Redrawing sets it back from
                // session->kept(), which is what the store really holds.
                if (_if_current(session)) _show_keeping();
                // `kept` is the state that was asked for, not the one reached: true means the
                // saving failed, false means the removal failed and the mailbox is still kept.
                status_->fail({StatusLine::Of::store, {}},
                              (kept ? QStringLiteral("Ящик не сохранён: ")
                                    : QStringLiteral("Ящик остаётся сохранённым: ")) +
                                  problem_words(problem));
            });
}

// A store that is locked, damaged or failing gives one line for the whole store in place of a line
// for each mailbox. In the other states the mailboxes that did not open are listed one by one: the
// reason, a dash, the address. Without `kept_` the list stays empty.
void MailWindow::_show_unopened() {
    QStringList lines;
    const KeptMailboxes::Store store = kept_ != nullptr ? kept_->store() : KeptMailboxes::Store::unknown;
    if (store == KeptMailboxes::Store::locked) {
        lines << QStringLiteral("Не удалось открыть: ") + problem_words(KeptMailboxes::Problem::locked);
    } else if (store == KeptMailboxes::Store::damaged) {
        lines << QStringLiteral("Не удалось открыть: ") + problem_words(KeptMailboxes::Problem::damaged);
    } else if (store == KeptMailboxes::Store::failed) {
        lines << QStringLiteral("Не удалось открыть: ") + problem_words(KeptMailboxes::Problem::failed);
    } else if (kept_ != nullptr) {
        for (const KeptMailboxes::Unopened& left : kept_->unopened())
            lines << QStringLiteral("Не удалось открыть: ") + problem_words(left.problem, left.provider) +
                         QStringLiteral(" — ") + field_text(qs(left.address));
    }
    // Called with an empty list too: that hides the row once nothing is left to report, and it
    // turns «Повторить» on again after show_retrying().
    mailbox_bar_->show_unopened(lines);
}

void MailWindow::_retry_kept() {
    if (kept_ == nullptr) return;
    // The button goes off before retry(). Were it the other way round, an answer given from within
    // retry() would enable the button and this call would then leave it disabled.
    mailbox_bar_->show_retrying();
    kept_->retry();
}

// Qt sends this event each time the window is shown, also after it was hidden, so
// `restore_started_` lets the opening of the kept mailboxes begin only once.
void MailWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The kept mailboxes open once the window is on screen: the start-up waits
    // for no secret store and no login.
    if (restore_started_ || kept_ == nullptr) return;
    restore_started_ = true;
    // The signals are connected before start() is scheduled, so that its first answers already
    // find their handlers.
    _connect_keeping();
    _when_on_screen([this] { kept_->start(); });
}

// Ties one session to the window, so it is to be called once for each session. With `this` as the
// context the connections end with the window, and the captured `session` is the sender itself,
// alive while it emits. The switcher is updated for whichever mailbox changed, since its list
// names all of them; the title, the row and most status texts only for the current one.
void MailWindow::_connect_account(MailboxSession* session) {
    connect(session, &MailboxSession::logged_in, this, [this, session] {
        _update_switcher();
        if (_if_current(session)) {
            _show_current(session);
            status_->succeeded({StatusLine::Of::login, QString::number(session->serial())},
                               QStringLiteral("Сохранённый ящик ") + field_text(qs(session->address())) +
                                   QStringLiteral(" открыт"));
        }
    });
    connect(session, &MailboxSession::login_failed, this,
            [this, session](const Failure& failure, std::chrono::milliseconds retry_in) {
                _update_switcher();
                if (!_if_current(session)) return;
                mailbox_bar_->show_title(*session);
                QString text = QStringLiteral("Вход в ящик не удался: ") + failure_words(failure);
                // A zero delay means no further attempt is announced. The seconds are rounded up:
                // 1500 ms gives (1500 + 999) / 1000 = 2, and 1 ms gives 1, so a short wait is not
                // shown as 0.
                if (retry_in.count() > 0)
                    text += QStringLiteral(" — новая попытка через %1 с")
                                .arg(static_cast<qlonglong>((retry_in.count() + 999) / 1000));
                status_->fail({StatusLine::Of::login, QString::number(session->serial())}, text);
            });
    connect(session, &MailboxSession::gone, this, [this, session] {
        _update_switcher();
        if (!_if_current(session)) return;
        mailbox_bar_->show_title(*session);
        // A gone mailbox can no longer be kept, but it can be forgotten even if it never was kept:
        // the redraw disables the checkbox and brings out «Забыть».
        _show_keeping();
        status_->fail({StatusLine::Of::mailbox, QString::number(session->serial())},
                      gone_words + QStringLiteral(": адрес больше не работает. «Забыть» уберёт его"));
    });
    // The title carries the label, so it is redrawn together with the row, and so is the list of
    // the switcher.
    connect(session, &MailboxSession::keeping_changed, this, [this, session] {
        _update_switcher();
        if (_if_current(session)) {
            mailbox_bar_->show_title(*session);
            _show_keeping();
        }
    });
    // The fullness is shown only in the row of the current mailbox; neither the title nor the
    // switcher depends on it.
    connect(session, &MailboxSession::usage_changed, this, [this, session] {
        if (_if_current(session)) _show_keeping();
    });
    connect(session, &MailboxSession::account_deleted, this, [this, session] {
        // Read before the session is let go, because the note below still needs the address
        // afterwards.
        const QString address = field_text(qs(session->address()));
        // Gone on the service: out of the window even when the store refuses.
        if (kept_)
            kept_->forget(session, {}, true);
        else
            mailboxes_->close(session);
        status_->note(QStringLiteral("Ящик ") + address + QStringLiteral(" удалён на сервисе"));
    });
    connect(session, &MailboxSession::delete_failed, this, [this, session](const Failure& failure) {
        // Deleting had disabled «Удалить ящик»; the redraw enables it again if the session is
        // still ready.
        if (_if_current(session)) _show_keeping();
        status_->fail({StatusLine::Of::mailbox, QString::number(session->serial())},
                      QStringLiteral("Ящик не удалён: ") + failure_words(failure));
    });
}

// Brings the whole row in line with the current mailbox and the store. Without `kept_` the store
// goes in as none, which the bar explains as keeping switched off, and busy() is not called
// through a null pointer.
void MailWindow::_show_keeping() {
    MailboxSession* session = current_;
    mailbox_bar_->show_keeping(session, kept_ != nullptr ? std::optional(kept_->store()) : std::nullopt,
                               kept_ != nullptr && kept_->busy(session));
}

void MailWindow::_toggle_keep(bool kept) {
    if (!current_ || kept_ == nullptr) return;
    kept_->keep(current_, kept);
    // Shows what the store holds now, not what was clicked: the checkbox goes back to its old
    // state and stays disabled until keep_done or keep_failed redraws the row.
    _show_keeping();
    // If keep() has already finished, its result is on the status line, and a progress text would
    // cover it.
    if (kept_->busy(current_))
        status_->progress(kept ? QStringLiteral("Ящик сохраняется в хранилище паролей...")
                               : QStringLiteral("Ящик убирается из хранилища паролей..."));
}

// `session` is the mailbox the edit was begun for, which need not be the current one. A label for
// a mailbox that is not kept is dropped.
void MailWindow::_edit_label(MailboxSession* session, const QString& label) {
    if (session == nullptr || !session->kept()) return;
    session->set_label(label.toStdString());
}

void MailWindow::_forget_mailbox() {
    if (!current_) return;
    const QString address = field_text(qs(current_->address()));
    // The mailbox may be closed or another one chosen while the question is open, so it is held by
    // a pointer that turns null with it.
    QPointer<MailboxSession> asked = current_;
    const bool sure = ask_yes_no(
        this, QStringLiteral("Забыть ящик"),
        QStringLiteral("Забыть ящик ") + address +
            QStringLiteral("? Он останется на сервисе, но программа больше не откроет его сама; "
                           "войти в него снова можно только с его паролем."));
    // The keyboard stays on something harmless, never on «Удалить ящик».
    inbox_->focus_list();
    // A yes counts only for the mailbox that was named in the question: it must still exist and
    // still be the current one.
    if (!sure || !asked || asked != current_) return;
    const QString forgotten =
        QStringLiteral("Ящик ") + address + QStringLiteral(" забыт, на сервисе он остаётся");
    // With keeping off there is no store to wait for, so the mailbox is closed and reported at
    // once.
    if (kept_ == nullptr) {
        mailboxes_->close(current_);
        status_->note(forgotten);
        return;
    }
    // Closed once the store has let go of it; keep_failed() says otherwise.
    kept_->forget(current_, [this, forgotten](bool closed) {
        if (closed) status_->note(forgotten);
    });
    // forget() may have closed the mailbox already, hence the new test of `current_`. While the
    // store is still at work, the redraw disables the checkbox and «Забыть».
    if (current_ && kept_->busy(current_)) _show_keeping();
}

// Needs a session that is ready(), the same condition under which the bar enables the button. The
// outcome comes later through account_deleted or delete_failed, connected in _connect_account().
void MailWindow::_delete_mailbox() {
    if (!current_ || !current_->ready()) return;
    const QString question = QStringLiteral("Удалить ящик ") + field_text(qs(current_->address())) +
                             QStringLiteral(" на сервисе? Письма пропадут.");
    QPointer<MailboxSession> asked = current_;
    if (!ask_yes_no(this, QStringLiteral("Удалить ящик"), question) || !asked) return;
    // Disabled before the request goes out, so that a failure reported at once can still enable
    // the button again.
    mailbox_bar_->show_deleting();
    status_->progress(QStringLiteral("Удаление ящика на сервисе..."));
    asked->delete_account();
}

}  // namespace skorvane
