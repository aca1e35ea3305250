// An in-process stand-in for the service's event hub (Mercure), on 127.0.0.1.
//
// GET /.well-known/mercure?topic=... answers 200 text/event-stream (chunked) and
// holds the stream open; the test then decides what goes down it: events, raw
// bytes, keep-alives, an abrupt or a clean end, or nothing at all (a silent hub).
// The hub writes nothing on its own. Every send goes to every stream open at
// that moment, whatever its topic; with none open it is lost, not queued.
// Every request is logged with the headers a subscriber sends. Each connection
// serves one request and then closes. Every member may be called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skorvane::testing {

struct HubConnection {
    std::string target;               // path plus query, as sent
    std::vector<std::string> topics;  // every `topic` parameter, decoded, in order
    std::optional<std::string> authorization;
    std::optional<std::string> accept;
    std::optional<std::string> last_event_id;
    int status = 0;  // the hub's answer: 200 opened a stream
    std::chrono::steady_clock::time_point at;
};

class FakeHub {
public:
    enum class Tls { off, on };

    explicit FakeHub(Tls tls = Tls::off);
    // Ends every open stream and returns promptly.
    ~FakeHub();
    FakeHub(const FakeHub&) = delete;
    FakeHub& operator=(const FakeHub&) = delete;

    // "http://127.0.0.1:PORT" or "https://…"; subscribers GET
    // base() + "/.well-known/mercure?topic=…".
    std::string base() const;
    // With Tls::on: the PEM file of the certificate the hub presents.
    std::string ca_file() const;

    // One event: an `event:` line if `type` is not empty, an `id:` line if `id`
    // is not empty, a `data:` line for each line of `data`, then an empty line.
    // Each returns how many streams it went to.
    std::size_t send_event(const std::string& data, const std::string& type = "", const std::string& id = "");
    // Bytes exactly as given, e.g. a malformed or half event.
    std::size_t send_raw(const std::string& bytes);
    // A comment line, ": \n", as hubs send to keep idle streams alive.
    std::size_t send_keepalive();

    // Ends every open stream abruptly, after what was sent to it: the connection
    // closes without the chunked body's last chunk.
    void drop();
    // Ends every open stream properly, with the last chunk.
    void finish();
    // The next `count` requests are answered `status` (e.g. 401) and open nothing.
    void refuse_next(int status, int count = 1);

    // Every request so far, in order, refused ones included.
    std::vector<HubConnection> connections() const;
    // Forgets the connections logged so far.
    void clear_connections();
    // Whether at least `n` requests came within `timeout`. Once it says yes for a
    // request answered 200, that stream receives whatever is sent next.
    bool wait_for_connections(std::size_t n, std::chrono::milliseconds timeout) const;
    // Streams open now. A subscriber's hang-up counts once the hub notices it:
    // it looks every 20 ms and before each write.
    std::size_t connected() const;
    // Whether exactly `n` streams are open within `timeout`.
    bool wait_for_connected(std::size_t n, std::chrono::milliseconds timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace skorvane::testing
