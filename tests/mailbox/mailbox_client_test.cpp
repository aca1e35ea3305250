#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "client_fixture.h"
#include "support/test_certificate.h"

namespace skorvane::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Used with regex_match, which has to match the whole string, so the name part is exactly ten
// characters long and the domain is exactly fake.test. Tests that offer other domains need a
// pattern of their own.
const std::regex address_form("[a-z0-9]{10}@fake\\.test");
const std::regex password_form("[a-zA-Z0-9]{12}");

using Route = std::pair<std::string, std::string>;
// In the order a creation asks them. CreationRegistersAndLogsIn compares the log with this list
// index by index, so the order is part of what is tested.
const std::vector<Route> creation_routes = {{"GET", "/domains"}, {"POST", "/accounts"}, {"POST", "/token"}};

// Sets the status and body and leaves the rest at its defaults; a test that needs headers, a
// delay, a dropped connection or chunks sets them on the returned copy before scripting it.
ScriptedReply reply(int status, std::string body) {
    ScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Method and path alone, so that a whole exchange can be compared with a list of routes by ==.
Route route_of(const LoggedRequest& logged) {
    return {logged.method, logged.path};
}

// Drops the value and keeps the failure, so that operations with different result types fit one
// function type or one vector.
template <typename T>
Result<Done> done_of(const Result<T>& result) {
    if (result.ok()) return Done{};
    return result.failure();
}

// One operation on the mailbox, by the route it asks, run to its end.
struct Operation {
    const char* name;
    const char* method;
    const char* path;
    std::function<Result<Done>(MailboxClient&)> run;
};
// Fetch and delete name m1, which has to be in the mailbox for them to succeed. Delete takes it
// away again, so a loop over this list has to put it back, as RenewalTest::run_refused does.
const std::vector<Operation> mailbox_operations = {
    {"list", "GET", "/messages", [](MailboxClient& c) { return done_of(inbox(c)); }},
    {"fetch", "GET", "/messages/m1", [](MailboxClient& c) { return done_of(message(c, "m1")); }},
    {"delete", "DELETE", "/messages/m1", [](MailboxClient& c) { return remove(c, "m1"); }},
};

// std::tie holds references, so the summary has to outlive the comparison. Members left out of the
// list are not compared.
auto fields_of(const MessageSummary& s) {
    return std::tie(s.id, s.subject, s.sender, s.created_at);
}
// References again: a temporary Message may be passed inside a single EXPECT_EQ, where it lives
// until the comparison is done, but the tuple must not be stored for later.
auto fields_of(const Message& m) {
    return std::tie(m.id, m.subject, m.sender, m.text, m.html);
}

TEST_F(ClientTest, WithoutTokenNothingIsSent) {
    // Nothing has to be asked, so the answer comes at once, on this thread.
    bool listed = false;
    kept.keep(client.get_inbox([&](Result<std::vector<MessageSummary>> list) {
        listed = true;
        ASSERT_TRUE(succeeds(list));
        EXPECT_TRUE(list.value().empty());
    }));
    EXPECT_TRUE(listed);
    EXPECT_TRUE(fails_with(message(client, "abc"), FailureKind::unauthorized));
    EXPECT_TRUE(fails_with(remove(client, "abc"), FailureKind::unauthorized));
    EXPECT_FALSE(client.has_token());
    EXPECT_EQ(client.token(), std::nullopt);
    EXPECT_EQ(client.email(), std::nullopt);
    EXPECT_EQ(client.password(), std::nullopt);
    EXPECT_EQ(client.mailbox_address(), std::nullopt);
    EXPECT_EQ(client.account_id(), std::nullopt);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ClientTest, CreationRegistersAndLogsIn) {
    const Result<Account> created = create(client);
    ASSERT_TRUE(succeeds(created));
    const std::string address = created.value().address;
    EXPECT_TRUE(std::regex_match(address, address_form)) << address;
    EXPECT_EQ(created.value().id, "acc-1");  // the fake's id of its first account
    EXPECT_EQ(client.account_id(), "acc-1");
    EXPECT_EQ(client.email(), address);
    EXPECT_EQ(client.mailbox_address(), address);
    ASSERT_TRUE(client.password());
    EXPECT_TRUE(std::regex_match(*client.password(), password_form));
    ASSERT_TRUE(client.has_token());

    // Copied before the listing further down adds its own request, so exactly the three requests
    // of the creation are compared.
    const auto logged = service.requests();
    ASSERT_EQ(logged.size(), 3u);
    const json credentials = {{"address", address}, {"password", *client.password()}};
    for (std::size_t i = 0; i < logged.size(); ++i) {
        SCOPED_TRACE(logged[i].method + " " + logged[i].path);
        EXPECT_EQ(route_of(logged[i]), creation_routes[i]);
        EXPECT_EQ(logged[i].header("Accept"), "application/ld+json");
        // The client has no token until the third reply is read, so none of the three requests can
        // carry one.
        EXPECT_EQ(logged[i].header("Authorization"), std::nullopt);
        if (logged[i].method == "POST") {
            EXPECT_EQ(json::parse(logged[i].body), credentials);
            EXPECT_EQ(logged[i].header("Content-Type"), "application/json");
        }
    }
    // One connection carried the whole creation.
    EXPECT_EQ(service.accepted_connections(), 1u);

    // The token now opens the mailbox.
    service.add_message({{"id", "m1"}, {"subject", "Hi"}});
    const auto list = inbox(client);
    ASSERT_TRUE(succeeds(list));
    EXPECT_EQ(ids_of(list.value()), std::vector<std::string>{"m1"});
    EXPECT_EQ(list.value()[0].subject, "Hi");
    EXPECT_EQ(authorization_of("GET", "/messages"), "Bearer " + *client.token());
}

TEST_F(ClientTest, AccountWithoutIdHasNone) {
    // The scripted 201 takes the place of a real registration, so the fake knows no such account
    // and the login has to be scripted as well. A body that is not JSON costs the account its id
    // but does not fail the creation.
    service.script_once("POST", "/accounts", reply(201, "not json"));
    service.script_once("POST", "/token", reply(200, R"({"token":"tok-scripted"})"));
    const Result<Account> created = create(client);
    ASSERT_TRUE(succeeds(created));
    // The missing id shows as an empty string in the result and as nullopt in the client.
    EXPECT_EQ(created.value().id, "");
    EXPECT_EQ(client.account_id(), std::nullopt);
    EXPECT_EQ(client.token(), "tok-scripted");
    EXPECT_EQ(client.mailbox_address(), created.value().address);
}

TEST_F(ClientTest, GeneratedAddressesAndPasswordsHaveTheirForm) {
    std::set<std::string> addresses, passwords;
    for (int i = 0; i < 30; ++i) {
        const Result<Account> created = create(client);
        ASSERT_TRUE(succeeds(created));
        const std::string& address = created.value().address;
        EXPECT_TRUE(std::regex_match(address, address_form)) << address;
        const std::string password = client.password().value();
        EXPECT_TRUE(std::regex_match(password, password_form));
        addresses.insert(address);
        passwords.insert(password);
    }
    // A set drops repeats, so 30 means that no two were equal. Ten characters out of 36 give about
    // 3.7e15 addresses, so a repeat among 30 points to the generator and not to chance.
    EXPECT_EQ(addresses.size(), 30u);
    EXPECT_EQ(passwords.size(), 30u);
}

TEST_F(ClientTest, LaterCreationSendsTheEarlierTokenUntilItHasItsOwn) {
    ASSERT_TRUE(succeeds(create(client)));
    const std::string first = client.token().value();
    // Leaves the second creation's requests as the ones in the log; the first creation sent no
    // token and would blur the check.
    service.clear_requests();

    ASSERT_TRUE(succeeds(create(client)));
    const std::string second = client.token().value();
    // With equal tokens the headers below could not tell which of the two was sent.
    ASSERT_NE(first, second);
    for (const auto& [method, path] : creation_routes) {
        EXPECT_EQ(authorization_of(method, path), "Bearer " + first) << method << " " << path;
    }
    ASSERT_TRUE(succeeds(inbox(client)));
    EXPECT_EQ(authorization_of("GET", "/messages"), "Bearer " + second);
}

// A creation that fails after an earlier one succeeded.
struct CreationFailure {
    // Becomes the last part of the test's name, where gtest accepts letters, digits and
    // underscores.
    const char* name;
    const char* method;
    const char* path;
    // Compared with the failure's http_status unless the kind is bad_reply, where the status was
    // fine and the body was at fault.
    int status;
    const char* body;
    FailureKind kind;
    bool new_pair;  // email/password already replaced when it fails
};

// gtest finds this by the argument's type and prints the name; otherwise it would dump the
// struct's bytes, pointers included, which differ from run to run.
void PrintTo(const CreationFailure& c, std::ostream* out) {
    *out << c.name;
}

// ClientTest is already a gtest fixture, so just the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class CreationFailureTest : public ClientTest, public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(CreationFailureTest, KeepsTheEarlierMailbox) {
    const CreationFailure& c = GetParam();
    ASSERT_TRUE(succeeds(create(client)));
    const std::string old_address = client.mailbox_address().value();
    const std::string old_token = client.token().value();
    const std::string old_password = client.password().value();
    // Scripted after the first creation, which would otherwise use the reply up. Clearing the log
    // afterwards does not touch the scripted reply.
    service.script_once(c.method, c.path, reply(c.status, c.body));
    service.clear_requests();

    const Result<Account> failed = create(client);
    ASSERT_TRUE(fails_with(failed, c.kind));
    const Failure& failure = failed.failure();
    if (c.kind == FailureKind::bad_reply) {
        // The JSON reader's words on what is wrong, without the reply's own text.
        EXPECT_FALSE(failure.detail.empty());
    } else {
        EXPECT_EQ(failure.http_status, c.status);
    }
    // The client's present password is in the list beside the old one, because a creation that got
    // past the domains has already replaced it. "tok-secret" is the part shared by the tokens in
    // the scripted replies, so a detail that quoted one of those bodies would be found out.
    for (const std::string& secret :
         {old_token, old_password, client.password().value(), std::string("tok-secret")}) {
        EXPECT_EQ(failure.detail.find(secret), std::string::npos) << "the detail quotes a secret";
    }

    // The token and mailbox_address stay together and change when a creation succeeds, whereas
    // email and password follow the last generated pair. After a late failure the two addresses
    // therefore differ.
    EXPECT_EQ(client.token(), old_token);
    EXPECT_EQ(client.mailbox_address(), old_address);
    if (c.new_pair) {
        EXPECT_TRUE(std::regex_match(client.email().value(), address_form));
        EXPECT_NE(client.email(), old_address);
        EXPECT_NE(client.password(), old_password);
    } else {
        EXPECT_EQ(client.email(), old_address);
        EXPECT_EQ(client.password(), old_password);
        // With the pair unchanged, the creation must have stopped at the domains, before anything
        // was registered.
        EXPECT_TRUE(service.requests("POST", "/accounts").empty());
    }
    // Listing still goes to the earlier mailbox.
    EXPECT_TRUE(succeeds(inbox(client)));
    EXPECT_EQ(authorization_of("GET", "/messages"), "Bearer " + old_token);
}

