// The one object that talks to the disposable-mailbox web service.
//
// Every operation returns at once and hands its result to a completion that
// runs exactly once, on the client's network thread (or at once on the caller's
// thread when no request is needed). Completions must be quick and never block:
// they are meant to post the result to where it is used. No reply can end the
// process: one that cannot be read, or a handler of the client's that throws on
// the way, is a bad_reply; what a completion itself throws is dropped. Several operations may be out at
// once; the credentials and the default headers are guarded by one mutex that
// is held only while they are read or written, never across a request.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mailbox/mailbox_types.h"

namespace skorvane {

class HttpSession;
struct HttpOutcome;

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
    };
    template <typename T>
    using Completion = std::function<void(Result<T>)>;

    MailboxClient();
    explicit MailboxClient(Settings settings);
    // Shuts down first, so no completion runs after the client is gone. Never
    // from one of its own completions.
    ~MailboxClient();
    MailboxClient(const MailboxClient&) = delete;
    MailboxClient& operator=(const MailboxClient&) = delete;

    // Registers a new random mailbox and logs in to it.
    void create_account(Completion<Account> done);
    // The first page of the mailbox's messages; an empty list without a token.
    void get_inbox(Completion<std::vector<MessageSummary>> done);
    // One whole message.
    void get_message(const std::string& msg_id, Completion<Message> done);
    // Succeeds when the service answered 204.
    void delete_message(const std::string& msg_id, Completion<Done> done);

    // The service lists this many messages a page.
    static constexpr std::size_t page_size = 30;
    // Page `page` (from 1) of the mailbox's messages, newest first.
    void get_inbox_page(int page, Completion<InboxPage> done);
    // Marks the message read on the service (PATCH {"seen": true}).
    void mark_seen(const std::string& msg_id, Completion<Done> done);

    // Logs in to a mailbox registered before (POST /token, once): from then on
    // the client works on it as on one it created. A refusal is unauthorized.
    void log_in(const std::string& address, const std::string& password, const std::string& account_id,
                Completion<Account> done);
    // Ends the account on the service (DELETE /accounts/{id}); succeeds on 204.
    void delete_account(Completion<Done> done);
    // How full the mailbox is (GET /me).
    void get_me(Completion<Usage> done);

    // Live news of the current mailbox: holds one stream from the service's
    // event hub and calls `on_event` (on the network thread) once for every
    // event, whatever it holds. A dropped or silent stream is opened again after
    // growing pauses; a 401 renews the session first. A later call replaces the
    // stream; stop_watching() and shutdown() end it. Needs a mailbox.
    void watch_mailbox(std::function<void()> on_event);
    void stop_watching();

    // Ends every request still out (their completions run with
    // FailureKind::closed) and stops the network thread. Later operations fail
    // at once.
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

private:
    using Reply = std::function<void(HttpOutcome)>;
    struct Watch;

    // Sends one request with the current default headers.
    // `content_type` goes with a body; JSON by default.
    void _send(const std::string& method, const std::string& path, const std::string* json_body, Reply reply,
               const char* content_type = nullptr);
    // A request on the mailbox: with its token, and after a 401 one fresh login
    // with the stored password and one more try.
    struct Call {
        std::string method, path;
        std::shared_ptr<const std::string> body;  // null without one
        const char* content_type = nullptr;
    };
    void _send_on_mailbox(const std::string& method, const std::string& path, Reply reply);
    void _send_on_mailbox(Call call, Reply reply);
    void _renew_and_retry(Call call, const std::string& used_token, Reply reply);
    // One fresh login with the stored password of the mailbox whose token was
    // `used_token`; `then(true)` once the token is new (also when someone else
    // renewed it meanwhile), `then(false)` when that failed.
    void _renew(const std::string& used_token, std::function<void(bool)> then);
    // Makes `next` the stream of news and ends the one before.
    void _end_watch(std::shared_ptr<Watch> next);
    void _open_stream(std::shared_ptr<Watch> watch, std::chrono::steady_clock::time_point not_before);
    void _after_stream(std::shared_ptr<Watch> watch, const HttpOutcome& outcome, const std::string& used_token);
    // Remembers a 429's wait, which delays every later request.
    void _note_rate_limit(const HttpOutcome& outcome);
    Failure _failure_of(const HttpOutcome& outcome) const;

    const Settings settings_;

    mutable std::mutex mutex_;
    std::unique_ptr<HttpSession> session_;  // made on the first request, never replaced
    std::optional<std::string> token_;
    std::optional<std::string> email_;
    std::optional<std::string> password_;
    std::optional<std::string> mailbox_address_;
    std::optional<std::string> mailbox_password_;
    std::optional<std::string> account_id_;
    std::string authorization_;  // default header value, "" when none
    std::chrono::steady_clock::time_point not_before_{};
    bool shut_down_ = false;
    std::shared_ptr<Watch> watch_;  // the stream of news, null when none
};

}  // namespace skorvane
