// The client's manners towards the service and its hub: a stream that is not
// called back faster than its pauses allow, one login for many refusals, the
// service's wait read in either form, and one budget for everyone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <thread>

#include "client_fixture.h"
#include "mailbox/service_connection.h"
#include "support/fake_hub.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ScriptedReply status(int code, std::vector<std::pair<std::string, std::string>> headers = {}) {
    ScriptedReply r;
    r.status = code;
    r.body = code == 401 ? R"({"code":401})" : "";
    r.headers = std::move(headers);
    return r;
}

// A client whose hub pauses are a twentieth of the real ones: first 50 ms,
// doubling, at most 3 s; "6 tries in 60 s" becomes "6 in 3 s".
class StreamTest : public ClientTest {
protected:
    FakeHub hub;
    MailboxClient streaming{[this] {
        MailboxClient::Settings s = settings_for(service);
        s.hub_base = hub.base();
        s.hub_backoff.first = 50ms;
        s.hub_backoff.most = 3s;
        s.hub_steady = 1h;
        return s;
    }()};
    std::atomic<int> events{0};

    void SetUp() override {
        ASSERT_TRUE(succeeds(create(streaming)));
        streaming.watch_mailbox([this] { ++events; });
    }
};

TEST_F(StreamTest, AHubThatOnlyKeepsAliveAndHangsUpIsCalledBackOnTheGrowingPauses) {
    const auto start = Clock::now();
    std::size_t answered = 0;
    while (Clock::now() - start < 3s) {
        if (!hub.wait_for_connections(answered + 1, 100ms)) continue;
        ++answered;
        hub.send_keepalive();
        hub.finish();
    }
    // The first connection and at most six more.
    EXPECT_LE(hub.connections().size(), 7u);
    EXPECT_GE(hub.connections().size(), 4u);
    EXPECT_EQ(events.load(), 0);
}

TEST_F(StreamTest, ReconnectingSendsTheLastEventIdAndWaitsAsLongAsTheHubAsks) {
    ASSERT_TRUE(hub.wait_for_connected(1, 5s));
    hub.send_raw("retry: 700\n\n");
    hub.send_event("{}", "", "ev-7");
    for (auto until = Clock::now() + 5s; events.load() < 1 && Clock::now() < until;) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(events.load(), 1);
    hub.drop();
    ASSERT_TRUE(hub.wait_for_connections(2, 5s));
    const auto connections = hub.connections();
    EXPECT_FALSE(connections[0].last_event_id.has_value());
    EXPECT_EQ(connections[1].last_event_id, "ev-7");
    // Jitter never brings it back before the hub's own retry.
    EXPECT_GE(connections[1].at - connections[0].at, 700ms);
}

TEST(StreamWithoutAccount, AMailboxWithoutAnAccountIdOpensNoStream) {
    FakeService service;
    FakeHub hub;
    MailboxClient::Settings s = settings_for(service);
    s.hub_base = hub.base();
    MailboxClient client(s);
    ScriptedReply registered;
    registered.status = 201;
    registered.body = R"({"address":"x@fake.test"})";
    service.script("POST", "/accounts", registered);
    ScriptedReply token;
    token.body = R"({"token":"t1"})";
    service.script("POST", "/token", token);
    ASSERT_TRUE(succeeds(create(client)));
    ASSERT_FALSE(client.account_id().has_value());
    client.watch_mailbox([] {});
    EXPECT_FALSE(hub.wait_for_connections(1, 500ms));
}

TEST_F(StreamTest, AStreamEndedWhileItStartsEndsAtOnce) {
    // Replaced from another thread while its start is under way, many times.
    for (int i = 0; i < 40; ++i) {
        std::thread other([this] { streaming.stop_watching(); });
        streaming.watch_mailbox([] {});
        other.join();
        streaming.stop_watching();
    }
    // Nothing keeps a stream open: none waits for a byte or the silence.
    EXPECT_TRUE(hub.wait_for_connected(0, 2s));
}

TEST_F(ClientTest, ThreeRefusalsAtOnceMakeOneLogin) {
    ASSERT_TRUE(succeeds(create(client)));
    for (const char* id : {"a", "b", "c"}) {
        service.add_message({{"id", id}});
        service.script_once("GET", std::string("/messages/") + id, status(401));
    }
    auto login = service.hold("POST", "/token");
    service.clear_requests();
    std::vector<std::future<Result<Message>>> results;
    for (const char* id : {"a", "b", "c"}) {
        auto promise = std::make_shared<std::promise<Result<Message>>>();
        results.push_back(promise->get_future());
        kept.keep(client.get_message(id, [promise](Result<Message> got) { promise->set_value(std::move(got)); }));
    }
    ASSERT_TRUE(login->wait_arrived());
    // The other refusals come back while the one login is held.
    std::this_thread::sleep_for(300ms);
    login->release();
    for (auto& result : results) EXPECT_TRUE(succeeds(result.get()));
    EXPECT_EQ(service.requests("POST", "/token").size(), 1u);
    const std::string fresh = "Bearer " + client.token().value();
    for (const char* id : {"a", "b", "c"}) {
        const auto sent = service.requests("GET", std::string("/messages/") + id);
        ASSERT_EQ(sent.size(), 2u) << id;
        EXPECT_EQ(sent[1].header("Authorization"), fresh) << id;
    }
}

