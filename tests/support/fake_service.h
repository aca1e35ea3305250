// An in-process stand-in for the disposable-mailbox service, on 127.0.0.1.
//
// Out of the box it behaves like a working service: one domain, accounts, tokens,
// and a store of messages per mailbox that tests fill with add_message. Any route
// can be scripted to answer otherwise (status, body, delay, a dropped connection).
// Every request is logged with its headers and body.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace skorvane::testing {

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/ld+json; charset=utf-8";
    std::chrono::milliseconds delay{0};
    // Close the connection without a complete reply.
    bool drop = false;
    // Send the body in chunks, without a Content-Length.
    bool chunked = false;
    // Extra response headers, e.g. {"Set-Cookie", "a=b"}.
    std::vector<std::pair<std::string, std::string>> headers;
};

struct LoggedRequest {
    std::string method;
    std::string path;    // as sent, percent-encoding kept, without the query
    std::string target;  // path plus query, as sent
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string remote;  // "address:port" of the client's connection
    std::chrono::steady_clock::time_point at;

    // The first header of that name (case-insensitive), if any.
    std::optional<std::string> header(const std::string& name) const;
};

// A request held at the fake until the test lets it through, so that the order
// in which replies arrive is chosen by the test instead of slept for.
class Gate {
public:
    // Waits until the held request has reached the fake.
    bool wait_arrived(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool arrived() const;
    // Lets the request go on to its reply.
    void release();

private:
    friend class FakeService;
    void _hold();  // on the server's thread

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool released_ = false;
};

class FakeService {
public:
    enum class Tls { off, on };

    explicit FakeService(Tls tls = Tls::off);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    std::string base() const;
    // With Tls::on: a PEM file holding the certificate the server presents
    // (self-signed, generated for this run), for a client that should trust it.
    std::string ca_file() const;

    // The domain offered by GET /domains.
    static constexpr const char* domain = "fake.test";
    // GET /domains lists `members` (domain objects as the service writes them)
    // from now on, and new mailboxes are taken at any of their domains.
    void offer_domains(nlohmann::json members);

    // From now on, `method path` answers with `reply` instead of the built-in
    // behaviour. `path` is matched exactly as sent ("/messages/abc%2Fdef").
    void script(const std::string& method, const std::string& path, ScriptedReply reply);
    // The next request to `method path` answers with `reply`; later ones fall back
    // to script() or the built-in behaviour. Several queue up in order.
    void script_once(const std::string& method, const std::string& path, ScriptedReply reply);
    // The next request to `method path` waits at the returned gate before it is
    // answered (by a script or the built-in behaviour, as at that moment).
    // Several holds on one route hold the next requests in turn.
    std::shared_ptr<Gate> hold(const std::string& method, const std::string& path);

    // Back to the built-in behaviour for that route.
    void unscript(const std::string& method, const std::string& path);

    // Puts a message into the mailbox of the newest token (or, before any, into
    // the next mailbox created). `full` is the whole message as GET /messages/{id}
    // returns it; it must hold "id". The list entry is derived from it (id,
    // subject, from, createdAt, as present).
    void add_message(const nlohmann::json& full);
    // The same for the mailbox of `address`, which must exist.
    void add_message_to(const std::string& address, const nlohmann::json& full);
    // GET `path` answers `bytes` to a request with any mailbox's token (401
    // without one): an attachment. GET /messages/{id}/download answers the
    // message's "eml" member, or one made from its subject and text.
    void serve_file(const std::string& path, std::string bytes);
    // Ids of the messages still in the newest mailbox, in list order.
    std::vector<std::string> message_ids() const;
    std::vector<std::string> message_ids_of(const std::string& address) const;
    // Forgets the mailbox of `address` and its messages, as if it had never been.
    void remove_mailbox(const std::string& address);
    // Whether the service still knows the mailbox of `address` (DELETE
    // /accounts/{id} ends it; GET /me tells its "used" bytes, the sum of its
    // messages' "size" members, and a quota of 40 MB).
    bool has_mailbox(const std::string& address) const;
    // A mailbox made elsewhere (another program, another day): `address` logs
    // in with `password`; add_message_to() fills it.
    void add_account(const std::string& address, const std::string& password);
    // The mailbox of `address` logs in with `password` from now on.
    void change_password(const std::string& address, const std::string& password);

    // Answer 429 to any request beyond `per_second` within one sliding second.
    void limit_rate(int per_second);
    // How many requests were answered 429 by that limit.
    int rate_limited() const;
    // How many chunked replies (ScriptedReply::chunked) could not be written
    // to their end because the client had closed the connection.
    int replies_cut_short() const;

    std::vector<LoggedRequest> requests() const;
    // Logged requests whose method and path match.
    std::vector<LoggedRequest> requests(const std::string& method, const std::string& path) const;
    void clear_requests();
    // Distinct client connections that sent at least one request.
    std::size_t accepted_connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace skorvane::testing
