// One persistent HTTP(S) session shared by every request of a MailboxClient.
//
// A single network thread owns a curl multi handle and every transfer on it, so
// the connection cache, HTTP/2 multiplexing, the in-memory cookie store and the
// DNS and TLS-session caches are used from that one thread only. Callers on any
// thread hand over a request together with its completion, which runs on the
// network thread once the reply (or its failure) is there; many requests are in
// flight at once, each with its own time-outs, and a slow one never holds up the
// others. Nothing blocks the caller.
//
// libcurl and the TLS, DNS and compression libraries behind it live in a
// module of their own (skorvane_http.so) that HttpSession::open loads when the
// first session is opened: a window that has not talked to the service yet has
// none of them in memory. This header is all the rest of the program sees.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // For a stream: the most bytes it may bring (zero: no limit). A declared
    // length over it is refused before any of it arrives, and a body that
    // passes it ends there; either ends as too_large.
    std::uint64_t stream_limit = 0;
};

// Why a request got no complete reply.
enum class TransportError {
    none,
    no_connection,  // no request could be made (no network module, a bad URL)
    timed_out,      // a time-out passed
    interrupted,    // the connection broke or the reply was cut
    too_large,      // the reply body passed the session's limit
    closed,         // the session was shut down
    // The name lookup found no address; nothing took the connection; the
    // peer's certificate did not pass the check; the TLS handshake failed
    // otherwise.
    name_not_found,
    connection_refused,
    certificate_refused,
    tls_failed,
};

struct HttpOutcome {
    TransportError error = TransportError::none;
    std::string detail;  // libcurl's own text of the failure
    long status = 0;
    std::string body;
    std::string retry_after;  // the Retry-After header, "" when none
    // What that header asks for, in seconds from the reply, read in either
    // form (a number of seconds or an HTTP date); absent when there was none
    // or it could not be read. A date already past is zero.
    std::optional<std::chrono::seconds> retry_wait;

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
        // Fixed answers to name lookups, "host:port:address" each (tests point
        // host names at 127.0.0.1 with them); empty for the system's resolver.
        std::vector<std::string> resolve;
    };
    using Completion = std::function<void(HttpOutcome)>;
    using Id = std::uint64_t;

    // Loads the network module on the first call (later calls reuse it) and
    // opens a session in it. When the module cannot be loaded, the session
    // fails every request with TransportError::no_connection and says why.
    // `module` names the module file: looked up in the module directory seen
    // from the program's own directory, then in the directories where the
    // dynamic linker looks for the program's libraries (its run path among
    // them); a name with a "/" is taken as it is.
    static constexpr const char* default_module = "skorvane_http.so";
    static std::unique_ptr<HttpSession> open(const Options& options, const char* module = default_module);
    // Only loads the module, as open() would, and opens no session: what a
    // session sets up (the TLS library, its thread) waits for the first one.
    // False when the module cannot be loaded (open() then says why).
    static bool load_module(const char* module = default_module);

    // Shuts down: every request still out completes with TransportError::closed.
    virtual ~HttpSession() = default;

    // Queues `request`; `done` runs exactly once, on the network thread (or at
    // once on the caller's thread when the session is shut down). `done` may
    // start further requests. Whatever `done` or `on_data` throws is dropped
    // there and the thread goes on; a stream whose `on_data` threw ends as
    // interrupted.
    virtual Id start(HttpRequest request, Completion done) = 0;
    // Ends a request still out; its completion runs with TransportError::closed.
    virtual void cancel(Id id) = 0;
    // `text` with every byte but A-Z a-z 0-9 - . _ ~ percent-encoded.
    virtual std::string escape(std::string_view text) const = 0;
    // Ends every request and stops the network thread; later starts fail at
    // once. From a completion it only asks the thread to stop. The session
    // itself must not be destroyed from a completion.
    virtual void shutdown() = 0;

protected:
    HttpSession() = default;
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
};

// The one symbol of the network module: a new session, owned by the caller.
using OpenHttpSession = HttpSession* (*)(const HttpSession::Options& options);
inline constexpr const char* open_http_session_symbol = "skorvane_open_http_session";

}  // namespace skorvane
