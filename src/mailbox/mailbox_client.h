// The one object that talks to the disposable-mailbox web service.
//
// Every operation returns at once with a handle on it (see request.h) and hands
// its result to a completion that runs exactly once, on the client's network
// thread (or at once on the caller's thread when no request is needed), unless
// the handle was cancelled or let go first: then it never runs. Completions must be quick and never block:
// they are meant to post the result to where it is used. No reply can end the
// process: one that cannot be read, or a handler of the client's that throws on
// the way, is a bad_reply; what a completion itself throws is dropped. Several operations may be out at
// once; the credentials are guarded by one mutex that is held only while they
// are read or written, never across a request.
//
// A client is one mailbox (the latest it created) on a ServiceConnection that
// it may share with other clients: the connection paces every request of the
// program and keeps the service's waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mailbox/event_stream.h"
#include "mailbox/mailbox_types.h"
#include "mailbox/request.h"
#include "mailbox/service_connection.h"

namespace skorvane {

struct HttpOutcome;
struct HttpRequest;

// The operation a request of the client is a step of: its handle's state
// (null for a step of no one operation, a renewal) and its priority.
struct ClientStep {
    std::shared_ptr<Request::State> ticket;
    ServiceConnection::Priority priority = ServiceConnection::Priority::user;
};

class MailboxClient {
public:
    struct Settings {
        // Scheme and host of the service, no trailing slash.
        std::string base = "https://api.mail.tm";
        // Extra trust anchors (PEM file); empty means the system's store only.
        std::string ca_file;
        std::chrono::milliseconds connect_timeout{10'000};
        std::chrono::milliseconds total_timeout{30'000};
        // A reply body larger than this is refused.
        std::size_t max_body = std::size_t{32} << 20;
        // The service's event hub (Mercure), no trailing slash.
        std::string hub_base = "https://mercure.mail.tm";
        // A stream from which nothing came for this long, not even a keep-alive,
        // is given up and opened again.
        std::chrono::milliseconds hub_silence{60'000};
        // The pauses before opening a stream again after it ended.
        ReconnectBackoff hub_backoff;
        // A stream that stayed open this long starts the pauses from the first
        // again when it ends, as an event with data does.
        std::chrono::milliseconds hub_steady{30'000};
        // The wait before the next new mailbox when the service refused one
        // with a 429 and said for how long.
        std::chrono::seconds creation_wait{10};
        // A connection of its own keeps to this many requests a second.
        int requests_per_second = 8;
        // See HttpSession::Options::resolve; for a connection of its own.
        std::vector<std::string> resolve;
        // Where a reply of at least `large_reply` bytes is read, so that
        // neither the network thread nor a shut-down waits for a long JSON
        // parse. Each job handed over owns all it uses, never the client;
        // one that is dropped unrun completes nothing. Empty: read where it
        // arrived.
        std::function<void(std::function<void()>)> read_large;
        std::size_t large_reply = std::size_t{256} << 10;
    };
    template <typename T>
    using Completion = std::function<void(Result<T>)>;
    // Whom an operation is for: the user's go before background work (see
    // ServiceConnection::Priority).
    using Priority = ServiceConnection::Priority;

    MailboxClient();
    // On a connection of its own, made from `settings`.
    explicit MailboxClient(Settings settings);
    // On `connection`, shared with other clients; the transport fields of
    // `settings` (trust anchors, time-outs, body limit) are the connection's.
    MailboxClient(Settings settings, std::shared_ptr<ServiceConnection> connection);
    // The transport fields of `settings`, for a connection shared by clients.
    static ServiceConnection::Options connection_options(const Settings& settings);
    // Shuts down first, so no completion runs after the client is gone. Never
    // from one of its own completions.
    ~MailboxClient();
    MailboxClient(const MailboxClient&) = delete;
    MailboxClient& operator=(const MailboxClient&) = delete;

    // Registers a new random mailbox and logs in to it. After the service
    // refused one with a 429, the next creation within its wait fails at once
    // with rate_limited and the time left.
    [[nodiscard]] Request create_account(Completion<Account> done);
    // The same with what the caller chose: the name as it is sent (see
    // address_name()), the domain, the password. A taken address fails with
    // address_taken, one the service refuses otherwise with address_refused.
    [[nodiscard]] Request create_account(NewAccount wanted, Completion<Account> done);
    // The service's active, public domains, newest first (GET /domains).
    [[nodiscard]] Request list_domains(Completion<std::vector<std::string>> done);
    // The first page of the mailbox's messages; an empty list without a token.
    [[nodiscard]] Request get_inbox(Completion<std::vector<MessageSummary>> done,
                                    Priority priority = Priority::user);
    // One whole message.
    [[nodiscard]] Request get_message(const std::string& msg_id, Completion<Message> done,
                                      Priority priority = Priority::user);
    // Succeeds when the service answered 204.
    [[nodiscard]] Request delete_message(const std::string& msg_id, Completion<Done> done,
                                         Priority priority = Priority::user);

    // The service lists this many messages a page.
    static constexpr std::size_t page_size = 30;
    // Page `page` (from 1) of the mailbox's messages, newest first.
    [[nodiscard]] Request get_inbox_page(int page, Completion<InboxPage> done,
                                         Priority priority = Priority::user);
    // Marks the message read on the service (PATCH {"seen": true}).
    [[nodiscard]] Request mark_seen(const std::string& msg_id, Completion<Done> done,
                                    Priority priority = Priority::user);

    // Logs in to a mailbox registered before (POST /token, once): from then on
    // the client works on it as on one it created. A refusal is unauthorized.
    [[nodiscard]] Request log_in(const std::string& address, const std::string& password,
                                 const std::string& account_id, Completion<Account> done,
                                 Priority priority = Priority::user);
    // Ends the account on the service (DELETE /accounts/{id}); succeeds on 204.
    [[nodiscard]] Request delete_account(Completion<Done> done);
    // How full the mailbox is (GET /me); background work unless told otherwise.
    [[nodiscard]] Request get_me(Completion<Usage> done, Priority priority = Priority::background);

    // Fetches a file of the mailbox (an attachment, a whole message) and hands
    // its bytes to `sink` on the network thread as they arrive; `done` gets the
    // number of bytes once all of them are there. `where` is a path on the
    // service ("/messages/{id}/download") or a whole URL on the service's own
    // base; the mailbox's token goes nowhere else, so anything else is refused
    // (bad_reply). A 401 renews the session once, as every mailbox request
    // does. More than `limit` bytes end it as too_large; `sink` returning false
    // ends it as closed. Cancelling the handle takes it off the wire, and
    // then neither `sink` nor `done` runs again.
    using Sink = std::function<bool(std::string_view)>;
    // The path of message `msg_id` as it was sent (its .eml), for download().
    std::string message_source_path(const std::string& msg_id) const;
    [[nodiscard]] Request download(const std::string& where, std::uint64_t limit, Sink sink,
                                   Completion<std::uint64_t> done, Priority priority = Priority::user);

    // Live news of the current mailbox: holds one stream from the service's
    // event hub and calls `on_event` (on the network thread) once for every
    // event, whatever it holds. A dropped or silent stream is opened again after
    // growing pauses; a 401 renews the session first, once. A later call replaces the
    // stream; stop_watching() and shutdown() end it. Needs a mailbox.
    void watch_mailbox(std::function<void()> on_event);
    void stop_watching();
    // Whether a stream of news is held: false before watch_mailbox(), after
    // stop_watching(), and once the hub refused a token just renewed or the
    // service refused the password (then no login is sent for the stream).
    bool watching() const;
    // The service refused the mailbox's password when its token was renewed:
    // no request of this mailbox logs in again until log_in() succeeds.
    bool password_refused() const;

    // Ends every request of this client still out (their completions run
    // with FailureKind::closed, before this returns) and its stream; a
    // connection of its own is shut down too. Later operations fail at once.
    void shutdown();

    // Guarded reads. An empty text counts as absent.
    std::optional<std::string> token() const;
    std::optional<std::string> email() const;
    std::optional<std::string> password() const;
    bool has_token() const;
    // The address whose mailbox the current token belongs to.
    std::optional<std::string> mailbox_address() const;
    // The service's id of that mailbox's account.
    std::optional<std::string> account_id() const;

    const std::string& base() const { return settings_.base; }

    const std::shared_ptr<ServiceConnection>& connection() const { return connection_; }

private:
    using Reply = std::function<void(HttpOutcome)>;
    struct Watch;
    struct Keys;
    struct Renewal;
    struct Pending;
    struct Download;

    // A request on the mailbox: with its token, and after a 401 one fresh login
    // with the stored password and one more try.
    using Step = ClientStep;
    struct Call {
        std::string method, path;
        std::shared_ptr<const std::string> body;  // null without one
        const char* content_type = nullptr;
        Step step;
    };
    // Sends one request, with `token` as its bearer when not empty. `content_type` goes with
    // a body; JSON by default.
    void _send(const std::string& method, const std::string& path, const std::string* body,
               const std::string& token, Reply reply, const char* content_type = nullptr,
               const Step& step = {});
    // Starts `request` through the connection as one of this client's; a
    // step of a cancelled operation ends at once as closed.
    std::shared_ptr<Pending> _start(HttpRequest request, Reply reply, bool paced, const Step& step = {});
    // A new operation's handle state.
    std::shared_ptr<Request::State> _ticket() const;
    void _send_download(const std::shared_ptr<Download>& download, const std::string& token, Reply reply,
                        const Step& step);
    void _send_on_mailbox(const std::string& method, const std::string& path, Reply reply);
    void _send_on_mailbox(Call call, Reply reply);
    // A request on the mailbox answered with the status `expected` (or any
    // success for any_success), its reply read by `read(outcome)` into the
    // completion's value; any other answer is the completion's failure.
    // Without a mailbox: `without_mailbox`, or unauthorized when none is given.
    static constexpr long any_success = -1;
    template <typename T, typename Read>
    Request _ask(Call call, long expected, Read read, Completion<T> completion,
                 std::optional<T> without_mailbox = std::nullopt);
    // One fresh login for `keys`, whose token `used_token` met a 401: at most
    // one per mailbox at a time, and everyone who met a 401 meanwhile waits
    // for it. `then` gets null once the token is new (also when someone else
    // renewed it meanwhile), or the reply that stands for the failure: the
    // login's own for a transient one (no connection, 429, 5xx), a bare 401
    // when the service refused the password.
    void _renew(const std::shared_ptr<Keys>& keys, const std::string& used_token,
                std::function<void(std::shared_ptr<HttpOutcome>)> then);
    // Makes `next` the stream of news and ends the one before.
    void _end_watch(std::shared_ptr<Watch> next);
    void _open_stream(std::shared_ptr<Watch> watch, std::chrono::steady_clock::time_point not_before);
    void _after_stream(std::shared_ptr<Watch> watch, const HttpOutcome& outcome, const std::string& used_token);
    // The wait a 429 asks for, within the connection's longest.
    std::chrono::seconds _wait_of(const HttpOutcome& outcome) const;
    Failure _failure_of(const HttpOutcome& outcome) const;
    // Takes the token of a 200 answer to POST /token as the keys of the
    // mailbox `address`; a reply without one is its failure.
    std::optional<Failure> _take_login(const HttpOutcome& login, const std::string& address,
                                       const std::string& secret, const std::string& account_id);
    std::string _segment(const std::string& text) const;
    std::shared_ptr<Keys> _keys() const;

    const Settings settings_;
    const std::shared_ptr<ServiceConnection> connection_;
    const bool own_connection_;

    mutable std::mutex mutex_;
    std::condition_variable settled_;  // a request of this client ended
    std::optional<std::string> email_;
    std::optional<std::string> password_;
    std::shared_ptr<Keys> keys_;  // the mailbox, null before one was created
    bool shut_down_ = false;
    std::vector<std::shared_ptr<Pending>> pending_;  // this client's requests out
    std::shared_ptr<Watch> watch_;  // the stream of news, null when none
};

}  // namespace skorvane