constexpr auto bad_reply = FailureKind::bad_reply;

// Failures at /domains come before a pair is generated, so new_pair is false there; those at
// /accounts and /token come after it. A 422 is told apart by its description: "not valid" gives
// address_refused, "already used" gives address_taken. A 200 from /accounts is refused too, since
// a registration is answered with 201. In NoActiveDomain one domain is inactive and the other
// private, which leaves none to use.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreationFailureTest,
    ::testing::Values(
        CreationFailure{"DomainsRefused", "GET", "/domains", 503, "{}", FailureKind::domains_refused, false},
        CreationFailure{"DomainsRateLimited", "GET", "/domains", 429, "", FailureKind::rate_limited, false},
        CreationFailure{"DomainsEmpty", "GET", "/domains", 200, R"({"hydra:member":[]})", bad_reply, false},
        CreationFailure{"DomainsWithoutMember", "GET", "/domains", 200, R"({"hydra:totalItems":0})",
                        bad_reply, false},
        CreationFailure{"DomainWithoutName", "GET", "/domains", 200, R"({"hydra:member":[{"id":"1"}]})",
                        bad_reply, false},
        CreationFailure{"DomainNameNotText", "GET", "/domains", 200, R"({"hydra:member":[{"domain":7}]})",
                        bad_reply, false},
        CreationFailure{"DomainNameEmpty", "GET", "/domains", 200, R"({"hydra:member":[{"domain":""}]})",
                        bad_reply, false},
        CreationFailure{"DomainsNotJson", "GET", "/domains", 200, "<html>", bad_reply, false},
        CreationFailure{"AccountsAnswer200", "POST", "/accounts", 200, "{}",
                        FailureKind::registration_refused, true},
        CreationFailure{"AccountsRefused", "POST", "/accounts", 403, "{}", FailureKind::registration_refused,
                        true},
        CreationFailure{"AddressRefused", "POST", "/accounts", 422,
                        R"({"hydra:description":"address: This value is not valid."})",
                        FailureKind::address_refused, true},
        CreationFailure{"AddressTaken", "POST", "/accounts", 422,
                        R"({"hydra:description":"address: This value is already used."})",
                        FailureKind::address_taken, true},
        CreationFailure{"NoActiveDomain", "GET", "/domains", 200,
                        R"({"hydra:member":[{"domain":"a.test","isActive":false},)"
                        R"({"domain":"b.test","isActive":true,"isPrivate":true}]})",
                        bad_reply, false},
        CreationFailure{"TokenRefused", "POST", "/token", 401, "{}", FailureKind::token_refused, true},
        CreationFailure{"TokenMissing", "POST", "/token", 200, R"({"id":"acc"})", bad_reply, true},
        CreationFailure{"TokenNotText", "POST", "/token", 200, R"({"token":null})", bad_reply, true},
        CreationFailure{"TokenEmpty", "POST", "/token", 200, R"({"token":""})", bad_reply, true},
        CreationFailure{"TokenReplyCut", "POST", "/token", 200, R"({"token":"tok-secret-value)", bad_reply,
                        true},
        CreationFailure{"TokenReplyUnclosed", "POST", "/token", 200, R"({"token":"tok-secret-value")",
                        bad_reply, true},
        CreationFailure{"TokenReplyTrailing", "POST", "/token", 200, R"({"token":"tok-secret-value"} x)",
                        bad_reply, true},
        CreationFailure{"TokenBadByte", "POST", "/token", 200, "{\"token\":\"tok-secret-\xff\"}", bad_reply,
                        true},
        CreationFailure{"TokenReplyArray", "POST", "/token", 200, R"(["tok-secret-value"])", bad_reply, true},
        // The reader's quote of the cut string ends like the library's own
        // "'; expected ..." part.
        CreationFailure{"TokenReplyCutLikeTheReadersWords", "POST", "/token", 200,
                        R"({"token":"x'; expected tok-secret-value)", bad_reply, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The same two collections as elsewhere, but under "member" instead of "hydra:member"; creation
// and listing both have to find their entries there.
TEST_F(ClientTest, CollectionsReadMemberWithoutPrefix) {
    service.script("GET", "/domains", reply(200, R"({"member":[{"domain":"fake.test"}]})"));
    const Result<Account> created = create(client);
    ASSERT_TRUE(succeeds(created));
    EXPECT_TRUE(std::regex_match(created.value().address, address_form));
    service.script("GET", "/messages", reply(200, R"({"member":[{"id":"a"},{"id":"b"}]})"));
    const auto list = inbox(client);
    ASSERT_TRUE(succeeds(list));
    EXPECT_EQ(ids_of(list.value()), (std::vector<std::string>{"a", "b"}));
}

// A failed list is a failure, never an empty list; a list object without
// members is an empty one.
TEST_F(ClientTest, ListRepliesAndTheirResults) {
    ASSERT_TRUE(succeeds(create(client)));
    struct Case {
        int status;
        const char* body;
        std::optional<FailureKind> kind;  // none: an empty list
    };
    // The body has to be a JSON object, but a member that is missing, null or of another type
    // counts as no entries. The 404 carries a perfectly good list and still fails, so the status
    // is looked at before the body.
    const std::vector<Case> cases = {
        {200, R"({"hydra:totalItems":0})", std::nullopt},
        {200, R"({"hydra:member":5,"member":"x"})", std::nullopt},
        {200, R"({"hydra:member":null})", std::nullopt},
        {200, R"([{"id":"a"}])", FailureKind::bad_reply},
        {200, "42", FailureKind::bad_reply},
        {200, "not json", FailureKind::bad_reply},
        {500, "not json", FailureKind::http_status},
        {404, R"({"hydra:member":[{"id":"a"}]})", FailureKind::http_status},
        {401, R"({"code":401})", FailureKind::unauthorized},
        {429, "", FailureKind::rate_limited},  // last: it delays later requests
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // Scripted to stay and not just once, which matters for the 401: a single one would be
        // cured by a fresh login and a retry, as RenewalTest shows.
        service.script("GET", "/messages", reply(c.status, c.body));
        const auto list = inbox(client);
        if (!c.kind) {
            ASSERT_TRUE(succeeds(list));
            EXPECT_TRUE(list.value().empty());
            continue;
        }
        ASSERT_TRUE(fails_with(list, *c.kind));
        if (c.status != 200) {
            EXPECT_EQ(list.failure().http_status, c.status);
        }
    }
}

TEST_F(ClientTest, ListEntriesAreTyped) {
    ASSERT_TRUE(succeeds(create(client)));
    // Thirteen entries go in and five come out. An entry needs a non-empty text id, so the eight
    // on the second line, from the one without an id to the array, are skipped without failing the
    // list.
    service.script("GET", "/messages", reply(200, R"({"hydra:member":[
        {"id":"a","subject":"S","from":{"address":"x@fake.test","name":"X"},"createdAt":"2024-05-01T10:00:00+00:00"},
        {"subject":"no id"}, {"id":7}, {"id":""}, {"id":null}, "entry", 42, null, ["a"],
        {"id":"b"},
        {"id":"c","subject":"","from":{"address":""},"createdAt":""},
        {"id":"d","subject":null,"from":"x@fake.test","createdAt":5},
        {"id":"e","subject":["S"],"from":{"address":7},"createdAt":{"at":"now"}}
    ]})"));
    const auto list = inbox(client);
    ASSERT_TRUE(succeeds(list));
    // An empty subject or sender stays an empty text, while a missing one or one of another type
    // becomes nullopt. created_at makes no such difference: it is "" in both cases. In "d" the
    // sender is a bare string and not an object with an address, so it counts as missing.
    const std::vector<MessageSummary> expected = {
        {"a", "S", "x@fake.test", "2024-05-01T10:00:00+00:00"},
        {"b", std::nullopt, std::nullopt, ""},
        {"c", "", "", ""},
        {"d", std::nullopt, std::nullopt, ""},
        {"e", std::nullopt, std::nullopt, ""},
    };
    // Comparing the ids first stops the test on a wrong count or order, before the loop indexes
    // both lists together.
    ASSERT_EQ(ids_of(list.value()), ids_of(expected));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fields_of(list.value()[i]), fields_of(expected[i])) << expected[i].id;
    }
}

