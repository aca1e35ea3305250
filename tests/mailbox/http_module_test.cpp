// The network module: libcurl comes into the process with the first session,
// a session opened through the module talks to the service (over TLS too), and
// a module that cannot be loaded makes every request fail with a reason.
#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "mailbox/http_session.h"
#include "support/fake_service.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

bool libcurl_loaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libcurl") != std::string::npos) return true;
    return false;
}

HttpOutcome get(HttpSession& session, const std::string& url) {
    std::promise<HttpOutcome> done;
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    session.start(std::move(request), [&done](HttpOutcome outcome) { done.set_value(std::move(outcome)); });
    auto answer = done.get_future();
    EXPECT_EQ(answer.wait_for(10s), std::future_status::ready);
    return answer.get();
}

// Runs first in this process (gtest keeps the order of a file): nothing has
// loaded libcurl yet.
TEST(HttpModuleTest, LibcurlComesWithTheFirstSessionAndServesRequests) {
    EXPECT_FALSE(libcurl_loaded()) << "libcurl was in the process before any session";
    for (FakeService::Tls tls : {FakeService::Tls::off, FakeService::Tls::on}) {
        SCOPED_TRACE(tls == FakeService::Tls::on ? "https" : "http");
        FakeService service(tls);
        HttpSession::Options options;
        if (tls == FakeService::Tls::on) options.ca_file = service.ca_file();
        std::unique_ptr<HttpSession> session = HttpSession::open(options);
        ASSERT_NE(session, nullptr);
        EXPECT_TRUE(libcurl_loaded());
        const HttpOutcome outcome = get(*session, service.base() + "/domains");
        EXPECT_TRUE(outcome.ok()) << outcome.detail;
        EXPECT_EQ(outcome.status, 200);
        EXPECT_NE(outcome.body.find(FakeService::domain), std::string::npos) << outcome.body;
        session->shutdown();
    }
}

TEST(HttpModuleTest, WithoutTheModuleEveryRequestFailsAndSaysWhy) {
    FakeService service;
    std::unique_ptr<HttpSession> session = HttpSession::open({}, "skorvane_no_such_module.so");
    ASSERT_NE(session, nullptr);
    for (int i = 0; i < 2; ++i) {
        const HttpOutcome outcome = get(*session, service.base() + "/domains");
        EXPECT_EQ(outcome.error, TransportError::no_connection);
        EXPECT_NE(outcome.detail.find("network module"), std::string::npos) << outcome.detail;
    }
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace skorvane::testing
