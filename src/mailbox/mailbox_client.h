// The one object that talks to the disposable-mailbox web service.
//
// Every operation blocks on the network and is meant for worker threads. Several
// workers may use one client at once: the credentials and the default headers are
// guarded by one mutex that is held only while they are read or written, never
// across a request.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace skorvane {

class HttpSession;

// Thrown by every operation for a failed creation and for any transport or
// parse failure; what() is the text shown to the user.
class MailboxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
    };

    MailboxClient();
    explicit MailboxClient(Settings settings);
    ~MailboxClient();
    MailboxClient(const MailboxClient&) = delete;
    MailboxClient& operator=(const MailboxClient&) = delete;

    // Registers a new random mailbox and returns its address.
    std::string create_account();
    // The first page of the mailbox's messages; empty without a token.
    nlohmann::json get_inbox();
    // One whole message, or nothing when the service did not answer 200.
    std::optional<nlohmann::json> get_message(const std::string& msg_id);
    // True when the service answered 204.
    bool delete_message(const std::string& msg_id);

    // Guarded reads. An empty text counts as absent.
    std::optional<std::string> token() const;
    std::optional<std::string> email() const;
    std::optional<std::string> password() const;
    bool has_token() const;
    // The address whose mailbox the current token belongs to.
    std::optional<std::string> mailbox_address() const;

    const std::string& base() const { return base_; }

private:
    struct Reply;
    Reply _send(const std::string& method, const std::string& path, const std::string* json_body);

    const Settings settings_;
    const std::string base_;
    HttpSession& _session();

    std::once_flag session_started_;
    std::unique_ptr<HttpSession> session;

    mutable std::mutex mutex_;
    std::optional<std::string> token_;
    std::optional<std::string> email_;
    std::optional<std::string> password_;
    std::optional<std::string> mailbox_address_;
    std::string authorization_;  // default header value, "" when none
};

}  // namespace skorvane