// "Sun, 06 Nov 1994 08:49:37 GMT" for `seconds` from now.
std::string http_date(int seconds) {
    const std::time_t when = std::time(nullptr) + seconds;
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

TEST_F(ClientTest, RetryAfterAsAnHttpDateIsHonoured) {
    ASSERT_TRUE(succeeds(create(client)));
    service.script_once("GET", "/messages", status(429, {{"Retry-After", http_date(3)}}));
    service.clear_requests();
    const auto refused = inbox(client);
    ASSERT_TRUE(fails_with(refused, FailureKind::rate_limited));
    EXPECT_GE(refused.failure().retry_after, 2s);
    EXPECT_LE(refused.failure().retry_after, 3s);
    ASSERT_TRUE(succeeds(inbox(client)));
    const auto sent = service.requests("GET", "/messages");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_GE(sent[1].at - sent[0].at, refused.failure().retry_after - 1s);
}

TEST_F(ClientTest, TheServicesWaitIsFollowedForTenMinutesAtMost) {
    ASSERT_TRUE(succeeds(create(client)));
    service.script_once("GET", "/messages", status(429, {{"Retry-After", "86400"}}));
    const auto refused = inbox(client);
    ASSERT_TRUE(fails_with(refused, FailureKind::rate_limited));
    EXPECT_EQ(refused.failure().retry_after, 600s);
}

TEST_F(ClientTest, ACreationRefusedWithA429WaitsBeforeTheNext) {
    service.script_once("POST", "/accounts", status(429, {{"Retry-After", "2"}}));
    const auto refused = create(client);
    ASSERT_TRUE(fails_with(refused, FailureKind::rate_limited));
    EXPECT_EQ(refused.failure().retry_after, 2s);
    // The next one within the wait asks nothing of the service.
    service.clear_requests();
    const auto again = create(client);
    ASSERT_TRUE(fails_with(again, FailureKind::rate_limited));
    EXPECT_GE(again.failure().retry_after, 1s);
    EXPECT_TRUE(service.requests().empty());
    // Other requests are not held back by it.
    std::this_thread::sleep_for(2100ms);
    EXPECT_TRUE(succeeds(create(client)));
}

TEST(ServiceBudget, TwoMailboxesBurstingTogetherMeetNo429) {
    FakeService service;
    auto connection = std::make_shared<ServiceConnection>();
    MailboxClient first(settings_for(service), connection);
    MailboxClient second(settings_for(service), connection);
    Requests kept;
    ASSERT_TRUE(succeeds(create(first)));
    for (int i = 0; i < 12; ++i) service.add_message({{"id", "a" + std::to_string(i)}});
    ASSERT_TRUE(succeeds(create(second)));
    service.limit_rate(8);
    std::atomic<int> left{0}, failed{0};
    std::promise<void> all;
    auto count = [&](const auto& result) {
        if (!result.ok()) ++failed;
        if (--left == 0) all.set_value();
    };
    left = 12 + 12;
    // A delete-all on one, a burst of refreshes on the other, at once.
    for (int i = 0; i < 12; ++i) {
        kept.keep(first.delete_message("a" + std::to_string(i), count));
        kept.keep(second.get_inbox(count));
    }
    all.get_future().wait();
    EXPECT_EQ(service.rate_limited(), 0);
    EXPECT_EQ(failed.load(), 0);
}

}  // namespace
}  // namespace skorvane::testing

namespace skorvane::testing {
namespace {

// Kept mailboxes logging in again at start-up are background work: a click
// meanwhile goes out within the first span, ahead of them.
TEST(ServiceBudget, AClickGoesAheadOfMailboxesBeingRestored) {
    FakeService service;
    auto connection = std::make_shared<ServiceConnection>();
    MailboxClient reader(settings_for(service), connection);
    ASSERT_TRUE(succeeds(create(reader)));
    service.add_message({{"id", "m1"}});
    std::this_thread::sleep_for(1200ms);  // the creation's span is over
    service.clear_requests();

    constexpr int restored = 30;
    std::vector<std::unique_ptr<MailboxClient>> kept_boxes;
    Requests kept;
    std::atomic<int> left{restored + 1};
    std::promise<void> all;
    auto count = [&](const auto&) {
        if (--left == 0) all.set_value();
    };
    for (int i = 0; i < restored; ++i) {
        kept_boxes.push_back(std::make_unique<MailboxClient>(settings_for(service), connection));
        const std::string n = std::to_string(i);
        kept.keep(kept_boxes.back()->log_in("kept" + n + "@fake.test", "secret", "id" + n, count,
                                            MailboxClient::Priority::background));
    }
    kept.keep(reader.get_message("m1", count));
    ASSERT_EQ(all.get_future().wait_for(30s), std::future_status::ready);
    const auto logged = service.requests();
    ASSERT_EQ(logged.size(), static_cast<std::size_t>(restored + 1));
    std::size_t click = logged.size();
    for (std::size_t i = 0; i < logged.size(); ++i)
        if (logged[i].path == "/messages/m1") click = i;
    // Within the first span's eight requests.
    EXPECT_LT(click, 8u);
}

}  // namespace
}  // namespace skorvane::testing