TEST_F(ClientTest, MessageFieldsAreTyped) {
    ASSERT_TRUE(succeeds(create(client)));
    struct Case {
        const char* name;
        const char* body;
        Message expected;
    };
    // The parts of an html array are joined without a separator and parts that are not text are
    // left out, so ["a",1,null,"b",["c"],{"d":"e"}] becomes "ab". An id that is not text becomes
    // "" and the message is still delivered, unlike in a list, where such an entry is dropped.
    const std::vector<Case> cases = {
        {"whole",
         R"({"id":"x","subject":"S","from":{"address":"a@fake.test","name":"A"},"text":"t",
             "html":["<p>1</p>","<p>2</p>"]})",
         {"x", "S", "a@fake.test", "t", "<p>1</p><p>2</p>"}},
        {"bare", R"({"id":"x"})", {"x", std::nullopt, std::nullopt, "", ""}},
        {"empty texts",
         R"({"id":"x","subject":"","from":{"address":""},"text":"","html":""})",
         {"x", "", "", "", ""}},
        {"other types",
         R"({"id":"x","subject":5,"from":"a@fake.test","text":null,"html":{"p":"<p>1</p>"}})",
         {"x", std::nullopt, std::nullopt, "", ""}},
        {"html as one text",
         R"({"id":"x","from":{"address":7},"html":"<b>one</b>"})",
         {"x", std::nullopt, std::nullopt, "", "<b>one</b>"}},
        {"html parts of other types",
         R"({"id":"x","from":null,"html":["a",1,null,"b",["c"],{"d":"e"}]})",
         {"x", std::nullopt, std::nullopt, "", "ab"}},
        {"id not text", R"({"id":5,"text":"t"})", {"", std::nullopt, std::nullopt, "t", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.script("GET", "/messages/x", reply(200, c.body));
        const auto got = message(client, "x");
        ASSERT_TRUE(succeeds(got));
        EXPECT_EQ(fields_of(got.value()), fields_of(c.expected));
    }
}

