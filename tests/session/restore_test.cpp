// A kept mailbox opened again after a restart, without a window: it logs in
// with its password, lists its mail, and says plainly when the service no
// longer knows it; a passing failure is tried again, never in a tight loop.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <QTest>

#include "session/mailboxes.h"
#include "support/fake_hub.h"
#include "support/fake_service.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

// Each test makes a mailbox on the fake service, closes it and keeps only its account data, then
// passes that data to restore() on the same Mailboxes. The outcome is read from the session's
// signals and access state, its messages and the number of POST requests to /token. Service and
// session only make progress for the test while the Qt event loop turns, so the tests wait through
// wait_until() or qWait() and not by sleeping.
class RestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Mailboxes::Settings s;
        s.client.base = service.base();
        s.client.hub_base = hub.base();
        // Far longer than the longest wait here (30 s), so a periodic refresh cannot stand in for
        // the login or listing under test.
        s.session.refresh_interval = 1h;
        s.session.job_spacing = 0ms;
        boxes = std::make_unique<Mailboxes>(s);
    }

    // Keeps processing Qt events until the condition holds; returns false if the timeout passes
    // first.
    bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 15s) {
        return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
    }

    // A mailbox made on the service the way the program makes one, then let go
    // of, as at the end of a run: what a keyring keeps of it.
    MailboxSession::KeptAccount kept_mailbox() {
        MailboxSession* made = nullptr;
        auto c = QObject::connect(boxes.get(), &Mailboxes::added, [&](MailboxSession* s) { made = s; });
        // This function returns a value, so it cannot use the ASSERT macros: a failure is recorded
        // and, if no session was added, an empty account goes back.
        EXPECT_TRUE(boxes->create());
        EXPECT_TRUE(wait_until([&] { return made != nullptr && made->ready(); }));
        // The lambda writes to a local variable, so it must be disconnected before this function
        // returns and a later mailbox is added.
        QObject::disconnect(c);
        if (!made) return {};
        MailboxSession::KeptAccount account = made->kept_account();
        account.label = "магазин";
        boxes->close(made);
        // Lets events queued by the close run before the caller starts counting logins.
        QTest::qWait(20);
        return account;
    }

    std::size_t logins() const { return service.requests("POST", "/token").size(); }

    FakeService service;
    FakeHub hub;
    // Declared last and so destroyed first, while both fake servers still exist.
    std::unique_ptr<Mailboxes> boxes;
};

TEST_F(RestoreTest, AKeptMailboxLogsInOnceAndListsItsMail) {
    const MailboxSession::KeptAccount account = kept_mailbox();
    ASSERT_FALSE(account.address.empty());
    ASSERT_FALSE(account.password.empty());
    service.add_message_to(account.address, {{"id", "m1"}, {"subject", "Сброс пароля"}, {"text", "код 482913"}});
    // Requests from making the mailbox are already in the log, so only the difference counts.
    const std::size_t before = logins();

    MailboxSession* s = boxes->restore(account);
    ASSERT_NE(s, nullptr);
    // Listed at once, under its label, before the service has answered.
    EXPECT_EQ(s->address(), account.address);
    EXPECT_EQ(s->label(), "магазин");
    EXPECT_EQ(s->access(), MailboxSession::Access::logging_in);
    ASSERT_TRUE(wait_until([&] { return s->ready() && s->messages().size() == 1; }));
    EXPECT_EQ(logins() - before, 1u);
    EXPECT_EQ(s->messages().front().id, "m1");
    ASSERT_TRUE(wait_until([&] { return hub.connected() >= 1; })) << "no news for a mailbox back from a restart";
}

