// Replies the JSON reader refuses in each reader of the client, and completions
// that throw: neither may end the process, and the client goes on serving.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client_fixture.h"
#include "mailbox/reply_reading.h"
#include "support/fake_hub.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

template <typename T>
Result<Done> done_of(const Result<T>& result) {
    if (result.ok()) return Done{};
    return result.failure();
}

// A detail in the reader's own words: printable ASCII (no byte of the reply
// copied into it) that quotes none of the hostile values or the token.
::testing::AssertionResult in_words(const std::string& detail) {
    if (detail.empty()) return ::testing::AssertionFailure() << "no detail";
    for (unsigned char c : detail) {
        if (c < 0x20 || c > 0x7e)
            return ::testing::AssertionFailure() << "a raw byte in \"" << detail << "\"";
    }
    for (const char* quoted : {"e999", "00000", "secret"}) {
        if (detail.find(quoted) != std::string::npos)
            return ::testing::AssertionFailure() << "\"" << detail << "\" quotes " << quoted;
    }
    return ::testing::AssertionSuccess();
}

// One reader of the client: the route whose reply it reads, a realistic reply
// with one value left open (`@`), and the operation that reads it.
struct Reader {
    const char* name;
    const char* method;
    const char* path;
    int status;
    const char* shape;
    std::function<Result<Done>(MailboxClient&)> run;
    bool needs_mailbox;  // run after a mailbox exists
};

const std::vector<Reader> readers = {
    {"list", "GET", "/messages", 200,
     R"({"hydra:member":[{"id":"a","subject":"S","size":@}],"hydra:totalItems":1})",
     [](MailboxClient& c) { return done_of(inbox(c)); }, true},
    {"message", "GET", "/messages/m1", 200,
     R"({"id":"m1","subject":"S","text":"t","html":["<p>t</p>"],"size":@})",
     [](MailboxClient& c) { return done_of(message(c, "m1")); }, true},
    {"domains", "GET", "/domains", 200, R"({"hydra:member":[{"domain":"fake.test","quota":@}]})",
     [](MailboxClient& c) { return done_of(create(c)); }, false},
    {"token", "POST", "/token", 200, R"({"token":"tok-secret-value","id":"acc","quota":@})",
     [](MailboxClient& c) { return done_of(create(c)); }, false},
};

// What goes where the reader expects something ordinary.
struct Hostile {
    const char* name;
    std::string value;   // in place of `@`
    bool whole = false;  // the whole body instead
};

const std::vector<Hostile> hostiles = {
    {"NumberOverflow", "1e999"},
    {"NegativeOverflow", "-1e999"},
    {"HugeInteger", "1" + std::string(400, '0')},
    {"BadUtf8InString", "\"x\xc3(\""},
    {"DeepArray", std::string(100000, '[') + std::string(100000, ']'), true},
};

std::string body_of(const Reader& reader, const Hostile& hostile) {
    if (hostile.whole) return hostile.value;
    std::string body = reader.shape;
    body.replace(body.find('@'), 1, hostile.value);
    return body;
}