TEST_F(ClientTest, MessageFetchAndDeleteFollowTheirStatus) {
    ASSERT_TRUE(succeeds(create(client)));
    service.add_message({{"id", "m1"}, {"subject", "S"}, {"text", "body"}, {"html", {"<p>body</p>"}}});
    const auto got = message(client, "m1");
    ASSERT_TRUE(succeeds(got));
    // The message was added without a sender, so nullopt is expected, and its one html part comes
    // back as plain text.
    EXPECT_EQ(fields_of(got.value()), fields_of(Message{"m1", "S", std::nullopt, "body", "<p>body</p>"}));
    const auto gone = message(client, "gone");
    ASSERT_TRUE(fails_with(gone, FailureKind::http_status));
    EXPECT_EQ(gone.failure().http_status, 404);

    // Replies other than 200 are not read, whatever their body.
    for (int status : {201, 204, 302, 404, 500}) {
        // The body would pass as a message under a 200, so the failure can come from nothing but
        // the status.
        service.script("GET", "/messages/x", reply(status, R"({"id":"x"})"));
        const auto other = message(client, "x");
        ASSERT_TRUE(fails_with(other, FailureKind::http_status)) << status;
        EXPECT_EQ(other.failure().http_status, status);
    }

    EXPECT_TRUE(succeeds(remove(client, "m1")));
    EXPECT_TRUE(service.message_ids().empty());
    const auto again = remove(client, "m1");
    ASSERT_TRUE(fails_with(again, FailureKind::http_status));
    EXPECT_EQ(again.failure().http_status, 404);
    // Even 200 and 202 do not count as deleted: a success code other than the expected one is
    // reported as a failure with its status.
    for (int status : {200, 202, 500}) {
        service.script("DELETE", "/messages/x", reply(status, "{}"));
        const auto other = remove(client, "x");
        ASSERT_TRUE(fails_with(other, FailureKind::http_status)) << status;
        EXPECT_EQ(other.failure().http_status, status);
    }
}

TEST_F(ClientTest, BodiesThatAreNotTheExpectedJsonFail) {
    ASSERT_TRUE(succeeds(create(client)));
    service.script("GET", "/messages", reply(200, "<html>oops</html>"));
    const auto list = inbox(client);
    ASSERT_TRUE(fails_with(list, FailureKind::bad_reply));
    EXPECT_FALSE(list.failure().detail.empty());
    // Covers a cut object, text that is not JSON, valid JSON that is no object, and an empty
    // object. The last one is refused although {"id":5,"text":"t"} is accepted in
    // MessageFieldsAreTyped.
    for (const char* body : {"{\"id\":", "<html>", R"(["not","an","object"])", R"("text")", "{}"}) {
        service.script("GET", "/messages/x", reply(200, body));
        const auto got = message(client, "x");
        ASSERT_TRUE(fails_with(got, FailureKind::bad_reply)) << body;
        EXPECT_FALSE(got.failure().detail.empty()) << body;
    }
}

TEST_F(ClientTest, MessageIdIsOnePathSegment) {
    ASSERT_TRUE(succeeds(create(client)));
    // Characters with a meaning in a URL are escaped, and bytes outside ASCII one by one, so the
    // two bytes of the accented letter give %C3%A9. An id of just "." or ".." is escaped whole,
    // because such a segment means a step within the path. In "../token" escaping the slash is
    // enough, since the dots are then part of a longer segment.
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
        const auto got = message(client, id);
        ASSERT_TRUE(succeeds(got)) << id;
        EXPECT_EQ(got.value().id, id);
        EXPECT_TRUE(succeeds(remove(client, id))) << id;
        EXPECT_EQ(service.requests("GET", path).size(), 1u) << id;
        EXPECT_EQ(service.requests("DELETE", path).size(), 1u) << id;
        // The two counts above show that the expected paths were asked once each; this total shows
        // that no further request went to some other path.
        EXPECT_EQ(service.requests().size(), 2u) << id;
    }
}

TEST_F(ClientTest, RedirectsAreNotFollowed) {
    // A second service that the Location header points to. Its empty log at the end is the proof
    // that no request, and no token with it, was carried there.
    FakeService elsewhere;
    ASSERT_TRUE(succeeds(create(client)));
    ScriptedReply moved = reply(302, "");
    moved.headers = {{"Location", elsewhere.base() + "/messages/x"}};
    service.script("GET", "/messages/x", moved);
    service.script("DELETE", "/messages/x", moved);
    service.script("GET", "/messages", moved);
    const std::vector<Result<Done>> results = {done_of(message(client, "x")), remove(client, "x"),
                                               done_of(inbox(client))};
    for (const auto& result : results) {
        ASSERT_TRUE(fails_with(result, FailureKind::http_status));
        EXPECT_EQ(result.failure().http_status, 302);
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(ClientTest, CookiesSetByTheServiceComeBack) {
    ScriptedReply domains = reply(200, R"({"hydra:member":[{"domain":"fake.test"}]})");
    // Set by the reply to the first request of the creation, so the two later ones and the listing
    // have to send it. The name and value come back, the attributes Path and HttpOnly do not.
    domains.headers = {{"Set-Cookie", "visitor=abc123; Path=/; HttpOnly"}};
    service.script_once("GET", "/domains", domains);
    ASSERT_TRUE(succeeds(create(client)));
    ASSERT_TRUE(succeeds(inbox(client)));
    for (const auto& [method, path] :
         std::vector<Route>{{"POST", "/accounts"}, {"POST", "/token"}, {"GET", "/messages"}}) {
        auto logged = service.requests(method, path);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].header("Cookie"), "visitor=abc123") << method << " " << path;
    }
}

