// A MailboxClient wired to a fresh FakeService, shared by the client tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "mailbox/mailbox_client.h"
#include "support/fake_service.h"

namespace skorvane::testing {

inline MailboxClient::Settings settings_for(const FakeService& service) {
    MailboxClient::Settings settings;
    settings.base = service.base();
    settings.ca_file = service.ca_file();
    return settings;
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
