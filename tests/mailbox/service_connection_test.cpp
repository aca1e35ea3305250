// The connection's scheduler: a wait the service asked for holds back every
// request not yet on the wire, the user's requests go before queued
// background ones, and background work never takes the span's last slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mailbox/http_session.h"
#include "mailbox/service_connection.h"
#include "support/fake_service.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Priority = ServiceConnection::Priority;

HttpRequest get(const FakeService& service, const std::string& path) {
    HttpRequest request;
    request.method = "GET";
    request.url = service.base() + path;
    return request;
}

// Counts completions and waits for a number of them.
class Ended {
public:
    HttpSession::Completion make(std::function<void(const HttpOutcome&)> also = {}) {
        return [this, also](HttpOutcome outcome) {
            if (also) also(outcome);
            std::lock_guard lock(mutex_);
            ++count_;
            changed_.notify_all();
        };
    }
    bool wait(int n, std::chrono::milliseconds timeout = 20s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return count_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// Arrival times at the fake of `method path` requests, in order.
std::vector<Clock::time_point> arrivals(const FakeService& service) {
    std::vector<Clock::time_point> at;
    for (const auto& r : service.requests()) at.push_back(r.at);
    std::sort(at.begin(), at.end());
    return at;
}

struct WaitCase {
    int retry_after;  // seconds
    int queued;       // requests queued together with the refused one
};

class ServiceWait : public ::testing::TestWithParam<WaitCase> {};

// The first request is held at the fake while the budget's first span goes
// out; the rest wait here. Then it is refused with a 429 and a Retry-After:
// nothing more may reach the fake before that wait is over.
TEST_P(ServiceWait, NothingHeldReachesTheServiceBeforeItsTime) {
    const WaitCase c = GetParam();
    // Over TLS, where the requests of one span go out side by side on
    // connections of their own instead of waiting for the first to answer.
    FakeService service(FakeService::Tls::on);
    ServiceConnection::Options options;
    options.http.ca_file = service.ca_file();
    // A span longer than the test's own set-up may take on a loaded machine
    // (no second span's requests go out before the refusal is in), and
    // shorter than the waits asked for, which alone then hold the rest.
    options.span = 3s;
    ServiceConnection connection(options);
    ScriptedReply refused;
    refused.status = 429;
    refused.headers = {{"Retry-After", std::to_string(c.retry_after)}};
    service.script_once("GET", "/first", refused);
    auto gate = service.hold("GET", "/first");

    Ended ended;
    std::atomic<Clock::time_point> refused_at{Clock::time_point::max()};
    connection.start(get(service, "/first"), ended.make([&](const HttpOutcome& outcome) {
        if (outcome.ok() && outcome.status == 429) {
            refused_at = Clock::now();
            connection.wait_for(outcome.retry_wait.value_or(1s));
        }
    }));
    for (int i = 0; i < c.queued; ++i) connection.start(get(service, "/r" + std::to_string(i)), ended.make());
    ASSERT_TRUE(gate->wait_arrived());
    // The first span's budget (8 requests, the held one among them) has gone out.
    const auto first_span = static_cast<std::size_t>(std::min(8, c.queued + 1));
    // (Several TLS handshakes at once: on a loaded machine they take a while.)
    for (int i = 0; i < 2000 && service.requests().size() < first_span; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(service.requests().size(), first_span);
    const Clock::time_point released = Clock::now();
    gate->release();
    ASSERT_TRUE(ended.wait(c.queued + 1));

    const std::vector<Clock::time_point> at = arrivals(service);
    ASSERT_EQ(at.size(), static_cast<std::size_t>(c.queued + 1));
    ASSERT_LT(refused_at.load(), Clock::time_point::max());
    const auto due = released + std::chrono::seconds(c.retry_after);
    for (std::size_t i = first_span; i < at.size(); ++i) {
        EXPECT_GE(at[i], due) << "request " << i << " came "
                              << std::chrono::duration_cast<std::chrono::milliseconds>(due - at[i]).count()
                              << " ms before the wait was over";
    }
}

INSTANTIATE_TEST_SUITE_P(RetryAfterAndQueue, ServiceWait,
                         ::testing::Values(WaitCase{4, 9}, WaitCase{4, 12}, WaitCase{5, 19}),
                         [](const auto& info) {
                             return "wait" + std::to_string(info.param.retry_after) + "s_queued" +
                                    std::to_string(info.param.queued);
                         });

ServiceConnection::Options small_budget(int per_span, std::chrono::milliseconds span) {
    ServiceConnection::Options options;
    options.requests_per_span = per_span;
    options.span = span;
    return options;
}

TEST(ServicePriority, TheUsersRequestOvertakesQueuedBackgroundWork) {
    FakeService service;
    ServiceConnection connection(small_budget(3, 400ms));
    Ended ended;
    constexpr int background = 12;
    for (int i = 0; i < background; ++i)
        connection.start(get(service, "/b" + std::to_string(i)), ended.make(),
                         ServiceConnection::Pace::service, Priority::background);
    connection.start(get(service, "/click"), ended.make(), ServiceConnection::Pace::service, Priority::user);
    ASSERT_TRUE(ended.wait(background + 1));
    const auto logged = service.requests();
    ASSERT_EQ(logged.size(), static_cast<std::size_t>(background + 1));
    std::size_t click = 0;
    for (std::size_t i = 0; i < logged.size(); ++i)
        if (logged[i].path == "/click") click = i;
    // At most the first span's background requests (two of three slots) were
    // ahead of it; the click took the slot kept for the user.
    EXPECT_LE(click, 2u);
}

TEST(ServicePriority, BackgroundWorkLeavesASlotOfEverySpan) {
#if defined(__SANITIZE_THREAD__)
    // Read from when requests reach the service: under the thread checker's
    // slowdown the first connection's set-up alone bunches up those after it.
    GTEST_SKIP() << "timed by arrivals; run in the ordinary build";
#endif
    FakeService service;
    constexpr auto span = 300ms;
    ServiceConnection connection(small_budget(4, span));
    Ended ended;
    constexpr int background = 12;
    for (int i = 0; i < background; ++i)
        connection.start(get(service, "/b" + std::to_string(i)), ended.make(),
                         ServiceConnection::Pace::service, Priority::background);
    ASSERT_TRUE(ended.wait(background));
    const std::vector<Clock::time_point> at = arrivals(service);
    ASSERT_EQ(at.size(), static_cast<std::size_t>(background));
    // Any four of them spread over more than a span: three at most in one.
    for (std::size_t i = 3; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 3], span - 20ms) << "requests " << i - 3 << ".." << i;
}

TEST(ServiceCancel, AHeldRequestNeverReachesTheService) {
    FakeService service;
    ServiceConnection connection(small_budget(1, 300ms));
    Ended ended;
    std::atomic<int> closed{0};
    auto count_closed = [&](const HttpOutcome& o) {
        if (o.error == TransportError::closed) ++closed;
    };
    connection.start(get(service, "/a"), ended.make(count_closed));
    const auto held = connection.start(get(service, "/b"), ended.make(count_closed));
    connection.start(get(service, "/c"), ended.make(count_closed));
    connection.cancel(held);
    ASSERT_TRUE(ended.wait(3));
    EXPECT_EQ(closed.load(), 1);
    EXPECT_TRUE(service.requests("GET", "/b").empty());
    EXPECT_EQ(service.requests().size(), 2u);
}

}  // namespace
}  // namespace skorvane::testing