TEST_F(ClientTest, SlowRequestDoesNotHoldUpOthers) {
    ASSERT_TRUE(succeeds(create(client)));
    service.add_message({{"id", "slow"}});
    service.add_message({{"id", "m1"}});
    auto gate = service.hold("GET", "/messages/slow");
    std::promise<Result<Message>> slow;
    auto slow_done = slow.get_future();
    kept.keep(client.get_message("slow", [&slow](Result<Message> got) { slow.set_value(std::move(got)); }));
    ASSERT_TRUE(gate->wait_arrived());

    // The slow reply is still out while these go and come back.
    EXPECT_TRUE(succeeds(inbox(client)));
    EXPECT_TRUE(succeeds(message(client, "m1")));
    EXPECT_EQ(slow_done.wait_for(0s), std::future_status::timeout);
    gate->release();
    const auto got = slow_done.get();
    ASSERT_TRUE(succeeds(got));
    EXPECT_EQ(got.value().id, "slow");
}

TEST(LargeReplyTest, IsReadWhereTheClientWasToldAndAShutDownDoesNotWaitForIt) {
    FakeService service;
    auto settings = settings_for(service);
    settings.large_reply = 4096;
    std::mutex mutex;
    std::vector<std::function<void()>> handed;
    settings.read_large = [&](std::function<void()> job) {
        std::lock_guard lock(mutex);
        handed.push_back(std::move(job));
    };
    auto client = std::make_unique<MailboxClient>(settings);
    Requests kept;
    ASSERT_TRUE(succeeds(create(*client)));
    const std::string long_text(8000, 'x');
    service.add_message({{"id", "big"}, {"text", long_text}});
    service.add_message({{"id", "small"}, {"text", "short"}});

    // A small reply is read as it comes; the large one waits for its reader.
    EXPECT_TRUE(succeeds(message(*client, "small")));
    std::promise<Result<Message>> big;
    kept.keep(client->get_message("big", [&big](Result<Message> got) { big.set_value(std::move(got)); }));
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(mutex);
            if (!handed.empty()) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(handed.size(), 1u);
    auto future = big.get_future();
    EXPECT_EQ(future.wait_for(0s), std::future_status::timeout);

    // Gone before the reading ran: the job needs nothing of it.
    client.reset();
    handed.front()();
    ASSERT_EQ(future.wait_for(0s), std::future_status::ready);
    const auto got = future.get();
    ASSERT_TRUE(succeeds(got));
    EXPECT_EQ(got.value().text, long_text);
}

// A mailbox whose stored credentials are not the last generated pair: the
// creation after it failed once it had registered its own account.
class RenewalTest : public ClientTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(succeeds(create(client)));
        address = client.mailbox_address().value();
        password = client.password().value();
        // Fails the second creation at its last step, after the new account was registered. The
        // client then holds the new email and password beside the first mailbox's token, which is
        // the state these tests are about.
        service.script_once("POST", "/token", reply(500, "{}"));
        ASSERT_TRUE(fails_with(create(client), FailureKind::token_refused));
        ASSERT_NE(client.password(), password);
    }

    // Scripts `op`'s route to answer 401 `times` in a row and runs it on a
    // message that is there.
    Result<Done> run_refused(const Operation& op, int times) {
        // Added for each run, since a successful delete in the round before took the message away.
        service.add_message({{"id", "m1"}});
        service.clear_requests();
        // Each scripted 401 answers one request; once they are used up the fake answers by itself
        // again. With `times` at 1 the retry succeeds, with 2 it fails as well.
        for (int i = 0; i < times; ++i)
            service.script_once(op.method, op.path, reply(401, R"({"code":401})"));
        return op.run(client);
    }

    std::vector<Route> routes() const {
        std::vector<Route> list;
        for (const auto& logged : service.requests()) list.push_back(route_of(logged));
        return list;
    }

    // Those of the first mailbox, taken before the second creation replaced the pair in the
    // client.
    std::string address, password;
};

TEST_F(RenewalTest, One401LogsInAgainAndRetriesOnce) {
    for (const Operation& op : mailbox_operations) {
        SCOPED_TRACE(op.name);
        // Read again in each round, because the renewal in the round before has changed it.
        const std::string used = client.token().value();
        ASSERT_TRUE(succeeds(run_refused(op, 1)));

        const Route asked{op.method, op.path};
        // The refused request, one login and the same request again. This check also makes indexes
        // 0 to 2 of the log valid below.
        ASSERT_EQ(routes(), (std::vector<Route>{asked, {"POST", "/token"}, asked}));
        const auto logged = service.requests();
        // The login is the current mailbox's, not the last generated pair's.
        EXPECT_EQ(json::parse(logged[1].body), (json{{"address", address}, {"password", password}}));
        const std::string fresh = client.token().value();
        EXPECT_NE(fresh, used);
        EXPECT_EQ(logged[0].header("Authorization"), "Bearer " + used);
        EXPECT_EQ(logged[2].header("Authorization"), "Bearer " + fresh);
        EXPECT_EQ(client.mailbox_address(), address);

        // The fresh token is the one used from now on.
        service.clear_requests();
        ASSERT_TRUE(succeeds(inbox(client)));
        EXPECT_EQ(authorization_of("GET", "/messages"), "Bearer " + fresh);
    }
}

TEST_F(RenewalTest, A401AfterTheFreshLoginIsFinal) {
    for (const Operation& op : mailbox_operations) {
        SCOPED_TRACE(op.name);
        const auto result = run_refused(op, 2);
        ASSERT_TRUE(fails_with(result, FailureKind::unauthorized));
        EXPECT_EQ(result.failure().http_status, 401);
        const Route asked{op.method, op.path};
        // The same three requests as after a single 401: the second one starts neither another
        // login nor another retry.
        EXPECT_EQ(routes(), (std::vector<Route>{asked, {"POST", "/token"}, asked}));
    }
}

