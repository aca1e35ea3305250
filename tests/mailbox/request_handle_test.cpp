// One handle per operation: cancelling it, letting it go or replacing it ends
// the operation, wherever its request is (queued at the connection, on the
// wire, past a login), and its completion is never called.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "client_fixture.h"
#include "mailbox/mailbox_client.h"
#include "mailbox/request.h"
#include "support/fake_service.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

// How a test lets go of a handle.
enum class LetGo { cancel, destroy, replace };

const char* name_of(LetGo how) {
    switch (how) {
        case LetGo::cancel:
            return "Cancelled";
        case LetGo::destroy:
            return "Destroyed";
        case LetGo::replace:
            return "Replaced";
    }
    return "?";
}

void let_go(std::optional<Request>& handle, LetGo how) {
    switch (how) {
        case LetGo::cancel:
            handle->cancel();
            break;
        case LetGo::destroy:
            handle.reset();
            break;
        case LetGo::replace:
            *handle = Request();
            break;
    }
}

// Where the request is when the handle goes.
enum class Where { queued, on_the_wire, waiting_for_a_login };

struct HandleCase {
    LetGo how;
    Where where;
};

class HandleTest : public ClientTest, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(HandleTest, ALetGoOperationNeverCallsItsCompletion) {
    const HandleCase c = GetParam();
    ASSERT_TRUE(succeeds(create(client)));
    service.add_message({{"id", "m1"}, {"subject", "S"}, {"text", "t"}});
    std::shared_ptr<Gate> gate;
    switch (c.where) {
        case Where::queued: {
            // The service asked to wait: the request stays at the connection.
            ScriptedReply limited;
            limited.status = 429;
            limited.headers = {{"Retry-After", "30"}};
            service.script_once("GET", "/messages/busy", limited);
            ASSERT_TRUE(fails_with(message(client, "busy"), FailureKind::rate_limited));
            break;
        }
        case Where::on_the_wire:
            gate = service.hold("GET", "/messages/m1");
            break;
        case Where::waiting_for_a_login:
            // Refused once: the one more try waits for a fresh login, held.
            service.script_once("GET", "/messages/m1", ScriptedReply{401, R"({"code":401})"});
            gate = service.hold("POST", "/token");
            break;
    }
    service.clear_requests();
    std::atomic<int> called{0};
    std::optional<Request> handle = client.get_message("m1", [&](Result<Message>) { ++called; });
    ASSERT_TRUE(handle->active());
    if (gate) {
        ASSERT_TRUE(gate->wait_arrived());
    }
    let_go(handle, c.how);
    if (gate) gate->release();
    // Everything still out has ended once shutdown returns.
    if (c.where == Where::on_the_wire) std::this_thread::sleep_for(100ms);
    client.shutdown();
    EXPECT_EQ(called.load(), 0);
    if (c.where == Where::queued) {
        EXPECT_TRUE(service.requests("GET", "/messages/m1").empty());
    } else if (c.where == Where::waiting_for_a_login) {
        // After the login the one more try is never sent.
        EXPECT_EQ(service.requests("GET", "/messages/m1").size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HandleTest,
                         ::testing::Values(HandleCase{LetGo::cancel, Where::queued},
                                           HandleCase{LetGo::destroy, Where::queued},
                                           HandleCase{LetGo::replace, Where::queued},
                                           HandleCase{LetGo::cancel, Where::on_the_wire},
                                           HandleCase{LetGo::destroy, Where::on_the_wire},
                                           HandleCase{LetGo::replace, Where::on_the_wire},
                                           HandleCase{LetGo::cancel, Where::waiting_for_a_login}),
                         [](const auto& info) {
                             const char* where = info.param.where == Where::queued ? "Queued"
                                                 : info.param.where == Where::on_the_wire
                                                     ? "OnTheWire"
                                                     : "WaitingForALogin";
                             return std::string(name_of(info.param.how)) + where;
                         });

TEST_F(ClientTest, ACancelledLoadIsTakenOffTheWire) {
    ASSERT_TRUE(succeeds(create(client)));
    // A large message, sent in chunks once let through.
    ScriptedReply large;
    large.chunked = true;
    large.body = R"({"id":"big","text":")" + std::string(24u << 20, 'x') + R"("})";
    service.script("GET", "/messages/big", large);
    auto gate = service.hold("GET", "/messages/big");
    std::atomic<int> called{0};
    Request load = client.get_message("big", [&](Result<Message>) { ++called; });
    ASSERT_TRUE(gate->wait_arrived());
    load.cancel();
    EXPECT_FALSE(load.active());
    gate->release();
    // The fake finds the connection closed before the reply's end.
    for (int i = 0; i < 500 && service.replies_cut_short() == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(service.replies_cut_short(), 1);
    client.shutdown();
    EXPECT_EQ(called.load(), 0);
}

TEST_F(ClientTest, AHandleThatEndedHoldsNothing) {
    ASSERT_TRUE(succeeds(create(client)));
    std::promise<void> ran;
    Request listing = client.get_inbox([&](auto) { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
    for (int i = 0; i < 100 && listing.active(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(listing.active());
    listing.cancel();  // changes nothing
    // Without a mailbox an operation ends at once, and so does its handle.
    MailboxClient fresh(settings_for(service));
    bool listed = false;
    const Request none = fresh.get_inbox([&](auto) { listed = true; });
    EXPECT_TRUE(listed);
    EXPECT_FALSE(none.active());
}

TEST_F(ClientTest, HeldRequestsAreCancelledWithTheirHolder) {
    ASSERT_TRUE(succeeds(create(client)));
    auto gate = service.hold("GET", "/messages");
    std::atomic<int> called{0};
    {
        Requests holder;
        holder.keep(client.get_inbox([&](auto) { ++called; }));
        ASSERT_TRUE(gate->wait_arrived());
        EXPECT_EQ(holder.active(), 1u);
    }
    gate->release();
    std::this_thread::sleep_for(100ms);
    client.shutdown();
    EXPECT_EQ(called.load(), 0);
}

}  // namespace
}  // namespace skorvane::testing
