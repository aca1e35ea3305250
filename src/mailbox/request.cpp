/*
 * Settles the race between an operation's completion and its cancellation on another thread. The
 * completion runs between enter() and ended(), and whichever of enter() and cancel() takes the
 * mutex first decides whether it runs at all. Requests sorts out ended handles whenever a new one
 * is added.
 */
#include "mailbox/request.h"

#include <algorithm>
#include <utility>

#include "mailbox/service_connection.h"

namespace skorvane {

bool Request::State::enter() {
    std::lock_guard lock(mutex);
    if (was_cancelled || was_ended) return false;
    running = true;
    running_on = std::this_thread::get_id();
    return true;
}

void Request::State::ended() {
    std::lock_guard lock(mutex);
    running = false;
    was_ended = true;
    wire = 0;
    idle.notify_all();
}

bool Request::State::on_wire(std::uint64_t id) {
    std::lock_guard lock(mutex);
    if (was_cancelled) return false;
    wire = id;
    return true;
}

bool Request::State::cancelled() {
    std::lock_guard lock(mutex);
    return was_cancelled;
}

bool Request::State::live() {
    std::lock_guard lock(mutex);
    return !was_cancelled && !was_ended;
}

void Request::State::cancel() {
    std::uint64_t out = 0;
    {
        std::unique_lock lock(mutex);
        if (was_cancelled || was_ended) {
            // Called from its own completion: that completion is the end.
            was_cancelled = true;
            return;
        }
        was_cancelled = true;
        out = std::exchange(wire, 0);
        // Without the thread check, a completion that cancels its own request would wait for a
        // `running` that is cleared only after it returns.
        if (running && running_on != std::this_thread::get_id()) idle.wait(lock, [this] { return !running; });
    }
    if (out != 0 && connection) connection->cancel(out);
}

Request& Request::operator=(Request&& other) noexcept {
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void Request::cancel() {
    // Emptying the handle first makes a second cancel(), or the destructor after it, do nothing.
    if (const std::shared_ptr<State> state = std::move(state_)) state->cancel();
}

bool Request::active() const {
    return state_ && state_->live();
}

void Requests::keep(Request request) {
    // Declared before the lock, so the handles are destroyed, and thereby cancelled, after mutex_
    // is released.
    std::vector<Request> done;
    std::lock_guard lock(mutex_);
    const auto ended =
        std::partition(held_.begin(), held_.end(), [](const Request& r) { return r.active(); });
    for (auto it = ended; it != held_.end(); ++it) done.push_back(std::move(*it));
    held_.erase(ended, held_.end());
    held_.push_back(std::move(request));
}

void Requests::cancel_all() {
    std::vector<Request> left;
    {
        std::lock_guard lock(mutex_);
        // cancel() may wait for a completion that is itself calling keep(); holding mutex_
        // meanwhile would deadlock.
        left.swap(held_);
    }
    for (Request& r : left) r.cancel();
}

std::size_t Requests::active() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(held_.begin(), held_.end(), [](const Request& r) { return r.active(); }));
}

}  // namespace skorvane