// Only a refused password (or a login without a token) means the mailbox is
// gone; a login that failed on the way is told as that failure, and the next
// request logs in again and works.
TEST_F(RenewalTest, FailedLoginIsToldAsWhatItWas) {
    ScriptedReply cut = reply(200, R"({"token":"tok-)");
    cut.drop = true;
    ScriptedReply busy = reply(429, "");
    busy.headers = {{"Retry-After", "1"}};
    struct Login {
        const char* name;
        ScriptedReply reply;
        FailureKind kind;
        long status;
    };
    const std::vector<Login> logins = {
        {"refused", reply(401, R"({"code":401})"), FailureKind::unauthorized, 401},
        {"server error with a token", reply(500, R"({"token":"tok-not-given"})"), FailureKind::http_status, 500},
        {"too many requests", busy, FailureKind::rate_limited, 429},
        {"not json", reply(200, "<html>"), FailureKind::unauthorized, 401},
        {"no token", reply(200, R"({"token":""})"), FailureKind::unauthorized, 401},
        {"cut", cut, FailureKind::interrupted, 0},
    };
    for (const auto& login : logins) {
        for (const Operation& op : mailbox_operations) {
            SCOPED_TRACE(std::string(login.name) + ", " + op.name);
            const std::string used = client.token().value();
            service.script_once("POST", "/token", login.reply);
            const auto result = run_refused(op, 1);
            ASSERT_TRUE(fails_with(result, login.kind));
            EXPECT_EQ(result.failure().http_status, login.status);
            if (login.kind == FailureKind::rate_limited) {
                EXPECT_EQ(result.failure().retry_after, 1s);
            }
            EXPECT_EQ(routes(), (std::vector<Route>{{op.method, op.path}, {"POST", "/token"}}));
            EXPECT_EQ(client.token(), used);
            if (login.status != 401) continue;
            // A refused password is remembered: the next 401 sends no login
            // with it, until a login of the caller's own makes new keys.
            ASSERT_TRUE(fails_with(run_refused(op, 1), FailureKind::unauthorized));
            EXPECT_EQ(routes(), (std::vector<Route>{{op.method, op.path}}));
            const std::string id = client.account_id().value();
            ASSERT_TRUE(succeeds(
                await_result<Account>([&](auto done) { return client.log_in(address, password, id, done); })));
        }
    }
    // The mailbox still works: the next 401 logs in again, successfully.
    for (const Operation& op : mailbox_operations) {
        SCOPED_TRACE(std::string("afterwards, ") + op.name);
        ASSERT_TRUE(succeeds(run_refused(op, 1)));
    }
}

TEST_F(ClientTest, RateLimitDelaysTheNextRequest) {
    ASSERT_TRUE(succeeds(create(client)));
    service.add_message({{"id", "m1"}});
    struct Case {
        std::optional<std::string> header;
        std::chrono::seconds wait;
    };
    // A number is taken as seconds. A missing header and the date form both come to one second, so
    // the date is not turned into a waiting time.
    const std::vector<Case> cases = {
        {"2", 2s},
        {std::nullopt, 1s},
        {"Wed, 21 Oct 2015 07:28:00 GMT", 1s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.value_or("no Retry-After"));
        ScriptedReply limited = reply(429, R"({"detail":"Too Many Requests"})");
        if (c.header) limited.headers = {{"Retry-After", *c.header}};
        service.script_once("GET", "/messages", limited);
        service.clear_requests();

        const auto list = inbox(client);
        ASSERT_TRUE(fails_with(list, FailureKind::rate_limited));
        EXPECT_EQ(list.failure().http_status, 429);
        EXPECT_EQ(list.failure().retry_after, c.wait);
        // Any later request waits, not only one to the same route.
        ASSERT_TRUE(succeeds(message(client, "m1")));
        const auto logged = service.requests();
        // The limited request and the one after it: the client does not repeat the limited one by
        // itself.
        ASSERT_EQ(logged.size(), 2u);
        // A lower bound only: the wait starts when the 429 arrives, after the fake logged its request.
        EXPECT_GE(logged[1].at - logged[0].at, c.wait - 100ms);
    }
}

// A message list of exactly `size` bytes.
std::string list_of_size(std::size_t size) {
    // The head is 26 bytes long and the tail 2, so a size of 1024 takes 996 filling characters. A
    // size below 28 would wrap around in the subtraction, as it is unsigned.
    const std::string head = R"({"hydra:member":[],"pad":")";
    const std::string tail = R"("})";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// A reply to a list near the body limit: with its length, in chunks without
// one, or compressed on the wire (the limit is on the body as read).
struct SizeCase {
    const char* name;
    bool over;  // one byte over the limit, or exactly at it
    bool chunked;
    bool compressed;
};
// The three flags are over, chunked and compressed, in that order.
const SizeCase at_limit{"at the limit", false, false, false};
const SizeCase at_limit_chunked{"at the limit, chunked", false, true, false};
const SizeCase over_limit{"over the limit", true, false, false};
const SizeCase over_limit_chunked{"over the limit, chunked", true, true, false};
const SizeCase over_limit_compressed{"over the limit, compressed", true, false, true};

void expect_size_limit(FakeService& service, MailboxClient& client, std::size_t limit, const SizeCase& c) {
    SCOPED_TRACE(c.name);
    ScriptedReply big = reply(200, list_of_size(limit + (c.over ? 1 : 0)));
    big.chunked = c.chunked;
    if (c.compressed) big.content_type = "application/json";  // a type the fake compresses
    // Scripted once, so the second listing below gets the fake's own small reply and shows whether
    // the client still works.
    service.script_once("GET", "/messages", big);
    const auto list = inbox(client);
    if (c.over) {
        EXPECT_TRUE(fails_with(list, FailureKind::too_large));
    } else {
        EXPECT_TRUE(succeeds(list));
    }
    // The session goes on.
    EXPECT_TRUE(succeeds(inbox(client)));
}

TEST(ClientLimits, SmallLimitHoldsForEveryKindOfReply) {
    FakeService service;
    MailboxClient::Settings settings = settings_for(service);
    settings.max_body = 1024;
    MailboxClient client(settings);
    ASSERT_TRUE(succeeds(create(client)));
    // The compressed case is what tests the limit on the body as read: a long run of one character
    // shrinks to far less than 1024 bytes on the wire, so counting the bytes received would let it
    // through.
    for (const SizeCase& c :
         {at_limit, at_limit_chunked, over_limit, over_limit_chunked, over_limit_compressed})
        expect_size_limit(service, client, settings.max_body, c);
}

TEST(ClientLimits, RepliesOver32MegabytesAreRefused) {
    FakeService service;
    MailboxClient client(settings_for(service));
    ASSERT_TRUE(succeeds(create(client)));
    // 32u << 20 is 33,554,432 bytes; no max_body is set in this test. One byte more has to be
    // refused, whether the length is announced or the reply comes in chunks.
    for (const SizeCase& c : {over_limit, over_limit_chunked})
        expect_size_limit(service, client, 32u << 20, c);
}

