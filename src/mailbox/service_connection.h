// The program's one connection to the service: one HTTP session (one network
// thread, one multi handle, one connection cache) for every mailbox, one budget
// of requests per second for all of them together, and the service's own
// "wait" (a 429's Retry-After), which holds every later request back.
//
// A service request stays here, on a queue of its own priority, until the
// budget and the service's wait allow it; only then is it handed to the
// session. So a wait the service asks for moves every request not yet on the
// wire, and what the user asked for goes before queued background work, which
// never takes the budget's last slot of a span.
//
// Each MailboxClient holds it by shared pointer and sends through it; a
// client's shutdown ends only that client's requests, this one's shutdown ends
// everything.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mailbox/http_session.h"

namespace skorvane {

class ServiceConnection {
public:
    struct Options {
        // Trust anchors, time-outs, the body limit and fixed name lookups.
        HttpSession::Options http;
        // The service answers 429 to more than 8 requests a second. The span
        // is a little longer than a second: a request sent on time may still
        // arrive late, behind a connection being opened.
        int requests_per_span = 8;
        std::chrono::milliseconds span{1'100};
        // The longest wait a service's Retry-After is followed for.
        std::chrono::seconds longest_wait{600};
        // The network module's file (see HttpSession::open).
        const char* module = HttpSession::default_module;
    };
    using Clock = std::chrono::steady_clock;
    using Id = HttpSession::Id;

    explicit ServiceConnection(Options options);
    ServiceConnection();
    // Shuts down as shutdown() does.
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    // Loads the network module and starts the network thread on a thread of
    // their own, so that the first request finds them ready; returns at once.
    // Without it the first request does it on its caller's thread.
    void prepare();

    // How a request counts.
    enum class Pace {
        service,  // a request to the service: within the budget, after its wait
        free,     // elsewhere (the event hub): sent as it comes
    };
    // Who a service request is for. The user's go first; background ones
    // (refreshes, restored mailboxes, jobs) take what is left of the budget,
    // less one slot a span kept for the user.
    enum class Priority { user, background };
    // Starts `request` (see HttpSession::start): a service request is held
    // here until the budget, the service's wait and its own not_before allow
    // it. `done` runs on the network thread, or at once when the connection is
    // shut down.
    Id start(HttpRequest request, HttpSession::Completion done, Pace pace = Pace::service,
             Priority priority = Priority::user);
    // Ends a request: one still held here never reaches the service, one on
    // the wire is taken off it. Its completion runs with TransportError::closed
    // (on the network thread or the scheduler's).
    void cancel(Id id);

    // The service asked to wait `wait` before anything more: every service
    // request not yet sent and every later one goes out after that moment. A
    // wait longer than Options::longest_wait is cut to it.
    void wait_for(std::chrono::seconds wait);
    // The service refused a new mailbox and asked to wait `wait` before the
    // next one; creation_wait_left() counts it down.
    void wait_before_creating(std::chrono::seconds wait);
    std::chrono::seconds creation_wait_left() const;
    std::chrono::seconds longest_wait() const { return options_.longest_wait; }

    // `text` percent-encoded by the network module (see HttpSession::escape).
    std::string escape(std::string_view text);

    // Ends every request of every client and stops the network thread; later
    // requests fail at once. Never from a completion.
    void shutdown();
    bool is_shut_down() const;

private:
    // The session, opened on the first call; null once shut down.
    HttpSession* _session();
    struct Held {
        Id id = 0;
        HttpRequest request;
        HttpSession::Completion done;
    };
    // The scheduler's thread: hands each held request to the session once due.
    void _run();
    // The next held request that may go now, taken off its queue; otherwise
    // null, and `wake` is set to when one might. Under the guard.
    std::optional<Held> _take_due(Clock::time_point now, Clock::time_point& wake);
    // Hands `held` to the session, not under the guard.
    void _hand_over(HttpSession& session, Held held);

    const Options options_;

    mutable std::mutex mutex_;
    std::condition_variable opened_;
    std::unique_ptr<HttpSession> session_;
    bool opening_ = false;
    bool shut_down_ = false;
    std::condition_variable changed_;     // wakes the scheduler
    std::deque<Held> user_, background_;  // held, oldest first
    std::vector<Held> dropped_;           // cancelled while held; ended by the scheduler
    // Handed to the session: its id there, 0 while being handed over.
    std::unordered_map<Id, HttpSession::Id> on_wire_;
    std::unordered_set<Id> cancel_once_on_wire_;
    Id next_id_ = 1;
    std::thread scheduler_;
    std::deque<Clock::time_point> sent_;  // when the requests of the last span went, oldest first
    Clock::time_point wait_until_{};
    Clock::time_point creation_wait_until_{};
    std::thread loader_;
};

}  // namespace skorvane
