// A session's account beyond its creation: logging in to a kept mailbox again,
// keeping it, how full it is, and ending it on the service.
#include <algorithm>
#include <utility>

#include "mailbox/event_stream.h"
#include "session/mailbox_session.h"
#include "session/session_completion.h"

namespace skorvane {

namespace {

// A failure that may pass by itself: the login is tried again.
bool passing(const Failure& failure) {
    switch (failure.kind) {
        case FailureKind::no_connection:
        case FailureKind::name_not_found:
        case FailureKind::connection_refused:
        case FailureKind::timed_out:
        case FailureKind::interrupted:
        case FailureKind::rate_limited:
        // A certificate refused on one network (a captive portal, a proxy
        // that looks inside) may pass on the next: every try checks it anew.
        case FailureKind::certificate_refused:
        case FailureKind::tls_failed:
            return true;
        case FailureKind::http_status:
            return failure.http_status >= 500;
        default:
            return false;
    }
}

// The service does not know the account (any more), or not with this password:
// trying again cannot help.
bool unknown_account(const Failure& failure) {
    return failure.kind == FailureKind::unauthorized ||
           (failure.kind == FailureKind::http_status && failure.http_status == 404);
}

}  // namespace

void MailboxSession::log_in(KeptAccount account, Origin origin) {
    if (access_ != Access::none || shut_down_) return;
    address_ = std::move(account.address);
    password_ = std::move(account.password);
    account_id_ = std::move(account.account_id);
    label_ = std::move(account.label);
    created_ = account.created;
    kept_ = true;
    opened_by_user_ = origin == Origin::user;
    _make_login_timer();
    _try_login();
}

void MailboxSession::_make_login_timer() {
    if (login_timer_) return;
    login_timer_ = new QTimer(this);
    login_timer_->setSingleShot(true);
    connect(login_timer_, &QTimer::timeout, this, [this] { _try_login(); });
}

void MailboxSession::log_in_again() {
    if (shut_down_ ||
        (access_ != Access::waiting && access_ != Access::refused && access_ != Access::password_refused))
        return;
    login_timer_->stop();
    opened_by_user_ = true;
    _try_login();
}

void MailboxSession::_note_failure(const Failure& failure) {
    if (shut_down_ || access_ != Access::open || failure.kind != FailureKind::unauthorized) return;
    // A 401 alone may be the service's passing mood; the client knows whether
    // the password itself was refused.
    if (client_->password_refused()) _refuse_password(failure);
}

void MailboxSession::_refuse_password(const Failure& failure) {
    access_ = Access::password_refused;
    password_refused_ = true;
    // The next login, when the user asks for one, is with what the client had.
    if (password_.empty()) password_ = client_->password().value_or(std::string{});
    if (account_id_.empty()) account_id_ = client_->account_id().value_or(std::string{});
    _make_login_timer();
    login_timer_->stop();
    refresh_timer_->stop();
    news_timer_->stop();
    client_->stop_watching();
    emit password_refused(failure);
}

void MailboxSession::_try_login() {
    if (shut_down_) return;
    access_ = Access::logging_in;
    account_request_ = client_->log_in(
        address_, password_, account_id_,
        _here<Account>([this](Result<Account> done) { _after_login(std::move(done)); }),
        opened_by_user_ ? MailboxClient::Priority::user : MailboxClient::Priority::background);
}

void MailboxSession::_after_login(Result<Account> done) {
    if (done.ok()) {
        login_failures_ = 0;
        password_refused_ = false;
        access_ = Access::open;
        emit logged_in();
        _open();
        return;
    }
    const Failure& failure = done.failure();
    // Asked again, the password is still refused: the mailbox stays as it was.
    if (password_refused_ && failure.kind == FailureKind::unauthorized) return _refuse_password(failure);
    if (unknown_account(failure)) {
        _become_gone();
        return;
    }
    if (!passing(failure)) {
        access_ = Access::refused;
        emit login_failed(failure, std::chrono::milliseconds(0));
        return;
    }
    // The client's own rhythm of tries, or the service's wait when it is longer.
    std::chrono::milliseconds pause = reconnect_pause(login_failures_);
    if (login_failures_ < 64) ++login_failures_;
    pause = std::max<std::chrono::milliseconds>(pause, failure.retry_after);
    access_ = Access::waiting;
    login_timer_->start(static_cast<int>(pause.count()));
    emit login_failed(failure, pause);
}

void MailboxSession::_become_gone() {
    // Login and usage reads can both find the account missing; gone() is still told once.
    if (access_ == Access::gone) return;
    access_ = Access::gone;
    refresh_timer_->stop();
    news_timer_->stop();
    client_->stop_watching();
    emit gone();
}

void MailboxSession::set_kept(bool kept) {
    if (kept_ == kept) return;
    kept_ = kept;
    emit keeping_changed();
}

void MailboxSession::set_label(const std::string& label) {
    if (label_ == label) return;
    label_ = label;
    // The label of a mailbox that is not kept changes silently; set_kept() signals later, and
    // kept_account() then carries the label.
    if (kept_) emit keeping_changed();
}

MailboxSession::KeptAccount MailboxSession::kept_account() const {
    KeptAccount account;
    account.address = address_;
    // log_in() fills these fields from the kept account; where one is empty, the client's own
    // value is used, or "" when it has none.
    account.password = password_.empty() ? client_->password().value_or(std::string{}) : password_;
    account.account_id = account_id_.empty() ? client_->account_id().value_or(std::string{}) : account_id_;
    account.label = label_;
    account.created = created_;
    account.provider = provider_;
    return account;
}

void MailboxSession::_read_usage() {
    if (shut_down_ || suspended_ || !ready()) return;
    if (usage_in_flight_) {
        usage_again_ = true;
        return;
    }
    usage_in_flight_ = true;
    usage_request_ = client_->get_me(_here<Usage>([this](Result<Usage> read) {
        usage_in_flight_ = false;
        if (read.ok()) {
            usage_ = read.value();
            emit usage_changed();
        } else if (read.failure().kind == FailureKind::http_status && read.failure().http_status == 404) {
            _become_gone();
            return;
        }
        if (std::exchange(usage_again_, false)) _read_usage();
    }));
}

void MailboxSession::delete_account() {
    if (shut_down_ || deleting_ || !ready()) return;
    deleting_ = true;
    deletion_request_ = client_->delete_account(_here<Done>([this](Result<Done> deleted) {
        deleting_ = false;
        if (!deleted.ok()) {
            emit delete_failed(deleted.failure());
            return;
        }
        access_ = Access::gone;
        refresh_timer_->stop();
        news_timer_->stop();
        client_->stop_watching();
        emit account_deleted();
    }));
}

}  // namespace skorvane
