// One persistent HTTP(S) session shared by every request of a MailboxClient.
//
// A single network thread owns a curl multi handle and every transfer on it, so
// the connection cache, HTTP/2 multiplexing, the in-memory cookie store and the
// DNS and TLS-session caches are used from that one thread only. Callers on any
// thread hand over a request together with its completion, which runs on the
// network thread once the reply (or its failure) is there; many requests are in
// flight at once, each with its own time-outs, and a slow one never holds up the
// others. Nothing blocks the caller.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <curl/curl.h>

namespace skorvane {

struct HttpRequest {
    std::string method;  // "GET", "POST" or "DELETE"
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    bool has_body = false;
    std::string body;
    // Not sent before this moment (a service that asked us to wait).
    std::chrono::steady_clock::time_point not_before{};
    // A stream: no total time-out, and a 2xx body is handed to `on_data` as it
    // arrives instead of being kept. Returning false from `on_data` ends it.
    std::function<bool(std::string_view)> on_data;
    // For a stream: ends it as timed out when no byte arrived for this long
    // (zero: never).
    std::chrono::milliseconds silence_timeout{0};
};

// Why a request got no complete reply.
enum class TransportError {
    none,
    no_connection,  // name lookup, connect or TLS handshake failed
    timed_out,      // a time-out passed
    interrupted,    // the connection broke or the reply was cut
    too_large,      // the reply body passed the session's limit
    closed,         // the session was shut down
};

struct HttpOutcome {
    TransportError error = TransportError::none;
    std::string detail;  // libcurl's own text of the failure
    long status = 0;
    std::string body;
    std::string retry_after;  // the Retry-After header, "" when none

    bool ok() const { return error == TransportError::none; }
};

class HttpSession {
public:
    struct Options {
        std::string ca_file;  // extra trust anchors; empty for the system store only
        std::chrono::milliseconds connect_timeout{10'000};
        std::chrono::milliseconds total_timeout{30'000};
        // A reply body larger than this is refused instead of buffered.
        std::size_t max_body = std::size_t{32} << 20;
    };
    using Completion = std::function<void(HttpOutcome)>;
    using Id = std::uint64_t;

    explicit HttpSession(Options options);
    // Shuts down: every request still out completes with TransportError::closed.
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Queues `request`; `done` runs exactly once, on the network thread (or at
    // once on the caller's thread when the session is shut down). `done` may
    // start further requests.
    Id start(HttpRequest request, Completion done);
    // Ends a request still out; its completion runs with TransportError::closed.
    void cancel(Id id);
    // Ends every request and stops the network thread; later starts fail at
    // once. From a completion it only asks the thread to stop. The session
    // itself must not be destroyed from a completion.
    void shutdown();

    struct Transfer;

private:
    void run();
    void _begin(Transfer& transfer);

    const Options options_;
    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;

    std::mutex mutex_;  // guards the fields up to stopping_
    std::deque<std::shared_ptr<Transfer>> pending_;
    std::vector<Id> cancelled_;
    Id next_id_ = 1;
    bool stopping_ = false;

    std::mutex join_mutex_;  // one joiner at a time
    std::thread thread_;     // starts once everything above exists
    std::thread::id network_thread_;
};

}  // namespace skorvane
