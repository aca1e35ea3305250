#include "session/mailboxes.h"

#include <algorithm>

#include "session/message_cache.h"
#include "session/worker_thread.h"

namespace skorvane {

Mailboxes::Mailboxes(Settings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), cache_(std::make_shared<MessageCache>(settings_.cache_bytes)) {}

Mailboxes::~Mailboxes() {
    shut_down();
    // The sessions are children, destroyed after this; the readers' last
    // results find their queues closed.
    if (reader_) reader_->stop();
}

std::unique_ptr<MailboxSession> Mailboxes::_make() {
    if (!reader_) reader_ = std::make_shared<WorkerThread>(settings_.readers);
    return std::make_unique<MailboxSession>(++serial_, std::make_unique<MailboxClient>(settings_.client), cache_,
                                            reader_, settings_.session);
}

bool Mailboxes::create() {
    if (pending_ || full()) return false;
    std::unique_ptr<MailboxSession> made = _make();
    pending_ = made.release();
    pending_->setParent(this);
    connect(pending_, &MailboxSession::created, this, [this, session = pending_] {
        if (pending_ != session) return;
        pending_ = nullptr;
        open_.push_back(session);
        emit added(session);
        set_current(session);
    });
    connect(pending_, &MailboxSession::creation_failed, this, [this, session = pending_](const Failure& failure) {
        if (pending_ != session) return;
        pending_ = nullptr;
        session->shut_down();
        // Never from within the session's own signal.
        session->deleteLater();
        emit creation_failed(failure);
    });
    pending_->create();
    return true;
}

MailboxSession* Mailboxes::restore(MailboxSession::KeptAccount account) {
    if (full()) return nullptr;
    MailboxSession* session = _make().release();
    session->setParent(this);
    open_.push_back(session);
    emit added(session);
    session->log_in(std::move(account));
    return session;
}

int Mailboxes::index_of(const MailboxSession* session) const {
    const auto at = std::find(open_.begin(), open_.end(), session);
    return at == open_.end() ? -1 : static_cast<int>(at - open_.begin());
}

void Mailboxes::set_current(MailboxSession* session) {
    if (session != nullptr && index_of(session) < 0) return;
    if (current_ == session) return;
    current_ = session;
    emit current_changed(session);
}

void Mailboxes::close(MailboxSession* session) {
    const int at = index_of(session);
    if (at < 0) return;
    emit closing(session);
    open_.erase(open_.begin() + at);
    if (current_ == session) {
        MailboxSession* next = open_.empty() ? nullptr : open_[std::min<std::size_t>(at, open_.size() - 1)];
        current_ = nullptr;
        set_current(next);
        if (next == nullptr) emit current_changed(nullptr);
    }
    session->shut_down();
    cache_->remove_all(session->serial());
    session->deleteLater();
}

void Mailboxes::shut_down() {
    if (pending_) pending_->shut_down();
    for (MailboxSession* session : open_) session->shut_down();
}

}  // namespace skorvane
