// The program's one connection to the service: one HTTP session (one network
// thread, one multi handle, one connection cache) for every mailbox, one budget
// of requests per second for all of them together, and the service's own
// "wait" (a 429's Retry-After), which holds every later request back.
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
#include <string>
#include <string_view>
#include <thread>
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
    // Starts `request` (see HttpSession::start): a service request is held
    // back until the budget and the service's wait allow it. `done` runs on
    // the network thread, or at once when the connection is shut down.
    Id start(HttpRequest request, HttpSession::Completion done, Pace pace = Pace::service);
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
    // The moment the next service request may go out, taken from the budget.
    Clock::time_point _slot();

    const Options options_;

    mutable std::mutex mutex_;
    std::condition_variable opened_;
    std::unique_ptr<HttpSession> session_;
    bool opening_ = false;
    bool shut_down_ = false;
    std::deque<Clock::time_point> sent_;  // the latest slots given, oldest first
    Clock::time_point wait_until_{};
    Clock::time_point creation_wait_until_{};
    std::thread loader_;
};

}  // namespace skorvane
