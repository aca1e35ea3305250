/*
 * Paces requests to the service through a sliding window of send times and passes them to one
 * lazily opened HTTP session. start() queues a service request, the scheduler thread in _run()
 * asks _take_due() what may go, and _hand_over() gives it to the session; free requests skip the
 * queue and the window. The queues, the ids and the shutdown flag share mutex_, which is released
 * before the session is called or a completion runs, so a completion may start further requests.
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
    // A loader thread that was started stays joinable until shutdown() takes it, and assigning
    // over a joinable std::thread would terminate the program.
    if (shut_down_ || session_ || opening_ || loader_.joinable()) return;
    loader_ = std::thread([this] { _session(); });
}

HttpSession* ServiceConnection::_session() {
    std::unique_lock lock(mutex_);
    // Callers arriving during an open wait for its result instead of opening a second session. If
    // that open failed, session_ is still null and the waiting caller tries again itself.
    opened_.wait(lock, [this] { return !opening_; });
    if (shut_down_) return nullptr;
    if (session_) return session_.get();
    // Loading the module takes a while: never under the guard.
    opening_ = true;
    lock.unlock();
    std::unique_ptr<HttpSession> opened;
    // A failed open leaves `opened` null, so the caller gets no session, and a later call makes a
    // new attempt.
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
        lock.unlock();
        late->shutdown();
        return nullptr;
    }
    return session_.get();
}

namespace {

HttpOutcome closed_outcome(const char* detail) {
    HttpOutcome closed;
    closed.error = TransportError::closed;
    closed.detail = detail;
    return closed;
}

}  // namespace

std::optional<ServiceConnection::Held> ServiceConnection::_take_due(Clock::time_point now,
                                                                    Clock::time_point& wake) {
    // The maximum stands for "no time to wait for"; each obstacle met below lowers it to the
    // earliest moment worth another look.
    wake = Clock::time_point::max();
    if (user_.empty() && background_.empty()) return std::nullopt;
    if (now < wait_until_) {
        wake = wait_until_;
        return std::nullopt;
    }
    while (!sent_.empty() && sent_.front() + options_.span <= now) sent_.pop_front();
    const auto budget = static_cast<std::size_t>(std::max(1, options_.requests_per_span));
    // One slot a span is never given to background work, so that a click
    // finds one free whatever is queued behind it.
    const std::size_t background_budget = budget > 1 ? budget - 1 : budget;
    auto take = [&](std::deque<Held>& queue, std::size_t allowed) -> std::optional<Held> {
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            // A request whose own time has not come is passed over, not waited for, so those
            // behind it in the queue can still go.
            if (it->request.not_before > now) {
                wake = std::min(wake, it->request.not_before);
                continue;
            }
            // With a budget of 8 and 8 sends in the span, a user request waits for sent_[0] to age
            // out, while a background one, allowed 7, waits for sent_[1], since two must go before
            // it fits.
            if (sent_.size() >= allowed) {
                // Free once enough of the span's sends have aged out of it.
                wake = std::min(wake, sent_[sent_.size() - allowed] + options_.span);
                return std::nullopt;
            }
            Held held = std::move(*it);
            queue.erase(it);
            // The slot is spent as the request leaves its queue, whatever becomes of it
            // afterwards.
            sent_.push_back(now);
            return held;
        }
        return std::nullopt;
    };
    if (auto held = take(user_, budget)) return held;
    return take(background_, background_budget);
}

void ServiceConnection::_hand_over(HttpSession& session, Held held) {
    const Id id = held.id;
    {
        std::lock_guard lock(mutex_);
        // Entered before session.start(), because the completion may run on the network thread
        // before start() returns and must find the entry to erase. The 0 tells cancel() that the
        // session's id is not known yet.
        on_wire_[id] = 0;
    }
    const HttpSession::Id sent =
        session.start(std::move(held.request), [this, id, done = std::move(held.done)](HttpOutcome outcome) {
            {
                std::lock_guard lock(mutex_);
                on_wire_.erase(id);
                cancel_once_on_wire_.erase(id);
            }
            done(std::move(outcome));
        });
    bool cancel = false;
    {
        std::lock_guard lock(mutex_);
        const auto found = on_wire_.find(id);
        // Ended already (the session was shut down) when not found.
        if (found != on_wire_.end()) {
            found->second = sent;
            // A cancel() that came while the entry was 0 left only a note; it is carried out now
            // that the session's id is known.
            cancel = cancel_once_on_wire_.erase(id) > 0;
        }
    }
    if (cancel) session.cancel(sent);
}

void ServiceConnection::_run() {
    std::unique_lock lock(mutex_);
    while (!shut_down_) {
        if (!dropped_.empty()) {
            std::vector<Held> dropped;
            dropped.swap(dropped_);
            lock.unlock();
            for (Held& held : dropped) held.done(closed_outcome("cancelled"));
            lock.lock();
            continue;
        }
        Clock::time_point wake;
        std::optional<Held> due = _take_due(Clock::now(), wake);
        if (due) {
            // The plain pointer stays good without the guard: shutdown() joins this thread before
            // it shuts the session down.
            HttpSession* session = session_.get();
            lock.unlock();
            if (session)
                _hand_over(*session, std::move(*due));
            else
                due->done(closed_outcome("session closed"));
            lock.lock();
            continue;
        }
        // Neither wait needs a predicate, as the loop works everything out afresh after any
        // wake-up, a spurious one included.
        if (wake == Clock::time_point::max())
            changed_.wait(lock);
        else
            changed_.wait_until(lock, wake);
    }
}

ServiceConnection::Id ServiceConnection::start(HttpRequest request, HttpSession::Completion done, Pace pace,
                                               Priority priority) {
    HttpSession* session = _session();
    Held held;
    if (session) {
        std::lock_guard lock(mutex_);
        // Looked at again because the guard was free between _session() and here. Once the flag is
        // seen unset under this guard, shutdown() is sure to find the queued request or the
        // scheduler thread started below.
        if (shut_down_) {
            session = nullptr;
        } else {
            held.id = next_id_++;
            if (pace == Pace::service) {
                const Id id = held.id;
                held.request = std::move(request);
                held.done = std::move(done);
                (priority == Priority::user ? user_ : background_).push_back(std::move(held));
                if (!scheduler_.joinable()) scheduler_ = std::thread([this] { _run(); });
                changed_.notify_all();
                return id;
            }
        }
    }
    if (!session) {
        // Runs on the caller's own thread, before start() returns; the id 0 that follows is one
        // cancel() ignores.
        done(closed_outcome("session closed"));
        return 0;
    }
    const Id id = held.id;
    held.request = std::move(request);
    held.done = std::move(done);
    // Only Pace::free gets here: it is sent from the caller's thread, without regard to
    // wait_until_ and without taking a slot in sent_.
    _hand_over(*session, std::move(held));
    return id;
}

void ServiceConnection::cancel(Id id) {
    if (id == 0) return;
    HttpSession* session = nullptr;
    HttpSession::Id sent = 0;
    {
        std::lock_guard lock(mutex_);
        // From here on shutdown() itself completes what is still held and ends the session.
        if (shut_down_) return;
        for (auto* queue : {&user_, &background_}) {
            const auto found =
                std::find_if(queue->begin(), queue->end(), [id](const Held& h) { return h.id == id; });
            if (found == queue->end()) continue;
            // Never sent: it ends on the scheduler's thread, not the caller's.
            dropped_.push_back(std::move(*found));
            queue->erase(found);
            changed_.notify_all();
            return;
        }
        const auto found = on_wire_.find(id);
        if (found == on_wire_.end()) return;
        // The hand-over is under way and there is no session id to cancel with, so _hand_over() is
        // left a note to do it.
        if (found->second == 0) {
            cancel_once_on_wire_.insert(id);
            return;
        }
        sent = found->second;
        session = session_.get();
    }
    if (session) session->cancel(sent);
}

void ServiceConnection::wait_for(std::chrono::seconds wait) {
    const auto until = Clock::now() + std::min(wait, options_.longest_wait);
    std::lock_guard lock(mutex_);
    // A wait can only be extended: after one of 60 seconds, a request for 5 changes nothing. One
    // of 900 is first cut to 600 by the default longest_wait.
    wait_until_ = std::max(wait_until_, until);
    changed_.notify_all();
}

void ServiceConnection::wait_before_creating(std::chrono::seconds wait) {
    const auto until = Clock::now() + std::min(wait, options_.longest_wait);
    std::lock_guard lock(mutex_);
    // Nothing is woken, since the scheduler does not look at this time; it is only reported by
    // creation_wait_left().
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
    // May block while the network module is loaded, if no call before it has opened the session.
    HttpSession* session = _session();
    // Shut down: nothing will be sent, any text does.
    return session ? session->escape(text) : std::string(text);
}

void ServiceConnection::shutdown() {
    std::thread loader, scheduler;
    HttpSession* session;
    {
        std::lock_guard lock(mutex_);
        shut_down_ = true;
        session = session_.get();
        // Moved out under the guard, so that a second call, such as the destructor's after an
        // explicit shutdown(), finds no thread left to join.
        loader = std::move(loader_);
        scheduler = std::move(scheduler_);
        changed_.notify_all();
    }
    // Joined before the queues are emptied and the session is shut down, so the scheduler cannot
    // hand over anything more. Called from a completion on the scheduler's thread, this would be a
    // thread joining itself.
    if (scheduler.joinable()) scheduler.join();
    // What was still held never went out.
    std::vector<Held> left;
    {
        std::lock_guard lock(mutex_);
        for (auto* queue : {&user_, &background_}) {
            for (Held& held : *queue) left.push_back(std::move(held));
            queue->clear();
        }
        for (Held& held : dropped_) left.push_back(std::move(held));
        dropped_.clear();
    }
    for (Held& held : left) held.done(closed_outcome("session closed"));
    if (session) session->shutdown();
    // The loader may still be opening a session that was null above; _session() then sees
    // shut_down_ and shuts it down itself.
    if (loader.joinable()) loader.join();
}

bool ServiceConnection::is_shut_down() const {
    std::lock_guard lock(mutex_);
    return shut_down_;
}

}  // namespace skorvane