// A kept account logs in at the provider it names, the first when it names
// none; one naming a provider that is not configured is not opened at all,
// and its password goes nowhere.
TEST_F(RestoreTest, AKeptAccountOpensOnlyAtAProviderItNames) {
    struct Case {
        const char* provider;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"mail.tm", true}, {"", true}, {"mail.example", false}, {"MAIL.TM", false}};
    const MailboxSession::KeptAccount made = kept_mailbox();
    ASSERT_FALSE(made.address.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        MailboxSession::KeptAccount account = made;
        account.provider = c.provider;
        const std::size_t before = logins();
        const std::size_t open = boxes->all().size();
        MailboxSession* s = boxes->restore(account);
        if (!c.opens) {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(boxes->all().size(), open);
            QTest::qWait(300);
            EXPECT_EQ(logins(), before) << "its password went to another provider";
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->provider(), "mail.tm");
        ASSERT_TRUE(wait_until([&] { return s->ready(); }));
        EXPECT_EQ(logins() - before, 1u);
        boxes->close(s);
    }
}

TEST_F(RestoreTest, AnAccountTheServiceNoLongerKnowsIsGoneAndNotTriedAgain) {
    struct Case {
        const char* name;
        std::function<void(FakeService&, const std::string& address)> change;
    };
    const std::vector<Case> cases = {
        {"deleted on the service", [](FakeService& f, const std::string& a) { f.remove_mailbox(a); }},
        {"password changed on the service",
         [](FakeService& f, const std::string& a) { f.change_password(a, "something-else-entirely"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MailboxSession::KeptAccount account = kept_mailbox();
        c.change(service, account.address);
        const std::size_t before = logins();
        bool gone = false;
        MailboxSession* s = boxes->restore(account);
        ASSERT_NE(s, nullptr);
        QObject::connect(s, &MailboxSession::gone, [&] { gone = true; });
        // The signal is connected after restore() returns; checking the state too covers a change
        // that came earlier.
        ASSERT_TRUE(wait_until([&] { return gone || s->access() == MailboxSession::Access::gone; }));
        EXPECT_EQ(s->access(), MailboxSession::Access::gone);
        // One login, and no loop of them.
        QTest::qWait(1500);
        EXPECT_EQ(logins() - before, 1u);
        EXPECT_TRUE(s->messages().empty());
        boxes->close(s);
    }
}

TEST_F(RestoreTest, APassingFailureIsTriedAgainWhileTheMailboxStaysListed) {
    const MailboxSession::KeptAccount account = kept_mailbox();
    service.add_message_to(account.address, {{"id", "m1"}, {"subject", "Тема"}, {"text", "текст"}});
    // Scripted after kept_mailbox(), so the single 503 meets the restored session's first login.
    service.script_once("POST", "/token", {.status = 503, .body = "{}"});
    const std::size_t before = logins();
    std::vector<std::chrono::milliseconds> retries;
    MailboxSession* s = boxes->restore(account);
    ASSERT_NE(s, nullptr);
    QObject::connect(s, &MailboxSession::login_failed,
                     [&](const Failure&, std::chrono::milliseconds retry_in) { retries.push_back(retry_in); });
    ASSERT_TRUE(wait_until([&] { return !retries.empty(); }));
    EXPECT_GT(retries.front().count(), 0) << "a passing failure must come back by itself";
    EXPECT_EQ(s->access(), MailboxSession::Access::waiting);
    // The first session was closed, so the restored one is alone in the list, at index 0.
    EXPECT_EQ(boxes->index_of(s), 0) << "the mailbox left the list meanwhile";
    // The longer limit leaves room for the retry delay.
    ASSERT_TRUE(wait_until([&] { return s->ready() && s->messages().size() == 1; }, 30s));
    // One login answered with 503, then one that succeeded.
    EXPECT_EQ(logins() - before, 2u);
}

// A mailbox made elsewhere, opened by its address and password: listed only
// once logged in, not kept, and knowing its account from the login's reply.
TEST_F(RestoreTest, AMailboxMadeElsewhereOpensOnceLoggedInAndLearnsItsAccount) {
    service.add_account("elsewhere@fake.test", "pw-elsewhere");
    service.add_message_to("elsewhere@fake.test", {{"id", "m1"}, {"subject", "Сброс пароля"}, {"text", "т"}});
    std::vector<Failure> failed;
    QObject::connect(boxes.get(), &Mailboxes::existing_failed,
                     [&](const Failure& failure, std::size_t) { failed.push_back(failure); });

    ASSERT_TRUE(boxes->open_existing(0, "elsewhere@fake.test", "wrong"));
    EXPECT_TRUE(boxes->all().empty()) << "listed before it is logged in";
    ASSERT_TRUE(wait_until([&] { return !failed.empty(); }));
    EXPECT_EQ(failed.front().kind, FailureKind::unauthorized);
    EXPECT_EQ(logins(), 1u) << "a refused login of the user's was tried again";
    QTest::qWait(50);
    EXPECT_TRUE(boxes->all().empty());

    ASSERT_TRUE(boxes->open_existing(0, "elsewhere@fake.test", "pw-elsewhere"));
    EXPECT_FALSE(boxes->open_existing(0, "elsewhere@fake.test", "pw-elsewhere")) << "two logins at once";
    ASSERT_TRUE(wait_until([&] { return boxes->current() != nullptr; }));
    MailboxSession* s = boxes->current();
    EXPECT_EQ(s->address(), "elsewhere@fake.test");
    EXPECT_FALSE(s->kept());
    ASSERT_TRUE(wait_until([&] { return s->summary("m1") != nullptr; }));
    const std::string account = s->kept_account().account_id;
    EXPECT_FALSE(account.empty()) << "the login's reply named the account";
    const auto lists = service.requests("GET", "/messages");
    ASSERT_FALSE(lists.empty());
    const std::string authorization = lists.back().header("Authorization").value_or("");
    EXPECT_TRUE(authorization.ends_with("-" + account)) << authorization << " / " << account;
}

// A mailbox closed with a grace comes back as it was, without a login, and
// asks the service nothing meanwhile; after the grace it is gone.
TEST_F(RestoreTest, AMailboxClosedWithAGraceComesBackWithoutALogin) {
    MailboxSession* made = nullptr;
    QObject::connect(boxes.get(), &Mailboxes::added, [&](MailboxSession* s) { made = s; });
    service.add_message({{"id", "m1"}, {"subject", "Код"}, {"text", "т"}});
    ASSERT_TRUE(boxes->create());
    // Quiet first: its list and quota are in.
    ASSERT_TRUE(wait_until([&] { return made && made->ready() && made->summary("m1") && made->usage(); }));
    MailboxSession* session = made;
    const std::string address = session->address();

    boxes->close(session, 5s);
    EXPECT_TRUE(boxes->all().empty());
    EXPECT_EQ(boxes->closed_last(), address);
    // What was on the wire at the close may still reach the service; nothing after it.
    QTest::qWait(200);
    service.clear_requests();
    session->refresh(MailboxSession::Origin::user);
    QTest::qWait(100);
    for (const auto& r : service.requests()) ADD_FAILURE() << "a closed mailbox asked " << r.method << " " << r.path;

    ASSERT_EQ(boxes->take_back(), session);
    EXPECT_EQ(boxes->current(), session);
    EXPECT_TRUE(boxes->closed_last().empty());
    EXPECT_NE(session->summary("m1"), nullptr) << "its list was lost";
    ASSERT_TRUE(wait_until([&] { return !service.requests("GET", "/messages").empty(); }))
        << "taken back, it does not list again";
    EXPECT_EQ(logins(), 0u) << "taken back with a new login";

    // With a grace that runs out, it is gone for good.
    std::vector<std::string> gone;
    QObject::connect(boxes.get(), &Mailboxes::let_go, [&](const std::string& a) { gone.push_back(a); });
    boxes->close(session, 100ms);
    ASSERT_TRUE(wait_until([&] { return !gone.empty(); }));
    EXPECT_EQ(gone, std::vector<std::string>{address});
    EXPECT_EQ(boxes->take_back(), nullptr);
}

}  // namespace
}  // namespace skorvane::testing
