#include "session/mailboxes.h"

#include <algorithm>

#include <QTimer>

#include "mailbox/service_connection.h"

#include "session/message_cache.h"
#include "session/worker_thread.h"

namespace skorvane {

namespace {

ServiceConnection::Options connection_options(const MailboxClient::Settings& client) {
    ServiceConnection::Options options;
    options.ca_file = client.ca_file;
    options.connect_timeout = client.connect_timeout;
    options.total_timeout = client.total_timeout;
    options.max_body = client.max_body;
    options.requests_per_span = client.requests_per_second;
    return options;
}

}  // namespace

Mailboxes::Mailboxes(Settings settings, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      connection_(std::make_shared<ServiceConnection>(connection_options(settings_.client))),
      cache_(std::make_shared<MessageCache>(settings_.cache_bytes)) {
    // The network module is loaded, off the GUI thread, once the event loop
    // runs (the window is on screen by then): the first "Создать" finds it
    // ready and the start-up never waits for it.
    QTimer::singleShot(0, this, [connection = connection_] { connection->prepare(); });
}

Mailboxes::~Mailboxes() {
    shut_down();
    // The sessions are children, destroyed after this; the readers' last
    // results find their queues closed.
}

std::unique_ptr<MailboxSession> Mailboxes::_make() {
    if (!reader_) reader_ = std::make_shared<WorkerThread>(settings_.readers);
    return std::make_unique<MailboxSession>(
        ++serial_, std::make_unique<MailboxClient>(settings_.client, connection_), cache_, reader_,
        settings_.session);
}

std::chrono::seconds Mailboxes::creation_wait_left() const {
    return connection_->creation_wait_left();
}

bool Mailboxes::create() {
    if (pending_ || full() || creation_wait_left().count() > 0) return false;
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
        if (creation_wait_left().count() > 0) _tell_when_creation_possible();
        emit creation_failed(failure);
    });
    pending_->create();
    return true;
}

void Mailboxes::_tell_when_creation_possible() {
    // The wait is told in whole seconds, rounded up: looked at again until it
    // is over.
    const auto left = creation_wait_left();
    if (left.count() == 0) {
        emit creation_possible();
        return;
    }
    QTimer::singleShot(std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(250)), this,
                       [this] { _tell_when_creation_possible(); });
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
    connection_->shutdown();
    // A reading still running owns what it reads and finds its queue closed.
    if (reader_) reader_->abandon();
}

}  // namespace skorvane
