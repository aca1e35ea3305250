// A MailboxClient wired to a fresh FakeService, shared by the client tests, and
// blocking forms of its operations for tests that want one answer at a time.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "mailbox/mailbox_client.h"
#include "support/fake_service.h"

namespace skorvane::testing {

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
    start([promise](Result<T> result) { promise->set_value(std::move(result)); });
    return future.get();
}

inline Result<Account> create(MailboxClient& client) {
    return await_result<Account>([&](auto done) { client.create_account(done); });
}
inline Result<std::vector<MessageSummary>> inbox(MailboxClient& client) {
    return await_result<std::vector<MessageSummary>>([&](auto done) { client.get_inbox(done); });
}
inline Result<Message> message(MailboxClient& client, const std::string& id) {
    return await_result<Message>([&](auto done) { client.get_message(id, done); });
}
inline Result<Done> remove(MailboxClient& client, const std::string& id) {
    return await_result<Done>([&](auto done) { client.delete_message(id, done); });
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

    // The Authorization header of the one logged request `method path`.
    std::optional<std::string> authorization_of(const std::string& method, const std::string& path) {
        auto logged = service.requests(method, path);
        EXPECT_EQ(logged.size(), 1u) << method << " " << path;
        if (logged.empty()) return std::nullopt;
        return logged.front().header("Authorization");
    }
};

}  // namespace skorvane::testing