ScriptedReply reply(int status, std::string body) {
    ScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

TEST_F(ClientTest, RepliesTheReaderRefusesAreBadRepliesAndTheClientGoesOn) {
    ASSERT_TRUE(succeeds(create(client)));
    service.add_message({{"id", "m1"}, {"subject", "S"}, {"text", "t"}});
    for (const Reader& reader : readers) {
        for (const Hostile& hostile : hostiles) {
            SCOPED_TRACE(std::string(reader.name) + " " + hostile.name);
            const std::string old_token = client.token().value();
            service.script_once(reader.method, reader.path, reply(reader.status, body_of(reader, hostile)));
            const Result<Done> refused = reader.run(client);
            ASSERT_TRUE(fails_with(refused, FailureKind::bad_reply));
            EXPECT_TRUE(in_words(refused.failure().detail));
            EXPECT_EQ(client.token(), old_token);
            // The next request on the same route is read as ever.
            EXPECT_TRUE(succeeds(reader.run(client)));
        }
    }
}

// The account's reply only names the mailbox's news: one that cannot be read
// leaves the account without an id, and the mailbox is made all the same.
TEST_F(ClientTest, AccountReplyTheReaderRefusesLeavesTheAccountWithoutId) {
    const std::string shape = R"({"id":"acc-scripted","address":"a@fake.test","quota":@})";
    for (const Hostile& hostile : hostiles) {
        SCOPED_TRACE(hostile.name);
        std::string body = hostile.whole ? hostile.value : shape;
        if (!hostile.whole) body.replace(body.find('@'), 1, hostile.value);
        service.script_once("POST", "/accounts", reply(201, body));
        // The scripted registration left the fake without the account.
        service.script_once("POST", "/token", reply(200, R"({"token":"tok-scripted"})"));
        const Result<Account> created = create(client);
        ASSERT_TRUE(succeeds(created));
        EXPECT_EQ(created.value().id, "");
        EXPECT_EQ(client.account_id(), std::nullopt);
        EXPECT_EQ(client.mailbox_address(), created.value().address);
        EXPECT_EQ(client.token(), "tok-scripted");
    }
}

// A message reply whose "extra" member nests lists so that the whole reply is
// `depth` levels deep (the message itself is the first).
std::string nested_message(int depth) {
    const auto inner = static_cast<std::size_t>(depth - 1);
    return R"({"id":"m1","text":"t","extra":)" + std::string(inner, '[') + std::string(inner, ']') + "}";
}

// A message list of `members` entries.
std::string long_list(std::size_t members) {
    std::string body = R"({"hydra:member":[)";
    for (std::size_t i = 0; i < members; ++i)
        body += (i ? ",{\"id\":\"m" : "{\"id\":\"m") + std::to_string(i) + "\"}";
    return body + "]}";
}

// A message of `members` members in all.
std::string wide_message(std::size_t members) {
    std::string body = R"({"id":"m1")";
    for (std::size_t i = 1; i < members; ++i) body += ",\"k" + std::to_string(i) + "\":0";
    return body + "}";
}

template <typename T>
std::optional<Failure> failure_in(const Result<T>& result) {
    if (result.ok()) return std::nullopt;
    return result.failure();
}

// Replies of a shape no reply of the service has are refused before the JSON
// library builds them, at the limits and not a step before.
TEST(ReplyShapeTest, TooDeepOrTooLongIsABadReplyAndTheLimitsThemselvesAreRead) {
    struct Case {
        const char* name;
        std::function<std::optional<Failure>()> read;
        bool refused;
    };
    const std::string brackets_in_text = R"({"id":"m1","text":"\")" + std::string(100, '[') +
                                         std::string(20000, ',') + R"(\\","extra":[[1]]})";
    const Case cases[] = {
        {"64 levels", [] { return failure_in(replies::message(nested_message(64))); }, false},
        {"65 levels", [] { return failure_in(replies::message(nested_message(65))); }, true},
        {"65 levels of the domain list",
         [] {
             return failure_in(replies::usable_domains(R"({"hydra:member":[{"domain":"a.test","x":)" +
                                                       std::string(62, '[') + std::string(62, ']') + "}]}"));
         },
         true},
        {"10000 in a list", [] { return failure_in(replies::message_page(1, long_list(10000))); }, false},
        {"10001 in a list", [] { return failure_in(replies::message_page(1, long_list(10001))); }, true},
        {"10000 in an object", [] { return failure_in(replies::message(wide_message(10000))); }, false},
        {"10001 in an object", [] { return failure_in(replies::message(wide_message(10001))); }, true},
        // Brackets, commas and an escaped quote inside a string are text.
        {"brackets in a text", [&] { return failure_in(replies::message(brackets_in_text)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Failure> failure = c.read();
        if (!c.refused) {
            EXPECT_FALSE(failure) << described(*failure);
            continue;
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, FailureKind::bad_reply) << described(*failure);
        EXPECT_TRUE(in_words(failure->detail));
    }
    // The list at its limit is read whole.
    const Result<InboxPage> page = replies::message_page(1, long_list(10000));
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.value().messages.size(), 10000u);
    EXPECT_EQ(page.value().messages.back().id, "m9999");
    // The account's id is not taken from a reply of that shape either.
    EXPECT_EQ(replies::account_id(R"({"id":"acc","x":)" + std::string(64, '[') + std::string(64, ']') + "}"),
              "");
    EXPECT_EQ(replies::account_id(R"({"id":"acc","x":)" + std::string(63, '[') + std::string(63, ']') + "}"),
              "acc");
}

// A completion that throws, in each way something can be thrown.
struct Thrower {
    const char* name;
    std::function<void()> raise;
};

const std::vector<Thrower> throwers = {
    {"RuntimeError", [] { throw std::runtime_error("a completion's own fault"); }},
    {"BadAlloc", [] { throw std::bad_alloc(); }},
    {"NotAnException", [] { throw 42; }},
};

// Runs `start` with a completion that counts its calls, says when it ran, and
// then throws.
template <typename T, typename Start>
Request start_throwing(Start start, const Thrower& thrower, std::atomic<int>& calls, std::promise<void>& ran) {
    return start([&calls, &ran, raise = thrower.raise](Result<T>) {
        if (calls.fetch_add(1) == 0) ran.set_value();
        raise();
    });
}

TEST_F(ClientTest, CompletionThatThrowsLeavesTheNetworkThreadServing) {
    ASSERT_TRUE(succeeds(create(client)));
    service.add_message({{"id", "m1"}, {"subject", "S"}, {"text", "t"}});
    using Start = std::function<Request(const Thrower&, std::atomic<int>&, std::promise<void>&)>;
    const std::vector<std::pair<const char*, Start>> operations = {
        {"list",
         [&](const Thrower& t, auto& calls, auto& ran) {
             return start_throwing<std::vector<MessageSummary>>([&](auto done) { return client.get_inbox(done); }, t, calls,
                                                         ran);
         }},
        {"fetch",
         [&](const Thrower& t, auto& calls, auto& ran) {
             return start_throwing<Message>([&](auto done) { return client.get_message("m1", done); }, t, calls, ran);
         }},
        {"fetch refused",
         [&](const Thrower& t, auto& calls, auto& ran) {
             return start_throwing<Message>([&](auto done) { return client.get_message("gone", done); }, t, calls, ran);
         }},
        {"delete refused",
         [&](const Thrower& t, auto& calls, auto& ran) {
             return start_throwing<Done>([&](auto done) { return client.delete_message("gone", done); }, t, calls, ran);
         }},
        {"create",
         [&](const Thrower& t, auto& calls, auto& ran) {
             return start_throwing<Account>([&](auto done) { return client.create_account(done); }, t, calls, ran);
         }},
    };
    for (const auto& [operation, start] : operations) {
        for (const Thrower& thrower : throwers) {
            SCOPED_TRACE(std::string(operation) + " " + thrower.name);
            std::atomic<int> calls{0};
            std::promise<void> ran;
            const Request held = start(thrower, calls, ran);
            ASSERT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
            // The network thread is still there, and the completion that threw
            // is not called again with a failure of its own.
            EXPECT_TRUE(succeeds(inbox(client)));
            EXPECT_EQ(calls.load(), 1);
        }
    }
}

TEST(WatchTest, WatcherThatThrowsKeepsTheStreamAndItsNews) {
    FakeService service;
    FakeHub hub;
    MailboxClient::Settings settings = settings_for(service);
    settings.hub_base = hub.base();
    MailboxClient client(settings);
    ASSERT_TRUE(succeeds(create(client)));

    std::atomic<int> events{0};
    client.watch_mailbox([&] {
        events.fetch_add(1);
        throw std::runtime_error("a watcher's own fault");
    });
    ASSERT_TRUE(hub.wait_for_connected(1, 10s));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(hub.send_event("{\"@id\":\"/messages/m" + std::to_string(i) + "\"}"), 1u);
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (events.load() < i && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(events.load(), i);
    }
    // One stream carried them all, and the client still answers.
    EXPECT_EQ(hub.connections().size(), 1u);
    EXPECT_TRUE(succeeds(inbox(client)));
    client.stop_watching();
}

}  // namespace
}  // namespace skorvane::testing
