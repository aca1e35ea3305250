// A MailboxClient wired to a fresh FakeService, shared by the client tests, and
// blocking forms of its operations for tests that want one answer at a time.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "mailbox/mailbox_client.h"
#include "support/fake_service.h"

namespace skorvane {

// Failures in test messages by their kind's name.
inline const char* name_of(FailureKind kind) {
    switch (kind) {
        case FailureKind::no_connection:
            return "no_connection";
        case FailureKind::timed_out:
            return "timed_out";
        case FailureKind::interrupted:
            return "interrupted";
        case FailureKind::unauthorized:
            return "unauthorized";
        case FailureKind::rate_limited:
            return "rate_limited";
        case FailureKind::http_status:
            return "http_status";
        case FailureKind::bad_reply:
            return "bad_reply";
        case FailureKind::too_large:
            return "too_large";
        case FailureKind::closed:
            return "closed";
        case FailureKind::domains_refused:
            return "domains_refused";
        case FailureKind::registration_refused:
            return "registration_refused";
        case FailureKind::token_refused:
            return "token_refused";
        case FailureKind::address_taken:
            return "address_taken";
        case FailureKind::address_refused:
            return "address_refused";
        case FailureKind::name_not_found:
            return "name_not_found";
        case FailureKind::connection_refused:
            return "connection_refused";
        case FailureKind::certificate_refused:
            return "certificate_refused";
        case FailureKind::tls_failed:
            return "tls_failed";
    }
    return "?";
}
inline void PrintTo(FailureKind kind, std::ostream* out) {
    *out << name_of(kind);
}

}  // namespace skorvane

namespace skorvane::testing {

// "kind (status N, "detail")" for a test message.
inline std::string described(const Failure& failure) {
    return std::string(name_of(failure.kind)) + " (status " + std::to_string(failure.http_status) + ", \"" +
           failure.detail + "\")";
}

// Passes when `result` is a failure of `kind`; says what it was otherwise.
template <typename T>
::testing::AssertionResult fails_with(const Result<T>& result, FailureKind kind) {
    if (result.ok())
        return ::testing::AssertionFailure() << "succeeded instead of failing with " << name_of(kind);
    if (result.failure().kind != kind)
        return ::testing::AssertionFailure()
               << "failed with " << described(result.failure()) << " instead of " << name_of(kind);
    return ::testing::AssertionSuccess();
}

// Passes when `result` holds a value; names the failure otherwise.
template <typename T>
::testing::AssertionResult succeeds(const Result<T>& result) {
    if (result.ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "failed with " << described(result.failure());
}

inline MailboxClient::Settings settings_for(const FakeService& service) {
    MailboxClient::Settings settings;
    settings.base = service.base();
    settings.ca_file = service.ca_file();
    return settings;
}

// Starts an operation with a completion and waits for its one result.
template <typename T, typename Start>
Result<T> await_result(Start start) {
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    auto done = [promise](Result<T> result) { promise->set_value(std::move(result)); };
    if constexpr (std::is_void_v<decltype(start(done))>) {
        start(done);
        return future.get();
    } else {
        // The operation's handle is held until its result is here.
        const auto held = start(done);
        return future.get();
    }
}

inline Result<Account> create(MailboxClient& client) {
    return await_result<Account>([&](auto done) { return client.create_account(done); });
}
inline Result<std::vector<MessageSummary>> inbox(MailboxClient& client) {
    return await_result<std::vector<MessageSummary>>([&](auto done) { return client.get_inbox(done); });
}
inline Result<Message> message(MailboxClient& client, const std::string& id) {
    return await_result<Message>([&](auto done) { return client.get_message(id, done); });
}
inline Result<Done> remove(MailboxClient& client, const std::string& id) {
    return await_result<Done>([&](auto done) { return client.delete_message(id, done); });
}

// The ids of a listed inbox, in order.
inline std::vector<std::string> ids_of(const std::vector<MessageSummary>& list) {
    std::vector<std::string> ids;
    for (const auto& summary : list) ids.push_back(summary.id);
    return ids;
}

class ClientTest : public ::testing::Test {
protected:
    FakeService service;
    MailboxClient client{settings_for(service)};
    // Operations of a test that nobody cancels, held to their end.
    Requests kept;

    // The Authorization header of the one logged request `method path`.
    std::optional<std::string> authorization_of(const std::string& method, const std::string& path) {
        auto logged = service.requests(method, path);
        EXPECT_EQ(logged.size(), 1u) << method << " " << path;
        if (logged.empty()) return std::nullopt;
        return logged.front().header("Authorization");
    }
};

}  // namespace skorvane::testing