TEST(ClientTransport, TrustedCertificateIsAccepted) {
    FakeService service(FakeService::Tls::on);
    MailboxClient client(settings_for(service));
    const Result<Account> created = create(client);
    ASSERT_TRUE(succeeds(created));
    EXPECT_TRUE(std::regex_match(created.value().address, address_form));
    EXPECT_EQ(service.requests().size(), 3u);
}

TEST(ClientTransport, UntrustedCertificateIsRefused) {
    FakeService service(FakeService::Tls::on);
    MailboxClient::Settings settings = settings_for(service);
    settings.ca_file.clear();
    MailboxClient client(settings);
    const Result<Account> created = create(client);
    ASSERT_TRUE(fails_with(created, FailureKind::certificate_refused));
    EXPECT_FALSE(created.failure().detail.empty());
    EXPECT_FALSE(client.email());
    EXPECT_TRUE(service.requests().empty());
}

// A connection that is not what it should be, told apart from one that is not
// there: a certificate nobody the client trusts signed (another one is
// trusted), and a service that does not speak TLS at all.
TEST(ClientTransport, FailedTlsIsToldApartFromAMissingService) {
    FakeService tls(FakeService::Tls::on);
    FakeService plain;
    TestCertificate stranger;
    struct Case {
        const char* name;
        std::string base;
        std::string ca_file;
        FailureKind kind;
        const FakeService* service;
    };
    std::string over_tls = plain.base();
    over_tls.replace(0, 4, "https");
    const Case cases[] = {
        {"another certificate trusted", tls.base(), stranger.cert_path(), FailureKind::certificate_refused,
         &tls},
        {"no TLS at the other end", over_tls, tls.ca_file(), FailureKind::tls_failed, &plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailboxClient::Settings settings;
        settings.base = c.base;
        settings.ca_file = c.ca_file;
        MailboxClient client(settings);
        const Result<Account> created = create(client);
        ASSERT_TRUE(fails_with(created, c.kind));
        EXPECT_FALSE(created.failure().detail.empty());
        EXPECT_TRUE(c.service->requests().empty());
    }
}

TEST(ClientTransport, NoServiceIsARefusedConnection) {
    std::string base;
    {
        FakeService gone;
        base = gone.base();
    }
    MailboxClient::Settings settings;
    settings.base = base;
    MailboxClient client(settings);
    const Result<Account> created = create(client);
    ASSERT_TRUE(fails_with(created, FailureKind::connection_refused));
    EXPECT_FALSE(created.failure().detail.empty());
}

TEST(ClientTransport, TimeOutAndCutRepliesFail) {
    FakeService service;
    MailboxClient::Settings settings = settings_for(service);
    // Long enough for the normal replies, while the slow one is held back for 1500 ms, five times
    // as long.
    settings.total_timeout = 300ms;
    MailboxClient client(settings);
    ASSERT_TRUE(succeeds(create(client)));
    const std::string token = client.token().value();
    const std::string password = client.password().value();

    ScriptedReply slow = reply(200, R"({"hydra:member":[]})");
    slow.delay = 1500ms;
    // The body is broken JSON too, yet interrupted is expected and not bad_reply: the broken
    // transfer is reported before anyone reads the text.
    ScriptedReply cut = reply(200, R"({"hydra:member":[{"id":"a"})");
    cut.drop = true;

    const std::vector<std::tuple<const char*, ScriptedReply, FailureKind>> cases = {
        {"slow", slow, FailureKind::timed_out},
        {"cut", cut, FailureKind::interrupted},
    };
    for (const auto& [name, scripted, kind] : cases) {
        SCOPED_TRACE(name);
        service.script_once("GET", "/messages", scripted);
        const auto list = inbox(client);
        ASSERT_TRUE(fails_with(list, kind));
        const std::string& detail = list.failure().detail;
        EXPECT_FALSE(detail.empty());
        EXPECT_EQ(detail.find(token), std::string::npos);
        EXPECT_EQ(detail.find(password), std::string::npos);
    }
    // A cut reply to the token request fails the creation and keeps the old token.
    service.script_once("POST", "/token", cut);
    EXPECT_TRUE(fails_with(create(client), FailureKind::interrupted));
    EXPECT_EQ(client.token(), token);
    // The session is still usable afterwards.
    EXPECT_TRUE(succeeds(inbox(client)));
}

TEST_F(ClientTest, ShutdownEndsHeldRequestsAndLaterOperations) {
    ASSERT_TRUE(succeeds(create(client)));
    auto gate = service.hold("GET", "/messages");
    std::promise<Result<std::vector<MessageSummary>>> held;
    auto held_done = held.get_future();
    kept.keep(client.get_inbox([&held](auto list) { held.set_value(std::move(list)); }));
    ASSERT_TRUE(gate->wait_arrived());

    client.shutdown();
    // The held request has ended by the time shutdown returns.
    ASSERT_EQ(held_done.wait_for(0s), std::future_status::ready);
    EXPECT_TRUE(fails_with(held_done.get(), FailureKind::closed));

    // Later operations end at once, on the caller's thread, asking nothing.
    service.clear_requests();
    const auto caller = std::this_thread::get_id();
    std::vector<std::optional<Result<Done>>> ends(4);
    auto completion = [&](std::size_t i) {
        return [&, i](const auto& result) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            ends[i] = done_of(result);
        };
    };
    kept.keep(client.create_account(completion(0)));
    kept.keep(client.get_inbox(completion(1)));
    kept.keep(client.get_message("m1", completion(2)));
    kept.keep(client.delete_message("m1", completion(3)));
    for (const auto& end : ends) {
        ASSERT_TRUE(end.has_value());
        EXPECT_TRUE(fails_with(*end, FailureKind::closed));
    }
    client.shutdown();  // a second time changes nothing
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ClientTest, ShutdownFromACompletionEndsTheClient) {
    ASSERT_TRUE(succeeds(create(client)));
    std::promise<void> stopped;
    kept.keep(client.get_inbox([&](auto) {
        client.shutdown();
        stopped.set_value();
    }));
    ASSERT_EQ(stopped.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(fails_with(inbox(client), FailureKind::closed));
}

TEST(ClientShutdown, DestroyingTheClientEndsEveryRequest) {
    FakeService service;
    auto client = std::make_unique<MailboxClient>(settings_for(service));
    Requests kept;
    ASSERT_TRUE(succeeds(create(*client)));
    const std::vector<std::shared_ptr<Gate>> gates = {service.hold("GET", "/messages"),
                                                      service.hold("GET", "/messages/a"),
                                                      service.hold("DELETE", "/messages/b")};
    std::atomic<int> closed{0}, other{0};
    auto count = [&](const auto& result) {
        if (!result.ok() && result.failure().kind == FailureKind::closed) {
            ++closed;
        } else {
            ++other;
        }
    };
    kept.keep(client->get_inbox(count));
    kept.keep(client->get_message("a", count));
    kept.keep(client->delete_message("b", count));
    for (const auto& gate : gates) ASSERT_TRUE(gate->wait_arrived());
    // One more that waits out a long rate limit before it is even sent.
    ScriptedReply limited = reply(429, "");
    limited.headers = {{"Retry-After", "60"}};
    service.script_once("GET", "/messages/c", limited);
    ASSERT_TRUE(fails_with(message(*client, "c"), FailureKind::rate_limited));
    kept.keep(client->get_message("d", count));

    client.reset();
    EXPECT_EQ(closed.load(), 4);
    EXPECT_EQ(other.load(), 0);
    EXPECT_TRUE(service.requests("GET", "/messages/d").empty());
}

TEST_F(ClientTest, CompletionsMayStartFurtherRequests) {
    service.add_message({{"id", "m1"}, {"subject", "first"}});  // lands in the mailbox about to be made
    std::promise<std::vector<std::string>> finished;
    auto trail_done = finished.get_future();
    auto trail = std::make_shared<std::vector<std::string>>();
    const auto caller = std::this_thread::get_id();
    auto end = [&finished, trail](const std::string& last) {
        trail->push_back(last);
        finished.set_value(*trail);
    };

    // Create, list, fetch, delete and list again, each from the completion before.
    kept.keep(client.create_account([&, trail](Result<Account> created) {
        if (!created.ok()) return end("create failed: " + described(created.failure()));
        trail->push_back(std::this_thread::get_id() == caller ? "on the caller's thread" : "created");
        kept.keep(client.get_inbox([&, trail](Result<std::vector<MessageSummary>> list) {
            if (!list.ok() || list.value().empty()) return end("list failed");
            trail->push_back("listed " + list.value()[0].id);
            kept.keep(client.get_message(list.value()[0].id, [&, trail](Result<Message> got) {
                if (!got.ok()) return end("fetch failed: " + described(got.failure()));
                trail->push_back("fetched " + got.value().subject.value_or("?"));
                kept.keep(client.delete_message(got.value().id, [&, trail](Result<Done> deleted) {
                    if (!deleted.ok()) return end("delete failed: " + described(deleted.failure()));
                    trail->push_back("deleted");
                    kept.keep(client.get_inbox([&](Result<std::vector<MessageSummary>> after) {
                        end(after.ok() ? "listed " + std::to_string(after.value().size()) : "list failed");
                    }));
                }));
            }));
        }));
    }));
    ASSERT_EQ(trail_done.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(trail_done.get(),
              (std::vector<std::string>{"created", "listed m1", "fetched first", "deleted", "listed 0"}));
}

}  // namespace
}  // namespace skorvane::testing

