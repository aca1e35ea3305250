// Mail the moment it arrives: every open mailbox holds the event hub's stream
// for itself, and every event brings its list up to date. The periodic refresh is
// an hour away in these tests, so whatever shows up came through the stream.
#include <QLabel>
#include <QPushButton>

#include "mail_flow_support.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

class LivePushTest : public WindowTest {
protected:
    std::size_t list_requests() const { return service.requests("GET", "/messages").size(); }
    // Waits, with the window's events flowing, for the hub's n-th connection and
    // for it to be open.
    bool connection_open(std::size_t n) {
        return wait_until([&] { return hub.connections().size() >= n && hub.connected() == 1; });
    }
    // Sends a message to the mailbox and tells the hub about it, as the service
    // does; true once its card is on screen.
    bool arrives(const std::string& id, const std::string& event_data = R"({"@type":"Message"})") {
        service.add_message(full_message(id, "Тема " + id, "s@example.org", "Текст"));
        hub.send_event(event_data);
        return wait_until([&] { return row_of(*window, id).has_value(); });
    }
    // The token the window used last for its mailbox's list, as it sent it.
    std::string last_list_authorization() const {
        const auto lists = service.requests("GET", "/messages");
        return lists.empty() ? std::string{} : lists.back().header("Authorization").value_or("");
    }
    // The account a token of the fake service is for: it ends with the id.
    static std::string account_of(const std::string& authorization) {
        const std::size_t at = authorization.find("-acc-");
        return at == std::string::npos ? std::string{} : authorization.substr(at + 1);
    }
};

TEST_F(LivePushTest, OneStreamPerMailboxWithItsTopicAndToken) {
    create_mailbox();
    ASSERT_TRUE(connection_open(1));
    const HubConnection first = hub.connections().front();
    const std::string first_token = last_list_authorization();
    ASSERT_TRUE(first_token.starts_with("Bearer ")) << first_token;
    const std::string account = account_of(first_token);
    ASSERT_FALSE(account.empty());
    EXPECT_EQ(first.topics, std::vector<std::string>{"/accounts/" + account});
    EXPECT_EQ(first.accept, "text/event-stream");
    EXPECT_EQ(first.authorization, first_token);

    // A second mailbox opens a stream of its own beside the first one.
    create_mailbox();
    ASSERT_TRUE(hub.wait_for_connected(2, 5s));
    ASSERT_EQ(hub.connections().size(), 2u);
    const HubConnection second = hub.connections().back();
    const std::string second_token = last_list_authorization();
    EXPECT_NE(second_token, first_token);
    EXPECT_EQ(second.topics, std::vector<std::string>{"/accounts/" + account_of(second_token)});
    EXPECT_EQ(second.authorization, second_token);
    EXPECT_NE(second.topics, first.topics);

    // Closing a mailbox ends its stream; the other one stays.
    click(find("close_mailbox_btn"));
    EXPECT_TRUE(hub.wait_for_connected(1, 5s));
    pump(100ms);
    EXPECT_EQ(hub.connected(), 1u);
    EXPECT_EQ(hub.connections().size(), 2u) << "the stream left was opened anew";

    // Closing the window ends it at once.
    window->close();
    ASSERT_TRUE(wait_until([&] { return window.isNull(); }));
    EXPECT_TRUE(hub.wait_for_connected(0, 5s));
}

TEST_F(LivePushTest, AnEventBringsTheMailAndABurstFoldsIntoFewRefreshes) {
    create_mailbox();
    ASSERT_TRUE(connection_open(1));
    ASSERT_TRUE(arrives("m1"));
    // Nothing was open yet, so the new message opens.
    EXPECT_TRUE(wait_for_status("Письмо загружено: Тема m1"));

    // Ten events at once: one refresh, perhaps one follow-up, never ten.
    const std::size_t before = list_requests();
    service.add_message(full_message("m2", "Тема m2", "s@example.org", "Текст"));
    for (int i = 0; i < 10; ++i) hub.send_event("{}");
    ASSERT_TRUE(wait_until([&] { return row_of(*window, "m2").has_value(); }));
    pump(300ms);
    EXPECT_LE(list_requests(), before + 2);
}

