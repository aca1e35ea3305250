// What the mailbox client hands back: typed values, or a failure that says what
// went wrong. No text meant for people is made here; the window words it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace skorvane {

// One entry of the mailbox's message list.
struct MessageSummary {
    std::string id;
    std::optional<std::string> subject;  // absent when the service sent none
    std::optional<std::string> sender;   // "from" -> "address"; absent when missing
    std::string created_at;              // ISO 8601, "" when missing
    bool seen = false;                   // read, as the service keeps it
    // When the service will delete it (ISO 8601); absent when it sent none.
    std::optional<std::string> retention_date;
};

// One page of the mailbox's message list.
struct InboxPage {
    int page = 1;  // counted from 1
    std::vector<MessageSummary> messages;
    // The messages of the whole mailbox, as the service counts them; the
    // entries of this page when it sent no count.
    std::size_t total = 0;
};

// A file that came with a message.
struct Attachment {
    std::string id;
    std::string filename;      // as the sender named it, "" when none
    std::string content_type;  // "" when none
    std::uint64_t size = 0;    // bytes, 0 when the service sent none
    // Where the service serves it: a path on the service ("/messages/..") or
    // a whole URL; "" when none.
    std::string download_url;
    // Part of the HTML body (an inline image), not a file of its own.
    bool related = false;
    // The Content-ID the HTML body refers to with "cid:", "" when none.
    std::string content_id;
};

// One whole message.
struct Message {
    std::string id;
    std::optional<std::string> subject;
    std::optional<std::string> sender;
    std::string text;  // plain-text body, "" when none
    std::string html;  // HTML body, "" when none
    std::optional<std::string> retention_date;  // as in MessageSummary
    std::vector<Attachment> attachments;        // in the service's order
    std::string sender_name;  // "from" -> "name", as the sender wrote it; "" when none
};

// How full a mailbox is (GET /me), in bytes.
struct Usage {
    std::uint64_t used = 0;
    std::uint64_t quota = 0;  // 0 when the service sent none
};

// A mailbox the service registered.
struct Account {
    std::string id;       // the account's id on the service, "" when it sent none
    std::string address;  // the mailbox's e-mail address
};

// A service of the family that speaks the same API at its own address.
struct Provider {
    std::string name;      // as the user sees it, and a kept mailbox remembers it
    std::string base;      // the API, no trailing slash
    std::string hub_base;  // the event hub; "" when it has none (no live news)
};

// What a new mailbox is to be; an empty field is chosen by the client.
struct NewAccount {
    std::string name;      // before the "@"; empty for a random one
    std::string domain;    // empty for the newest the service offers
    std::string password;  // empty for a random one
};

enum class FailureKind {
    no_connection,         // the service could not be reached
    timed_out,             // the service did not answer in time
    interrupted,           // the connection broke off during the reply
    unauthorized,          // 401, also after a fresh login
    rate_limited,          // 429; `retry_after` says for how long
    http_status,           // another status than the expected one
    bad_reply,             // a body that is not the expected JSON
    too_large,             // a reply body over the size limit
    closed,                // the client was shut down
    domains_refused,       // creation: the domain list was refused
    registration_refused,  // creation: the account was not registered
    token_refused,         // creation: no token for the new account
    address_taken,         // creation: the chosen address is someone's already
    address_refused,       // creation: the service does not take the chosen address
    name_not_found,        // the service's (or the proxy's) name has no address
    connection_refused,    // the address was found, but nothing took the connection
    certificate_refused,   // the service's certificate did not pass the check
    tls_failed,            // the TLS handshake failed for another reason
};

struct Failure {
    FailureKind kind = FailureKind::interrupted;
    long http_status = 0;  // the status, where one was received
    std::chrono::seconds retry_after{0};
    std::string detail;  // the transport's or the JSON reader's own words, may be ""
};

// A value or the failure that stands in its place.
template <typename T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    const T& value() const { return std::get<0>(state_); }
    T& value() { return std::get<0>(state_); }
    const Failure& failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

using Done = std::monostate;

}  // namespace skorvane