namespace skorvane::testing {
namespace {

// Newest first, two of them usable, the newest of all inactive.
const json offered_domains = json::array({
    {{"domain", "old.test"},
     {"isActive", true},
     {"isPrivate", false},
     {"createdAt", "2022-03-01T00:00:00+00:00"}},
    {{"domain", "off.test"},
     {"isActive", false},
     {"isPrivate", false},
     {"createdAt", "2026-01-01T00:00:00+00:00"}},
    {{"domain", "mine.test"},
     {"isActive", true},
     {"isPrivate", true},
     {"createdAt", "2025-12-01T00:00:00+00:00"}},
    {{"domain", "new.test"},
     {"isActive", true},
     {"isPrivate", false},
     {"createdAt", "2025-06-01T00:00:00+00:00"}},
});

Result<Account> create_as(MailboxClient& client, NewAccount wanted) {
    return await_result<Account>([&](auto done) { return client.create_account(wanted, done); });
}

TEST_F(ClientTest, DomainsAreTheActivePublicOnesNewestFirst) {
    service.offer_domains(offered_domains);
    const auto domains =
        await_result<std::vector<std::string>>([&](auto done) { return client.list_domains(done); });
    ASSERT_TRUE(succeeds(domains));
    EXPECT_EQ(domains.value(), (std::vector<std::string>{"new.test", "old.test"}));

    // A random address is made at the newest of them.
    const Result<Account> created = create(client);
    ASSERT_TRUE(succeeds(created));
    EXPECT_TRUE(std::regex_match(created.value().address, std::regex("[a-z0-9]{10}@new\\.test")));
}

TEST_F(ClientTest, AChosenAddressIsSentAsChosen) {
    service.offer_domains(offered_domains);
    // The fields are the name, the domain and the password; name and domain are joined with an @
    // into the address.
    const Result<Account> created = create_as(client, NewAccount{"shop-2026", "old.test", "chosen-secret"});
    ASSERT_TRUE(succeeds(created));
    EXPECT_EQ(created.value().address, "shop-2026@old.test");
    // The domain was chosen: the list is not asked again.
    EXPECT_TRUE(service.requests("GET", "/domains").empty());
    const auto posted = service.requests("POST", "/accounts");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(json::parse(posted.front().body),
              (json{{"address", "shop-2026@old.test"}, {"password", "chosen-secret"}}));
    EXPECT_EQ(client.password(), "chosen-secret");

    // The same address again is taken.
    MailboxClient other{settings_for(service)};
    EXPECT_TRUE(
        fails_with(create_as(other, NewAccount{"shop-2026", "old.test", ""}), FailureKind::address_taken));
}

TEST_F(ClientTest, AHostNameIsResolvedAsTheSettingsSay) {
    const std::string port = service.base().substr(service.base().rfind(':') + 1);
    MailboxClient::Settings settings = settings_for(service);
    settings.base = "http://api.second.test:" + port;
    // Host, port and address in the form libcurl uses for fixed host entries. Names under .test
    // are reserved and not found in public DNS, so a creation that succeeds must have used this
    // entry.
    settings.resolve = {"api.second.test:" + port + ":127.0.0.1"};
    MailboxClient named{settings};
    ASSERT_TRUE(succeeds(create(named)));
    const auto logged = service.requests("POST", "/accounts");
    ASSERT_EQ(logged.size(), 1u);
    // The request still names the host from the base address and not the numeric address it was
    // sent to.
    EXPECT_EQ(logged.front().header("Host"), "api.second.test:" + port);
}

}  // namespace
}  // namespace skorvane::testing
