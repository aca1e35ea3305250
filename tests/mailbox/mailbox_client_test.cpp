#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client_fixture.h"

namespace skorvane::testing {
namespace {

using nlohmann::json;

const std::regex address_form("[a-z0-9]{10}@fake\\.test");
const std::regex password_form("[a-zA-Z0-9]{12}");

using Route = std::pair<std::string, std::string>;
const std::vector<Route> creation_routes = {{"GET", "/domains"}, {"POST", "/accounts"}, {"POST", "/token"}};

ScriptedReply reply(int status, std::string body) {
    ScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

TEST_F(ClientTest, WithoutTokenNothingIsSent) {
    EXPECT_EQ(client.get_inbox(), json::array());
    EXPECT_EQ(client.get_message("abc"), std::nullopt);
    EXPECT_FALSE(client.delete_message("abc"));
    EXPECT_FALSE(client.has_token());
    EXPECT_EQ(client.token(), std::nullopt);
    EXPECT_EQ(client.email(), std::nullopt);
    EXPECT_EQ(client.password(), std::nullopt);
    EXPECT_EQ(client.mailbox_address(), std::nullopt);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ClientTest, CreationRegistersAndLogsIn) {
    const std::string address = client.create_account();
    EXPECT_TRUE(std::regex_match(address, address_form)) << address;
    EXPECT_EQ(client.email(), address);
    EXPECT_EQ(client.mailbox_address(), address);
    ASSERT_TRUE(client.password());
    EXPECT_TRUE(std::regex_match(*client.password(), password_form));
    ASSERT_TRUE(client.has_token());

    const auto logged = service.requests();
    ASSERT_EQ(logged.size(), 3u);
    const std::vector<Route>& expected = creation_routes;
    const std::string body = R"({"address":")" + address + R"(","password":")" + *client.password() + R"("})";
    for (std::size_t i = 0; i < logged.size(); ++i) {
        SCOPED_TRACE(logged[i].method + " " + logged[i].path);
        EXPECT_EQ(logged[i].method, expected[i].first);
        EXPECT_EQ(logged[i].path, expected[i].second);
        EXPECT_EQ(logged[i].header("Accept"), "application/ld+json");
        EXPECT_EQ(logged[i].header("Authorization"), std::nullopt);
        if (logged[i].method == "POST") {
            EXPECT_EQ(logged[i].body, body);
            EXPECT_EQ(logged[i].header("Content-Type"), "application/json");
        }
    }
    // One connection carried the whole creation.
    EXPECT_EQ(service.accepted_connections(), 1u);

    // The token now opens the mailbox.
    service.add_message({{"id", "m1"}, {"subject", "Hi"}});
    EXPECT_EQ(client.get_inbox(), json::parse(R"([{"id":"m1","subject":"Hi"}])"));
    EXPECT_EQ(authorization_of("GET", "/messages"), "Bearer " + *client.token());
}

TEST_F(ClientTest, GeneratedAddressesAndPasswordsHaveTheirForm) {
    std::set<std::string> addresses, passwords;
    for (int i = 0; i < 30; ++i) {
        const std::string address = client.create_account();
        EXPECT_TRUE(std::regex_match(address, address_form)) << address;
        const std::string password = client.password().value();
        EXPECT_TRUE(std::regex_match(password, password_form));
        addresses.insert(address);
        passwords.insert(password);
    }
    EXPECT_EQ(addresses.size(), 30u);
    EXPECT_EQ(passwords.size(), 30u);
}

TEST_F(ClientTest, LaterCreationSendsTheEarlierTokenUntilItHasItsOwn) {
    client.create_account();
    const std::string first = client.token().value();
    service.clear_requests();

    client.create_account();
    const std::string second = client.token().value();
    ASSERT_NE(first, second);
    for (const auto& [method, path] : creation_routes) {
        EXPECT_EQ(authorization_of(method, path), "Bearer " + first) << method << " " << path;
    }
    client.get_inbox();
    EXPECT_EQ(authorization_of("GET", "/messages"), "Bearer " + second);
}

// A creation that fails after an earlier one succeeded.
struct CreationFailure {
    const char* name;
    const char* method;
    const char* path;
    int status;
    const char* body;
    const char* text;  // expected what(), or nullptr for "any description"
    bool new_pair;     // email/password already replaced when it fails
};

void PrintTo(const CreationFailure& c, std::ostream* out) {
    *out << c.name;
}

class CreationFailureTest : public ClientTest, public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(CreationFailureTest, KeepsTheEarlierMailbox) {
    const CreationFailure& c = GetParam();
    const std::string old_address = client.create_account();
    const std::string old_token = client.token().value();
    const std::string old_password = client.password().value();
    service.script_once(c.method, c.path, reply(c.status, c.body));
    service.clear_requests();

    try {
        client.create_account();
        FAIL() << "creation should fail";
    } catch (const MailboxError& error) {
        const std::string what = error.what();
        if (c.text) {
            EXPECT_EQ(what, c.text);
        } else {
            EXPECT_FALSE(what.empty());
            for (const char* own :
                 {"Не удалось получить домены", "Ошибка регистрации", "Не удалось получить токен"}) {
                EXPECT_NE(what, own);
            }
        }
        EXPECT_EQ(what.find(old_token), std::string::npos);
        EXPECT_EQ(what.find(old_password), std::string::npos);
        EXPECT_EQ(what.find(client.password().value()), std::string::npos);
    }

    EXPECT_EQ(client.token(), old_token);
    EXPECT_EQ(client.mailbox_address(), old_address);
    if (c.new_pair) {
        EXPECT_TRUE(std::regex_match(client.email().value(), address_form));
        EXPECT_NE(client.email(), old_address);
        EXPECT_NE(client.password(), old_password);
    } else {
        EXPECT_EQ(client.email(), old_address);
        EXPECT_EQ(client.password(), old_password);
        EXPECT_TRUE(service.requests("POST", "/accounts").empty());
    }
    // Listing still goes to the earlier mailbox.
    client.get_inbox();
    EXPECT_EQ(authorization_of("GET", "/messages"), "Bearer " + old_token);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreationFailureTest,
    ::testing::Values(
        CreationFailure{"DomainsRefused", "GET", "/domains", 503, "{}", "Не удалось получить домены", false},
        CreationFailure{"DomainsEmpty", "GET", "/domains", 200, R"({"hydra:member":[]})", nullptr, false},
        CreationFailure{"DomainsWithoutMember", "GET", "/domains", 200, R"({"hydra:totalItems":0})", nullptr,
                        false},
        CreationFailure{"DomainWithoutName", "GET", "/domains", 200, R"({"hydra:member":[{"id":"1"}]})",
                        nullptr, false},
        CreationFailure{"DomainNameNotText", "GET", "/domains", 200, R"({"hydra:member":[{"domain":7}]})",
                        nullptr, false},
        CreationFailure{"DomainsNotJson", "GET", "/domains", 200, "<html>", nullptr, false},
        CreationFailure{"AccountsAnswer200", "POST", "/accounts", 200, "{}", "Ошибка регистрации", true},
        CreationFailure{"AccountsRefused", "POST", "/accounts", 422, "{}", "Ошибка регистрации", true},
        CreationFailure{"TokenRefused", "POST", "/token", 401, "{}", "Не удалось получить токен", true},
        CreationFailure{"TokenMissing", "POST", "/token", 200, R"({"id":"acc"})", nullptr, true},
        CreationFailure{"TokenNotText", "POST", "/token", 200, R"({"token":null})", nullptr, true},
        CreationFailure{"TokenReplyCut", "POST", "/token", 200, R"({"token":"tok-secret-value)", nullptr,
                        true},
        CreationFailure{"TokenReplyArray", "POST", "/token", 200, R"(["tok"])", nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientTest, BrokenTokenReplyDoesNotQuoteIt) {
    service.script_once("POST", "/token", reply(200, R"({"token":"tok-secret-value)"));
    try {
        client.create_account();
        FAIL() << "creation should fail";
    } catch (const MailboxError& error) {
        EXPECT_EQ(std::string(error.what()).find("tok-secret"), std::string::npos) << error.what();
    }
}

TEST_F(ClientTest, CollectionsReadMemberWithoutPrefix) {
    service.script("GET", "/domains", reply(200, R"({"member":[{"domain":"fake.test"}]})"));
    EXPECT_TRUE(std::regex_match(client.create_account(), address_form));
    service.script("GET", "/messages", reply(200, R"({"member":[{"id":"a"},{"id":"b"}]})"));
    EXPECT_EQ(client.get_inbox(), json::parse(R"([{"id":"a"},{"id":"b"}])"));
}

TEST_F(ClientTest, InboxWithoutMemberArrayIsEmpty) {
    client.create_account();
    const std::vector<std::pair<int, std::string>> cases = {
        {200, R"({"hydra:totalItems":0})"},
        {200, R"({"hydra:member":5,"member":"x"})"},
        {200, R"({"hydra:member":null})"},
        {200, R"([{"id":"a"}])"},
        {200, "42"},
        {401, R"({"code":401})"},
        {500, "not json"},
        {429, ""},
    };
    for (const auto& [status, body] : cases) {
        service.script("GET", "/messages", reply(status, body));
        EXPECT_EQ(client.get_inbox(), json::array()) << status << " " << body;
    }
}

TEST_F(ClientTest, MessageFetchAndDeleteFollowTheirStatus) {
    client.create_account();
    const json full = {{"id", "m1"}, {"subject", "S"}, {"text", "body"}, {"html", {"<p>body</p>"}}};
    service.add_message(full);
    EXPECT_EQ(client.get_message("m1"), full);
    EXPECT_EQ(client.get_message("gone"), std::nullopt);

    // Non-200 replies are not parsed, whatever their body.
    for (int status : {201, 204, 302, 404, 500}) {
        service.script("GET", "/messages/x", reply(status, "not json"));
        EXPECT_EQ(client.get_message("x"), std::nullopt) << status;
    }
    service.script("GET", "/messages/x", reply(200, R"(["not","an","object"])"));
    EXPECT_EQ(client.get_message("x"), std::nullopt);

    EXPECT_TRUE(client.delete_message("m1"));
    EXPECT_TRUE(service.message_ids().empty());
    EXPECT_FALSE(client.delete_message("m1"));  // 404
    for (int status : {200, 202, 500}) {
        service.script("DELETE", "/messages/x", reply(status, "{}"));
        EXPECT_FALSE(client.delete_message("x")) << status;
    }
}

TEST_F(ClientTest, BodiesThatAreNotJsonFail) {
    client.create_account();
    service.script("GET", "/messages", reply(200, "<html>oops</html>"));
    EXPECT_THROW(client.get_inbox(), MailboxError);
    service.script("GET", "/messages/x", reply(200, "{\"id\":"));
    EXPECT_THROW(client.get_message("x"), MailboxError);
}

TEST_F(ClientTest, MessageIdIsOnePathSegment) {
    client.create_account();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a/b", "/messages/a%2Fb"},
        {"a?b=c", "/messages/a%3Fb%3Dc"},
        {"a#b", "/messages/a%23b"},
        {"..", "/messages/%2E%2E"},
        {".", "/messages/%2E"},
        {"../token", "/messages/..%2Ftoken"},
        {"a b%", "/messages/a%20b%25"},
        {"\xC3\xA9", "/messages/%C3%A9"},
        {"A-z.0_9~", "/messages/A-z.0_9~"},
    };
    for (const auto& [id, path] : cases) {
        service.add_message({{"id", id}, {"subject", "found"}});
        service.clear_requests();
        auto message = client.get_message(id);
        ASSERT_TRUE(message) << id;
        EXPECT_EQ((*message)["id"], id);
        EXPECT_TRUE(client.delete_message(id)) << id;
        EXPECT_EQ(service.requests("GET", path).size(), 1u) << id;
        EXPECT_EQ(service.requests("DELETE", path).size(), 1u) << id;
        EXPECT_EQ(service.requests().size(), 2u) << id;
    }
}

TEST_F(ClientTest, RedirectsAreNotFollowed) {
    FakeService elsewhere;
    client.create_account();
    ScriptedReply moved = reply(302, "");
    moved.headers = {{"Location", elsewhere.base() + "/messages/x"}};
    service.script("GET", "/messages/x", moved);
    service.script("DELETE", "/messages/x", moved);
    service.script("GET", "/messages", moved);
    EXPECT_EQ(client.get_message("x"), std::nullopt);
    EXPECT_FALSE(client.delete_message("x"));
    EXPECT_EQ(client.get_inbox(), json::array());
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(ClientTest, CookiesSetByTheServiceComeBack) {
    ScriptedReply domains = reply(200, R"({"hydra:member":[{"domain":"fake.test"}]})");
    domains.headers = {{"Set-Cookie", "visitor=abc123; Path=/; HttpOnly"}};
    service.script_once("GET", "/domains", domains);
    client.create_account();
    client.get_inbox();
    for (const auto& [method, path] :
         std::vector<Route>{{"POST", "/accounts"}, {"POST", "/token"}, {"GET", "/messages"}}) {
        auto logged = service.requests(method, path);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].header("Cookie"), "visitor=abc123") << method << " " << path;
    }
}

TEST_F(ClientTest, SlowRequestDoesNotHoldUpOthers) {
    client.create_account();
    ScriptedReply slow = reply(200, R"({"id":"slow"})");
    slow.delay = std::chrono::milliseconds(2000);
    service.script("GET", "/messages/slow", slow);

    std::atomic<bool> slow_done{false};
    std::thread waiter([&] {
        EXPECT_TRUE(client.get_message("slow"));
        slow_done = true;
    });
    while (service.requests("GET", "/messages/slow").empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The slow reply is still out while these go and come back.
    EXPECT_EQ(client.get_inbox(), json::array());
    service.add_message({{"id", "m1"}});
    EXPECT_TRUE(client.get_message("m1"));
    EXPECT_FALSE(slow_done.load());
    waiter.join();
    EXPECT_TRUE(slow_done.load());
}

TEST(ClientTransport, TrustedCertificateIsAccepted) {
    FakeService service(FakeService::Tls::on);
    MailboxClient client(settings_for(service));
    EXPECT_TRUE(std::regex_match(client.create_account(), address_form));
    EXPECT_EQ(service.requests().size(), 3u);
}

TEST(ClientTransport, UntrustedCertificateIsRefused) {
    FakeService service(FakeService::Tls::on);
    MailboxClient::Settings settings = settings_for(service);
    settings.ca_file.clear();
    MailboxClient client(settings);
    EXPECT_THROW(client.create_account(), MailboxError);
    EXPECT_FALSE(client.email());
    EXPECT_TRUE(service.requests().empty());
}

TEST(ClientTransport, NoServiceIsATransportFailure) {
    std::string base;
    {
        FakeService gone;
        base = gone.base();
    }
    MailboxClient::Settings settings;
    settings.base = base;
    MailboxClient client(settings);
    EXPECT_THROW(client.create_account(), MailboxError);
}

TEST(ClientTransport, TimeOutAndCutRepliesFail) {
    FakeService service;
    MailboxClient::Settings settings = settings_for(service);
    settings.total_timeout = std::chrono::milliseconds(300);
    MailboxClient client(settings);
    client.create_account();
    const std::string token = client.token().value();
    const std::string password = client.password().value();

    ScriptedReply slow = reply(200, R"({"hydra:member":[]})");
    slow.delay = std::chrono::milliseconds(1500);
    ScriptedReply cut = reply(200, R"({"hydra:member":[{"id":"a"})");
    cut.drop = true;

    for (const auto& [name, scripted] :
         std::vector<std::pair<std::string, ScriptedReply>>{{"slow", slow}, {"cut", cut}}) {
        service.script_once("GET", "/messages", scripted);
        try {
            client.get_inbox();
            ADD_FAILURE() << name << ": should fail";
        } catch (const MailboxError& error) {
            const std::string what = error.what();
            EXPECT_FALSE(what.empty()) << name;
            EXPECT_EQ(what.find(token), std::string::npos) << name;
            EXPECT_EQ(what.find(password), std::string::npos) << name;
        }
    }
    // A cut reply to the token request fails the creation and keeps the old token.
    service.script_once("POST", "/token", cut);
    EXPECT_THROW(client.create_account(), MailboxError);
    EXPECT_EQ(client.token(), token);
    // The session is still usable afterwards.
    EXPECT_EQ(client.get_inbox(), json::array());
}

}  // namespace
}  // namespace skorvane::testing
