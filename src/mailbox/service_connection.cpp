/*
 * Opens one HTTP session on demand, shares it among callers and gives each service request the
 * earliest moment it may be sent. start() gets the session from _session(), takes a time from
 * _slot() and passes both on, so the holding back is left to the session and no caller sleeps
 * here. One mutex guards the session pointer, the slots, the waits and the shutdown flag; it is
 * released before calls into the session. Shutdown is final: the flag is never cleared.
 */
#include "mailbox/service_connection.h"

#include <algorithm>
#include <utility>

namespace skorvane {

ServiceConnection::ServiceConnection() : ServiceConnection(Options{}) {}

ServiceConnection::ServiceConnection(Options options) : options_(std::move(options)) {}

ServiceConnection::~ServiceConnection() {
    shutdown();
}

void ServiceConnection::prepare() {
    std::lock_guard lock(mutex_);
    // A loader that has finished stays joinable until shutdown, so at most one is ever started.
    if (shut_down_ || session_ || opening_ || loader_.joinable()) return;
    loader_ = std::thread([this] { _session(); });
}

// One caller opens the session while others wait for the outcome. A failed opening leaves null,
// and the next call tries again.
HttpSession* ServiceConnection::_session() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return !opening_; });
    if (shut_down_) return nullptr;
    if (session_) return session_.get();
    // Loading the module takes a while: never under the guard.
    opening_ = true;
    lock.unlock();
    std::unique_ptr<HttpSession> opened;
    try {
        opened = HttpSession::open(options_.http, options_.module);
    } catch (...) {
    }
    lock.lock();
    opening_ = false;
    session_ = std::move(opened);
    opened_.notify_all();
    if (shut_down_ && session_) {
        // Shut down while it was being opened: it goes at once.
        std::unique_ptr<HttpSession> late = std::move(session_);
        // `session_` is already empty and the flag set, so woken waiters get null and never see
        // this session.
        lock.unlock();
        late->shutdown();
        return nullptr;
    }
    return session_.get();
}

// Call with the mutex held. With 8 requests per 1100 ms, eight calls at time 0 all get 0 and the
// ninth gets 1100 ms, the oldest slot plus the span. Dropping that oldest slot keeps the queue at
// the budget's size.
ServiceConnection::Clock::time_point ServiceConnection::_slot() {
    Clock::time_point at = std::max(Clock::now(), wait_until_);
    if (static_cast<int>(sent_.size()) >= options_.requests_per_span) {
        at = std::max(at, sent_.front() + options_.span);
        sent_.pop_front();
    }
    // Slots only grow: a wait moves every later one past it.
    if (!sent_.empty()) at = std::max(at, sent_.back());
    sent_.push_back(at);
    return at;
}

ServiceConnection::Id ServiceConnection::start(HttpRequest request, HttpSession::Completion done, Pace pace) {
    HttpSession* session = _session();
    if (session) {
        std::lock_guard lock(mutex_);
        // Checked again, since a shutdown may have come after _session() let go of the mutex.
        if (shut_down_) {
            session = nullptr;
        } else if (pace == Pace::service) {
            request.not_before = std::max(request.not_before, _slot());
        }
    }
    if (!session) {
        HttpOutcome closed;
        closed.error = TransportError::closed;
        closed.detail = "session closed";
        done(std::move(closed));
        return 0;
    }
    return session->start(std::move(request), std::move(done));
}

void ServiceConnection::cancel(Id id) {
    HttpSession* session;
    {
        std::lock_guard lock(mutex_);
        session = shut_down_ ? nullptr : session_.get();
    }
    // 0 is what start() returns when nothing was started.
    if (session && id != 0) session->cancel(id);
}

void ServiceConnection::wait_for(std::chrono::seconds wait) {
    const auto until = Clock::now() + std::min(wait, options_.longest_wait);
    std::lock_guard lock(mutex_);
    // The later moment wins, so a short wait never shortens a longer one already running.
    wait_until_ = std::max(wait_until_, until);
}

void ServiceConnection::wait_before_creating(std::chrono::seconds wait) {
    const auto until = Clock::now() + std::min(wait, options_.longest_wait);
    std::lock_guard lock(mutex_);
    creation_wait_until_ = std::max(creation_wait_until_, until);
}

std::chrono::seconds ServiceConnection::creation_wait_left() const {
    Clock::time_point until;
    {
        std::lock_guard lock(mutex_);
        until = creation_wait_until_;
    }
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero()) return std::chrono::seconds(0);
    // Rounded up: a wait that is not over is never told as none.
    return std::chrono::ceil<std::chrono::seconds>(left);
}

std::string ServiceConnection::escape(std::string_view text) {
    HttpSession* session = _session();
    // Shut down: nothing will be sent, any text does.
    return session ? session->escape(text) : std::string(text);
}

void ServiceConnection::shutdown() {
    std::thread loader;
    HttpSession* session;
    {
        std::lock_guard lock(mutex_);
        shut_down_ = true;
        session = session_.get();
        loader = std::move(loader_);
    }
    // The session goes first, outside the mutex, which a completion may need if it calls back in.
    // A loader still opening one sees the flag and shuts it down itself before the join returns.
    if (session) session->shutdown();
    if (loader.joinable()) loader.join();
}

bool ServiceConnection::is_shut_down() const {
    std::lock_guard lock(mutex_);
    return shut_down_;
}

}  // namespace skorvane
