// Many workers on one client at once, as the window's workers use it: one thread
// creating mailboxes again and again while others list, fetch, delete and read
// the credentials. Meant to run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client_fixture.h"

namespace skorvane::testing {
namespace {

using nlohmann::json;

TEST_F(ClientTest, WorkersAndCreationsOverlap) {
    constexpr int creations = 12;
    constexpr int workers = 8;
    constexpr int rounds = 15;

    // Some replies are slow, so requests really overlap in the session.
    ScriptedReply slow;
    slow.body = R"({"id":"slow","subject":"slow"})";
    slow.delay = std::chrono::milliseconds(150);
    service.script("GET", "/messages/slow", slow);

    std::mutex seen_mutex;
    std::set<std::string> issued;  // tokens the creator got, in full
    std::set<std::string> seen;    // tokens the readers saw
    std::atomic<int> failures{0};

    client.create_account();
    issued.insert(client.token().value());

    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < creations; ++i) {
            try {
                service.add_message({{"id", "m" + std::to_string(i)}, {"subject", "s"}});
                const std::string address = client.create_account();
                const std::string token = client.token().value();
                std::lock_guard lock(seen_mutex);
                issued.insert(token);
                if (address.find('@') == std::string::npos) ++failures;
            } catch (const MailboxError&) {
                ++failures;
            }
        }
    });
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (int r = 0; r < rounds; ++r) {
                try {
                    const json inbox = client.get_inbox();
                    if (!inbox.is_array()) ++failures;
                    for (const auto& summary : inbox) {
                        auto full = client.get_message(summary.at("id").get<std::string>());
                        if (full && !full->is_object()) ++failures;
                    }
                    auto slow_one = client.get_message("slow");
                    if (!slow_one || slow_one->value("id", "") != "slow") ++failures;
                    if ((w + r) % 3 == 0) client.delete_message("m" + std::to_string(r));
                    auto token = client.token();
                    auto address = client.mailbox_address();
                    if (!token || !address || !client.email() || !client.password()) ++failures;
                    std::lock_guard lock(seen_mutex);
                    seen.insert(*token);
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) t.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(issued.size(), creations + 1u);
    for (const auto& token : seen) EXPECT_TRUE(issued.count(token)) << token;

    // Every request after the first creation carried one whole issued token.
    std::set<std::string> headers;
    for (const auto& token : issued) headers.insert("Bearer " + token);
    std::size_t authorized = 0;
    for (const auto& logged : service.requests()) {
        auto auth = logged.header("Authorization");
        if (!auth) continue;
        ++authorized;
        EXPECT_TRUE(headers.count(*auth)) << logged.method << " " << logged.path << ": " << *auth;
    }
    EXPECT_GT(authorized, static_cast<std::size_t>(workers * rounds));
    EXPECT_EQ(client.mailbox_address(), client.email());
}

}  // namespace
}  // namespace skorvane::testing