TEST_F(LivePushTest, SurvivesDropsMalformedEventsAndAnExpiredSession) {
    create_mailbox();
    ASSERT_TRUE(connection_open(1));

    // A dropped stream is opened again, and events flow as before.
    hub.drop();
    ASSERT_TRUE(connection_open(2));
    ASSERT_TRUE(arrives("after-drop"));

    // Garbage, a keep-alive and an event of an unexpected shape.
    hub.send_raw("\xff\xfe garbage without a colon\r\n:\n\n");
    hub.send_keepalive();
    ASSERT_TRUE(arrives("odd-shape", "2\n{\"@type\":\"Account\",\"used\":1}"));

    // The hub refuses the token: one fresh login, then the stream is back.
    const std::size_t logins = service.requests("POST", "/token").size();
    hub.refuse_next(401);
    hub.drop();
    ASSERT_TRUE(connection_open(4)) << hub.connections().size();
    EXPECT_EQ(hub.connections()[2].status, 401);
    EXPECT_EQ(service.requests("POST", "/token").size(), logins + 1);
    ASSERT_TRUE(arrives("after-401"));
    // The stream is back with the fresh token, the one the lists use now.
    const std::string fresh = last_list_authorization();
    EXPECT_EQ(hub.connections().back().authorization, fresh);
    EXPECT_NE(hub.connections()[2].authorization, fresh);
}

TEST_F(LivePushTest, SilentStreamIsOpenedAgain) {
    auto settings = window_settings();
    settings.core.client.hub_silence = 300ms;
    open_window(settings);
    create_mailbox();
    ASSERT_TRUE(connection_open(1));
    // Nothing comes, not even a keep-alive: the window gives the stream up.
    ASSERT_TRUE(wait_until([&] { return hub.connections().size() >= 2; }));
    ASSERT_TRUE(connection_open(2));
    ASSERT_TRUE(arrives("after-silence"));
}

TEST_F(LivePushTest, WithoutPushOnlyThePeriodicRefreshBringsMail) {
    auto settings = window_settings();
    settings.core.session.live_push = false;
    open_window(settings);
    create_mailbox();
    pump(200ms);
    EXPECT_TRUE(hub.connections().empty());
}

// A refresh of its own accord keeps off the status line and off "Обновить";
// its failure is said, and stays until a later listing succeeds.
TEST_F(LivePushTest, NewsRefreshesQuietlyAndItsFailureStaysUntilALaterSuccess) {
    create_mailbox();
    ASSERT_TRUE(connection_open(1));
    auto* refresh = find<QPushButton>("refresh_btn");
    const QString before = status();

    auto held = service.hold("GET", "/messages");
    service.add_message(full_message("n1", "Тема n1", "s@example.org", "Текст"));
    hub.send_event(R"({"@type":"Message"})");
    ASSERT_TRUE(wait_until([&] { return held->arrived(); }));
    pump(50ms);
    EXPECT_EQ(status(), before) << "a background refresh took the status line";
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_EQ(refresh->text(), "Обновить");
    held->release();
    ASSERT_TRUE(wait_until([&] { return row_of(*window, "n1").has_value(); }));
    EXPECT_FALSE(status().startsWith("Загружено писем")) << status().toStdString();

    // A failed one says so; the next news that lists fine replaces it.
    service.script_once("GET", "/messages", {.status = 500, .body = "{}"});
    hub.send_event(R"({"@type":"Message"})");
    ASSERT_TRUE(wait_for_status("Ошибка сервиса 500")) << status().toStdString();
    EXPECT_TRUE(refresh->isEnabled());
    pump(200ms);
    EXPECT_EQ(status(), "Ошибка сервиса 500") << "the failure did not stay";
    service.add_message(full_message("n2", "Тема n2", "s@example.org", "Текст"));
    hub.send_event(R"({"@type":"Message"})");
    ASSERT_TRUE(wait_for_status("Загружено писем: 2")) << status().toStdString();
}

}  // namespace
}  // namespace skorvane::testing
