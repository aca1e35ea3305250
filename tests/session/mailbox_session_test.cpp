// The mailbox core without a window, against the fake service: several
// mailboxes, the whole list page by page, read marks on the service, one load
// and one reading per message, the bounded cache, and the jobs.
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QTest>
#include <QThread>

#include "session/mailboxes.h"
#include "session/message_cache.h"
#include "support/fake_hub.h"
#include "support/fake_service.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The offset in the format is fixed text, right only because the time is taken as UTC. The
// deletion test writes the same moments with a closing Z through a helper of its own.
std::string iso(std::int64_t seconds_since_1970) {
    return QDateTime::fromSecsSinceEpoch(seconds_since_1970, Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss+00:00"))
               .toStdString();
}

// A message written `age` seconds ago.
json message(const std::string& id, std::int64_t age = 3600, const std::string& html = "") {
    // The date is reckoned back from this machine's clock: the default age of 3600 means an hour
    // ago, and a negative age dates the mail ahead, as -5 does for mail meant to arrive after a
    // deletion was confirmed.
    json m = {{"id", id},
              {"subject", "Тема " + id},
              {"from", {{"address", "sender@example.org"}}},
              {"createdAt", iso(QDateTime::currentSecsSinceEpoch() - age)}};
    // A message carries one body: the text when no HTML is given, otherwise the HTML alone.
    if (html.empty())
        m["text"] = "Текст " + id;
    else
        m["html"] = html;
    return m;
}

// What a session said, in order.
struct Heard {
    // Ids are added once per signal, so repeats show. A message chosen again from the cache is in
    // `ready` twice, and tests compare whole vectors to prove that something was reported exactly
    // once.
    std::vector<std::string> ready, failed, loading, settled;
    // One inner vector per announcement, where `settled` runs the ids of all its signals together.
    // So `news.back()` is the latest announcement alone, and `news.size()` counts announcements,
    // not messages.
    std::vector<std::vector<std::string>> news;
    std::vector<MailboxSession::Origin> refreshes;
    std::vector<MailboxSession::JobOutcome> jobs;
    std::vector<Failure> list_failures;
    int lists = 0;
};

// Runs the mailboxes against two local fakes, one for the service and one for its hub of live
// news. The test's thread is the GUI thread: what workers hand over reaches it while wait_until or
// qWait turns the event loop, so a check made right after a call, with no wait between, proves
// that the effect was immediate.
class SessionTest : public ::testing::Test {
protected:
    Mailboxes::Settings settings() const {
        Mailboxes::Settings s;
        s.client.base = service.base();
        s.client.hub_base = hub.base();
        // An hour is far beyond the longest wait in these tests (60 s), so no timed refresh mixes
        // with the requests they count. Without spacing a job goes through its messages with no
        // pauses; the test that needs pauses sets its own.
        s.session.refresh_interval = 1h;
        s.session.job_spacing = 0ms;
        return s;
    }
    // SetUp has already opened a set with the default settings, so a test that needs others calls
    // this before it creates a mailbox. The old set is destroyed first and never runs beside the
    // new one against the same fakes.
    void open(Mailboxes::Settings s) {
        boxes.reset();
        boxes = std::make_unique<Mailboxes>(std::move(s));
    }
    void SetUp() override { open(settings()); }
    void TearDown() override { boxes.reset(); }

    // The condition runs on this thread between turns of the event loop, so it may read plain
    // variables that the slots write, without a lock. False means the time ran out; the callers
    // assert on it, because the lines after it rely on the state waited for.
    bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
        return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
    }

    // A new mailbox, current, with its first listing in.
    MailboxSession* create_one(Heard* heard = nullptr) {
        MailboxSession* made = nullptr;
        // Connected before the creation starts, so the signal cannot be missed. The listener is
        // attached inside the slot, which lets `heard` record the session's signals from the
        // moment it is added, its first listing among them.
        auto connection = QObject::connect(boxes.get(), &Mailboxes::added, [&](MailboxSession* s) {
            made = s;
            if (heard) listen(s, *heard);
        });
        EXPECT_TRUE(boxes->create());
        EXPECT_TRUE(wait_until([&] { return made != nullptr; }));
        // The slot writes to `made`, a local of this call. Left connected, the next mailbox added
        // would write through a reference to a variable that no longer exists.
        QObject::disconnect(connection);
        if (made) {
            // With the first listing over, a test that adds mail and refreshes next does not meet
            // a listing still under way. If no session came, null is returned and the callers
            // assert on it.
            EXPECT_TRUE(wait_until([&] { return !made->refreshing(); }));
        }
        return made;
    }

    // Call it once for a session and its Heard: a second call would connect every slot again and
    // record each signal twice. A test therefore either passes its Heard to create_one or calls
    // this afterwards, when the first listing is already over.
    static void listen(MailboxSession* s, Heard& heard) {
        QObject::connect(s, &MailboxSession::message_ready, [&heard](const std::string& id) { heard.ready.push_back(id); });
        QObject::connect(s, &MailboxSession::message_failed,
                         [&heard](const std::string& id, const Failure&) { heard.failed.push_back(id); });
        QObject::connect(s, &MailboxSession::message_loading,
                         [&heard](const std::string& id) { heard.loading.push_back(id); });
        QObject::connect(s, &MailboxSession::mail_settled, [&heard](const std::vector<std::string>& ids) {
            heard.settled.insert(heard.settled.end(), ids.begin(), ids.end());
        });
        QObject::connect(s, &MailboxSession::new_mail, [&heard](const std::vector<MessageSummary>& fresh) {
            std::vector<std::string> ids;
            for (const auto& m : fresh) ids.push_back(m.id);
            heard.news.push_back(ids);
        });
        QObject::connect(s, &MailboxSession::refresh_started,
                         [&heard](MailboxSession::Origin o) { heard.refreshes.push_back(o); });
        QObject::connect(s, &MailboxSession::list_changed, [&heard] { ++heard.lists; });
        QObject::connect(s, &MailboxSession::list_failed,
                         [&heard](const Failure& f, MailboxSession::Origin) { heard.list_failures.push_back(f); });
        QObject::connect(s, &MailboxSession::job_finished,
                         [&heard](const MailboxSession::JobOutcome& o) { heard.jobs.push_back(o); });
    }

    // Keeps the order of the list, where the tests expect the newest arrival at the front.
    static std::vector<std::string> ids_of(const MailboxSession& s) {
        std::vector<std::string> ids;
        for (const auto& m : s.messages()) ids.push_back(m.id);
        return ids;
    }

    FakeService service;
    FakeHub hub;
    std::unique_ptr<Mailboxes> boxes;
};

TEST_F(SessionTest, MailboxesLiveSideBySideEachWithItsOwnMailAndNews) {
    std::vector<MailboxSession*> sessions;
    // Sized before the loop because the slots keep references to the elements. Growing the vector
    // later could move them and leave those references dangling.
    std::vector<Heard> heard(3);
    for (int i = 0; i < 3; ++i) {
        sessions.push_back(create_one(&heard[i]));
        ASSERT_NE(sessions.back(), nullptr);
        EXPECT_EQ(boxes->current(), sessions.back()) << "a new mailbox is the current one";
    }
    ASSERT_EQ(boxes->all().size(), 3u);
    // Each gets its own mail at the same time; the hub's news reaches all.
    for (int i = 0; i < 3; ++i) {
        // Mailbox i gets i + 1 messages, 1, 2 and 3 in turn, each with the mailbox's number in its
        // id. Mail that landed in the wrong mailbox would show in the count as well as in the id.
        for (int k = 0; k <= i; ++k)
            service.add_message_to(sessions[i]->address(), message("box" + std::to_string(i) + "-" + std::to_string(k), 10));
    }
    // Three streams, one per mailbox, must have reached the hub before the event goes out. The
    // waits below rely on that event, as nothing else here asks for a refresh.
    ASSERT_TRUE(wait_until([&] { return hub.connections().size() >= 3; }));
    hub.send_event("{}");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(wait_until([&] { return sessions[i]->messages().size() == static_cast<std::size_t>(i + 1); }))
            << "mailbox " << i;
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix: "box1-0" gives 0 for "box1".
        for (const std::string& id : ids_of(*sessions[i])) EXPECT_EQ(id.rfind("box" + std::to_string(i), 0), 0u) << id;
        // Stops the test here if nothing was announced, since back() on an empty vector is
        // undefined.
        ASSERT_FALSE(heard[i].news.empty()) << "mailbox " << i;
        EXPECT_EQ(heard[i].news.back().size(), static_cast<std::size_t>(i + 1));
        EXPECT_EQ(sessions[i]->unread_count(), static_cast<std::size_t>(i + 1));
        // Live news is a background refresh.
        EXPECT_EQ(heard[i].refreshes.back(), MailboxSession::Origin::background);
    }

    boxes->set_current(sessions[0]);
    EXPECT_EQ(boxes->current(), sessions[0]);
    // Closing the current one makes its neighbour current; the service keeps it.
    boxes->close(sessions[0]);
    EXPECT_EQ(boxes->all().size(), 2u);
    EXPECT_EQ(boxes->current(), sessions[1]);
    EXPECT_EQ(service.message_ids_of(sessions[1]->address()).size(), 2u);
}

TEST_F(SessionTest, AtMostTheAllowedNumberOfMailboxesAreOpen) {
    Mailboxes::Settings s = settings();
    s.most_open = 2;
    open(s);
    ASSERT_NE(create_one(), nullptr);
    ASSERT_NE(create_one(), nullptr);
    EXPECT_TRUE(boxes->full());
    // At the limit the return value alone says no, at once. A creation that did start and fails
    // later returns true here and is reported by creation_failed, as in the next test.
    EXPECT_FALSE(boxes->create());
    EXPECT_EQ(boxes->all().size(), 2u);
    // Closing frees the place immediately: full() is asked again without a wait.
    boxes->close(boxes->current());
    EXPECT_FALSE(boxes->full());
    EXPECT_NE(create_one(), nullptr);
}

TEST_F(SessionTest, AFailedCreationLeavesTheOpenMailboxesAsTheyWere) {
    MailboxSession* first = create_one();
    ASSERT_NE(first, nullptr);
    // The creation asks for the domains, so failing that request ends it before a session is
    // added. It is scripted for one request only.
    service.script_once("GET", "/domains", {.status = 500});
    bool failed = false;
    QObject::connect(boxes.get(), &Mailboxes::creation_failed, [&](const Failure&) { failed = true; });
    ASSERT_TRUE(boxes->create());
    ASSERT_TRUE(wait_until([&] { return failed; }));
    EXPECT_EQ(boxes->all().size(), 1u);
    EXPECT_EQ(boxes->current(), first);
    // The failure also has to end the creating state, not just report itself.
    EXPECT_FALSE(boxes->creating());
}

TEST_F(SessionTest, TheListReadsFurtherPagesAndARefreshKeepsThem) {
    MailboxSession* s = create_one();
    ASSERT_NE(s, nullptr);
    // Ages run from 7000 s for m0 down to 6931 s for m69, so m69 is the newest and m0 the oldest.
    // At 30 to a page the list grows 30, 60, 70.
    for (int i = 0; i < 70; ++i) service.add_message_to(s->address(), message("m" + std::to_string(i), 7000 - i));
    s->refresh(MailboxSession::Origin::user);
    ASSERT_TRUE(wait_until([&] { return !s->refreshing() && s->messages().size() == 30; }));
    EXPECT_EQ(s->total(), 70u);
    EXPECT_TRUE(s->has_more());
    s->load_more();
    ASSERT_TRUE(wait_until([&] { return !s->refreshing() && s->messages().size() == 60; }));
    s->load_more();
    ASSERT_TRUE(wait_until([&] { return !s->refreshing() && s->messages().size() == 70; }));
    EXPECT_FALSE(s->has_more());
    const std::vector<std::string> all = ids_of(*s);
    // A set drops duplicates, so 70 distinct ids among 70 entries show that no message was listed
    // twice and none was left out.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 70u);

    // A refresh lists as far as the reader has gone, new mail on top.
    service.add_message_to(s->address(), message("newest", 1));
    s->refresh(MailboxSession::Origin::background);
    // The new message pushes every page boundary down by one: the first page was m69 to m40 and is
    // now "newest" and m69 to m41. Reaching exactly 71 shows that m40 was neither lost nor doubled
    // when the pages were put together.
    ASSERT_TRUE(wait_until([&] { return !s->refreshing() && s->messages().size() == 71; }));
    EXPECT_EQ(s->messages().front().id, "newest");
    EXPECT_EQ(s->total(), 71u);
}

TEST_F(SessionTest, ABackgroundRefreshListsTheFirstPageAndReadsTheQuotaOnlyWhenTheListChanged) {
    MailboxSession* s = create_one();
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 70; ++i) service.add_message_to(s->address(), message("m" + std::to_string(i), 7000 - i));
    s->refresh(MailboxSession::Origin::user);
    ASSERT_TRUE(wait_until([&] { return !s->refreshing() && s->messages().size() == 30; }));
    s->load_more();
    ASSERT_TRUE(wait_until([&] { return !s->refreshing() && s->messages().size() == 60; }));
    s->load_more();
    ASSERT_TRUE(wait_until([&] { return !s->refreshing() && s->messages().size() == 70; }));
    const std::vector<std::string> before = ids_of(*s);
    // Quiet: nothing reaches the service for a while (the quota reads after
    // each page come back first, however slow the machine).
    auto settle = [&] {
        // Quiet means three checks in a row, 100 ms apart, with no new request; one more request
        // sets the count back to zero. After 100 turns, about 10 s, it gives up and returns even
        // if requests still come.
        std::size_t seen = service.requests().size();
        for (int quiet = 0, turns = 0; quiet < 3 && turns < 100; ++turns) {
            QTest::qWait(100);
            const std::size_t now = service.requests().size();
            quiet = now == seen ? quiet + 1 : 0;
            seen = now;
        }
    };
    // The first quota answer has to be in before anything is counted, or a late GET /me would be
    // charged to the first step.
    ASSERT_TRUE(wait_until([&] { return s->usage().has_value(); }));
    settle();

    struct Step {
        const char* what;
        const char* arrives;  // a message that comes first, "" for none
        MailboxSession::Origin origin;
        std::size_t pages;  // of the list asked for
        std::size_t quota_reads;
    };
    // The steps run in order on one session and build on each other. The user's refresh reads
    // three pages because 71 messages are listed by then (30, 30 and 11), and it reads no quota
    // because the step before has already taken in the new mail.
    const std::vector<Step> steps = {
        {"nothing new, in the background", "", MailboxSession::Origin::background, 1, 0},
        {"new mail, in the background", "newest", MailboxSession::Origin::background, 1, 1},
        {"the user's refresh", "", MailboxSession::Origin::user, 3, 0},
    };
    std::size_t listed = 70;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Each step counts its own requests only.
        service.clear_requests();
        if (*step.arrives) {
            // An age of 8000 s makes this mail older by date than m0 at 7000 s, yet it is expected
            // at the front: the order checked here is that of arrival, not of the dates.
            service.add_message_to(s->address(), message(step.arrives, 8000));
            ++listed;
        }
        s->refresh(step.origin);
        ASSERT_TRUE(wait_until([&] { return !s->refreshing(); }));
        settle();
        EXPECT_EQ(service.requests("GET", "/messages").size(), step.pages);
        EXPECT_EQ(service.requests("GET", "/me").size(), step.quota_reads);
        // What was listed further down stays.
        EXPECT_EQ(s->messages().size(), listed);
        // The last entry is still m0. Had the background refresh replaced the list by the one page
        // it read, the list would end near m41 with 30 entries.
        EXPECT_EQ(ids_of(*s).back(), before.back());
    }
    EXPECT_EQ(s->messages().front().id, "newest");
}

TEST_F(SessionTest, ReadMarksAreTheServicesAndOpeningMarksThere) {
    MailboxSession* s = create_one();
    ASSERT_NE(s, nullptr);
    json seen = message("old");
    // Marked as seen on the service before the session lists it, so the session can know of it
    // only from the listing.
    seen["seen"] = true;
    service.add_message_to(s->address(), seen);
    service.add_message_to(s->address(), message("new"));
    s->refresh(MailboxSession::Origin::user);
    ASSERT_TRUE(wait_until([&] { return s->messages().size() == 2 && !s->refreshing(); }));
    EXPECT_TRUE(s->is_read("old"));
    EXPECT_FALSE(s->is_read("new"));

    s->select("new");
    // No turn of the event loop has passed since the selection, so this catches a mark set by the
    // choice itself instead of by the message being shown.
    EXPECT_FALSE(s->is_read("new")) << "marked before it was shown";
    ASSERT_TRUE(wait_until([&] { return s->is_read("new"); })) << "the mark shows once the message does";
    ASSERT_TRUE(wait_until([&] { return service.requests("PATCH", "/messages/new").size() == 1; }));
    EXPECT_TRUE(service.requests("PATCH", "/messages/old").empty()) << "marked again";

    // A refused mark keeps the local one and says so.
    service.add_message_to(s->address(), message("refused"));
    s->refresh(MailboxSession::Origin::user);
    ASSERT_TRUE(wait_until([&] { return s->messages().size() == 3 && !s->refreshing(); }));
    // Scripted for every such request, not just one, so a second try could not slip the mark
    // through and hide the failure.
    service.script("PATCH", "/messages/refused", {.status = 500});
    std::vector<std::string> mark_failures;
    QObject::connect(s, &MailboxSession::mark_failed,
                     [&](const std::string& id, const Failure&) { mark_failures.push_back(id); });
    s->select("refused");
    ASSERT_TRUE(wait_until([&] { return !mark_failures.empty(); }));
    EXPECT_EQ(mark_failures, std::vector<std::string>{"refused"});
    EXPECT_TRUE(s->is_read("refused"));
    // The service never took the mark, so this listing still brings the message as unseen. The
    // local mark has to win over it.
    s->refresh(MailboxSession::Origin::background);
    ASSERT_TRUE(wait_until([&] { return !s->refreshing(); }));
    EXPECT_TRUE(s->is_read("refused")) << "a listing undid the local mark";
}

TEST_F(SessionTest, APreloadedMessageStaysUnreadAndSharesItsLoadWithTheSelection) {
    MailboxSession* s = create_one();
    ASSERT_NE(s, nullptr);
    Heard heard;
    listen(s, heard);
    service.add_message_to(s->address(), message("a"));
    s->refresh(MailboxSession::Origin::background);
    ASSERT_TRUE(wait_until([&] { return s->messages().size() == 1 && !s->refreshing(); }));

    // Holding the answer keeps the load open while the message is also selected, so the two surely
    // overlap. Without the hold the preload could finish first and the test would only show that
    // the cache works.
    auto gate = service.hold("GET", "/messages/a");
    std::shared_ptr<const ReadMessage> preloaded;
    bool preload_done = false;
    s->preload("a", [&](std::shared_ptr<const ReadMessage> read) {
        preloaded = std::move(read);
        preload_done = true;
    });
    ASSERT_TRUE(gate->wait_arrived());
    EXPECT_FALSE(s->is_read("a")) << "a notification's load marks nothing";
    s->select("a");
    gate->release();
    ASSERT_TRUE(wait_until([&] { return preload_done && !heard.ready.empty(); }));
    EXPECT_EQ(service.requests("GET", "/messages/a").size(), 1u) << "loaded once for both";
    ASSERT_NE(preloaded, nullptr);
    EXPECT_EQ(preloaded->message.text, "Текст a");
    EXPECT_EQ(heard.ready, std::vector<std::string>{"a"}) << "shown once";
    // Compares pointers, not contents: the preload's callback and the cache hand out the same
    // object, so the message was read once for both.
    EXPECT_EQ(s->read_message("a"), preloaded);
    // Opening it again needs no request.
    s->select("");
    // Clearing the selection first makes this a new choice. The answer comes from the cache within
    // the call, which is why `ready` is checked next without a wait.
    s->select("a");
    EXPECT_EQ(service.requests("GET", "/messages/a").size(), 1u);
    EXPECT_EQ(heard.ready.size(), 2u);
}

TEST_F(SessionTest, AskingAgainForAMessageOnItsWaySharesTheLoadAndALeftOneIsAskedForAnew) {
    MailboxSession* s = create_one();
    ASSERT_NE(s, nullptr);
    Heard heard;
    listen(s, heard);
    service.add_message_to(s->address(), message("a"));
    service.add_message_to(s->address(), message("b"));
    s->refresh(MailboxSession::Origin::background);
    ASSERT_TRUE(wait_until([&] { return s->messages().size() == 2 && !s->refreshing(); }));

    // Asked twice while on its way: one request, one answer.
    auto gate = service.hold("GET", "/messages/a");
    // The hold and the scripted 500 meet in the same request: it waits at the gate while the
    // message is chosen a second time, then fails for both choices with one report.
    service.script_once("GET", "/messages/a", {.status = 500});
    s->select("a");
    ASSERT_TRUE(gate->wait_arrived());
    s->select("a");
    gate->release();
    ASSERT_TRUE(wait_until([&] { return !heard.failed.empty(); }));
    EXPECT_EQ(service.requests("GET", "/messages/a").size(), 1u);
    EXPECT_EQ(heard.failed, std::vector<std::string>{"a"});

    // Left for another while on its way: nobody hears of its answer, and
    // chosen again it is asked for anew.
    gate = service.hold("GET", "/messages/a");
    // With "b" loaded and cached, going back to it later needs no request and is reported at once.
    // That leaves the requests for "a" as the only ones to follow.
    s->select("b");
    ASSERT_TRUE(wait_until([&] { return heard.ready == std::vector<std::string>{"b"}; }));
    s->select("a");
    ASSERT_TRUE(gate->wait_arrived());
    s->select("b");
    s->select("a");
    // The three are the one that failed, the one left behind at the gate and the new one. The gate
    // holds a single request, so the third is answered while the second still waits.
    ASSERT_TRUE(wait_until([&] { return service.requests("GET", "/messages/a").size() == 3; }));
    ASSERT_TRUE(wait_until([&] { return heard.ready.size() == 3; }));
    EXPECT_EQ(heard.ready.back(), "a");
    // The left load is answered only now, after "a" has been shown by the newer one. The wait
    // gives that late answer time to be reported wrongly.
    gate->release();
    QTest::qWait(200);
    EXPECT_EQ(heard.ready, (std::vector<std::string>{"b", "b", "a"})) << "a's left load reported";
    EXPECT_EQ(heard.failed, std::vector<std::string>{"a"});
}

TEST_F(SessionTest, ALargeMailNobodyReadsAnyMoreDoesNotHoldUpTheOnesClickedAfterIt) {
    MailboxSession* s = create_one();
    ASSERT_NE(s, nullptr);
    Heard heard;
    listen(s, heard);
    // Grown to 24 MB so that reading it takes long enough for the clicks below to come in the
    // meantime.
    std::string big = "<html><body>";
    while (big.size() < (std::size_t{24} << 20)) big += "<p>Абзац <b>текста</b> рассылки, <a href=\"https://example.org/x\">ссылка</a>.</p>\n";
    big += "</body></html>";
    service.add_message_to(s->address(), message("big", 100, big));
    for (int i = 0; i < 5; ++i) service.add_message_to(s->address(), message("small" + std::to_string(i)));
    s->refresh(MailboxSession::Origin::background);
    ASSERT_TRUE(wait_until([&] { return s->messages().size() == 6 && !s->refreshing(); }));

    s->select("big");
    // The large message must be under way before the clicks, or it would simply be passed over and
    // never compete with them.
    ASSERT_TRUE(wait_until([&] { return service.requests("GET", "/messages/big").size() == 1; }));
    // All five are chosen without a turn of the event loop between them, so only small4 is still
    // the selection when the first answers come in.
    for (int i = 0; i < 5; ++i) s->select("small" + std::to_string(i));
    ASSERT_TRUE(wait_until([&] { return !heard.ready.empty(); }, 60s));
    // The first message reported at all is the last one clicked: neither "big" nor small0 to
    // small3 may come before it.
    EXPECT_EQ(heard.ready.front(), "small4") << "the selection waited for mail nobody reads";
    // Those clicked past were answered too, and none was read. (Under the
    // thread checker on a loaded machine their answers may come later than
    // this waits for; what came by then is checked.)
    wait_until([&] { return service.requests("GET", "/messages/small3").size() == 1; }, 30s);
    QTest::qWait(300);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(s->read_message("small" + std::to_string(i))) << i;
}

TEST_F(SessionTest, DeleteAllEmptiesTheWholeMailboxPageAfterPageUnderTheServicesLimit) {
    Mailboxes::Settings paced = settings();
    // Spreads the deletions out so that they stay under the fake's rate limit set below. The check
    // of rate_limited() expects 0 although one 429 is scripted, so it concerns refusals by the
    // limiter itself.
    paced.session.job_spacing = 150ms;
    open(paced);
    MailboxSession* s = create_one();
    ASSERT_NE(s, nullptr);
    Heard heard;
    listen(s, heard);
    // What had been announced when the job ended: the listing after it may
    // come within the same turn of the event loop.
    std::size_t news_before = 0;
    // Connected after listen(), and Qt calls slots in the order they were connected. A listing
    // that follows the job announces its news later, so it is not in this count.
    QObject::connect(s, &MailboxSession::job_finished, [&] { news_before = heard.news.size(); });
    for (int i = 0; i < 70; ++i) service.add_message_to(s->address(), message("m" + std::to_string(i), 7000 - i));
    s->refresh(MailboxSession::Origin::user);
    // Only the first 30 of 70 are listed when the deletion starts, so the job has to find the
    // other 40 by itself.
    ASSERT_TRUE(wait_until([&] { return s->messages().size() == 30 && !s->refreshing(); }));
    service.limit_rate(8);
    // A 429 is waited out, a 404 counts as deleted, a refusal is reported.
    service.script_once("DELETE", "/messages/m69", {.status = 429, .headers = {{"Retry-After", "1"}}});
    // The fake answers 404 but keeps the message. So m68 counts as deleted in the outcome and
    // still appears among the ids left on the service.
    service.script_once("DELETE", "/messages/m68", {.status = 404});
    service.script("DELETE", "/messages/m10", {.status = 500});

    s->delete_all();
    EXPECT_EQ(s->job(), MailboxSession::Job::delete_all);
    // Mail that comes once the user has confirmed is not theirs to lose.
    service.add_message_to(s->address(), message("after", -5));
    // Refreshes wait for the job.
    s->refresh(MailboxSession::Origin::background);
    EXPECT_FALSE(s->refreshing());
    ASSERT_TRUE(wait_until([&] { return !heard.jobs.empty(); }, 60s));
    const MailboxSession::JobOutcome& outcome = heard.jobs.front();
    // 70 messages less the refused m10. The 404 for m68 and the repeated m69 are both in the 69,
    // while "after" is in neither number.
    EXPECT_EQ(outcome.done, 69u);
    ASSERT_EQ(outcome.failed.size(), 1u);
    EXPECT_EQ(outcome.failed.front().first, "m10");
    EXPECT_EQ(outcome.failed.front().second.http_status, 500);
    EXPECT_EQ(service.rate_limited(), 0);
    const std::vector<std::string> left = service.message_ids_of(s->address());
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), (std::set<std::string>{"after", "m10", "m68"}));

    // The list after it: what is left; m10 was listed before, m68 never was
    // (a 404 from a fake that still has it) and is older: neither is new.
    ASSERT_TRUE(wait_until([&] { return !s->refreshing() && s->messages().size() == 3; }));
    // Exactly one announcement since the job ended, and it names "after" alone.
    ASSERT_EQ(heard.news.size(), news_before + 1);
    EXPECT_EQ(heard.news.back(), std::vector<std::string>{"after"});
    // As first paged, m40 closes the listed page, m29 lies on the second and m0 ends the third.
    // Messages never shown in the list are thus reported as settled too.
    for (const std::string id : {"m0", "m29", "m40"}) EXPECT_NE(std::find(heard.settled.begin(), heard.settled.end(), id), heard.settled.end()) << id;
}

// What the user confirmed is the list they saw: the service's own dates decide
// what else is theirs, whatever this machine's clock says.
TEST_F(SessionTest, DeleteAllTakesTheListedMailAndNothingTheServiceDatedLater) {
    MailboxSession* s = create_one();
    ASSERT_NE(s, nullptr);
    Heard heard;
    listen(s, heard);
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    // The service's clock is two hours behind this machine's: its newest mail
    // is dated two hours ago.
    const std::int64_t newest = now - 7200;
    // Replaces only the date, which lets a row choose both the moment and how it is written.
    auto dated = [](const std::string& id, const std::string& created_at) {
        json m = message(id);
        m["createdAt"] = created_at;
        return m;
    };
    service.add_message_to(s->address(), dated("older", iso(newest - 600)));
    service.add_message_to(s->address(), dated("listed", iso(newest)));
    s->refresh(MailboxSession::Origin::user);
    ASSERT_TRUE(wait_until([&] { return s->messages().size() == 2 && !s->refreshing(); }));

    // Mail that comes while the first deletion is on its way.
    auto first = service.hold("DELETE", "/messages/listed");
    s->delete_all();
    // The job now stands still inside its first deletion, the newest message. Everything added
    // before the release arrives in the middle of it, on a fast machine as on a slow one.
    ASSERT_TRUE(first->wait_arrived());
    struct Arrival {
        const char* id;
        std::string created_at;
        bool stays;
    };
    // Gives the same moments with a closing Z in place of +00:00. Compared as text, the same
    // second would sort differently, since '+' comes before 'Z', so these rows need the dates to
    // be compared as times.
    const auto utc = [](std::int64_t seconds) {
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate).toStdString();
    };
    // With T for the newest listed date: T + 60 stays, and T itself stays, because an equal date
    // does not prove that the mail was in the list. T - 1 and T - 3600 go. The listed messages go
    // by their ids.
    const std::vector<Arrival> arrivals = {
        // Dated after the listed mail, though long before this machine's now.
        {"later", iso(newest + 60), true},
        {"later-in-utc", utc(newest + 60), true},
        // Sign-ups send two mails in one second: one of them was not listed.
        {"same-second", iso(newest), true},
        {"same-second-in-utc", utc(newest), true},
        // Older than what was listed: mail of a page not listed yet.
        {"unlisted-older", iso(newest - 1), false},
        {"unlisted-older-in-utc", utc(newest - 3600), false},
    };
    // Makes sure that the two spellings do differ; otherwise the "in-utc" rows would only repeat
    // the others.
    ASSERT_EQ(utc(newest).back(), 'Z');
    for (const Arrival& a : arrivals) service.add_message_to(s->address(), dated(a.id, a.created_at));
    first->release();
    ASSERT_TRUE(wait_until([&] { return !heard.jobs.empty(); }));
    // With no failed deletion, a message still on the service was spared by the job and not merely
    // refused.
    EXPECT_TRUE(heard.jobs.front().failed.empty());
    const std::vector<std::string> left_ids = service.message_ids_of(s->address());
    const std::set<std::string> left(left_ids.begin(), left_ids.end());
    EXPECT_FALSE(left.contains("listed"));
    EXPECT_FALSE(left.contains("older"));
    for (const Arrival& a : arrivals) EXPECT_EQ(left.contains(a.id), a.stays) << a.id << " " << a.created_at;
}

TEST_F(SessionTest, MarkAllReadShowsAtOnceAndTellsTheServiceOneByOne) {
    MailboxSession* s = create_one();
    ASSERT_NE(s, nullptr);
    Heard heard;
    listen(s, heard);
    for (const char* id : {"a", "b", "c"}) service.add_message_to(s->address(), message(id));
    s->refresh(MailboxSession::Origin::user);
    ASSERT_TRUE(wait_until([&] { return s->messages().size() == 3 && !s->refreshing(); }));
    s->select("a");
    // "a" has to be marked before the job starts, or the job would take it along and report two
    // done instead of one.
    ASSERT_TRUE(wait_until([&] { return s->is_read("a"); })) << "a marked once shown";
    service.script("PATCH", "/messages/c", {.status = 500});
    s->mark_all_read();
    // Checked before the event loop turns: the marks show here before the service has answered any
    // of them.
    EXPECT_EQ(s->unread_count(), 0u);
    ASSERT_TRUE(wait_until([&] { return !heard.jobs.empty(); }));
    // The job covers "b" and "c" only: "b" is the one done, "c" the one refused.
    EXPECT_EQ(heard.jobs.front().done, 1u);
    ASSERT_EQ(heard.jobs.front().failed.size(), 1u);
    EXPECT_EQ(heard.jobs.front().failed.front().first, "c");
    EXPECT_EQ(service.requests("PATCH", "/messages/a").size(), 1u) << "a was marked when opened, once";
    EXPECT_EQ(service.requests("PATCH", "/messages/b").size(), 1u);
    EXPECT_EQ(s->unread_count(), 0u) << "a refused mark stays here";
}

// Logins that the service or its hub refuses: each is sent once, and only the
// user's own ask sends the next.
class RefusedLoginTest : public SessionTest {
protected:
    void SetUp() override {
        Mailboxes::Settings s = settings();
        // The hub is called back quickly, so that logins on its reconnects
        // would show within the test's waits.
        s.client.hub_backoff.first = 20ms;
        // With at most 40 ms between calls, the 400 ms of settle() leave room for about ten
        // reconnects, so a login on each or on every other one could not be overlooked.
        s.client.hub_backoff.most = 40ms;
        open(s);
        session = create_one();
        // A fatal failure in SetUp keeps the test body from running, so the tests use `session`
        // without checking it.
        ASSERT_NE(session, nullptr);
        // The stream must be up first, as both tests begin by dropping it.
        ASSERT_TRUE(hub.wait_for_connected(1, 10s));
        QObject::connect(session, &MailboxSession::password_refused,
                         [this](const Failure& failure) { refusals.push_back(failure); });
    }
    // Counts since the last clear_requests(), so the login of the mailbox's creation is left out
    // once a test has cleared the log.
    std::size_t logins() const { return service.requests("POST", "/token").size(); }
    // Whatever the session would still send comes within this.
    static void settle() { QTest::qWait(400); }

    MailboxSession* session = nullptr;
    std::vector<Failure> refusals;
};

TEST_F(RefusedLoginTest, APasswordRefusedAtARenewalIsNotSentAgainUntilTheUserAsks) {
    // Taken before the change, to be put back on the service further down.
    const std::string password = session->kept_account().password;
    // The token ran out and the password was changed elsewhere.
    service.script("GET", "/messages",
                   {.status = 401, .body = R"({"code":401,"message":"Expired JWT Token"})"});
    service.change_password(session->address(), "changed elsewhere");
    // Set before the drop, because the stream calls back within milliseconds of it. 1000 is more
    // refusals than the test can use up; a later call with 0 ends them.
    hub.refuse_next(401, 1000);
    service.clear_requests();
    hub.clear_connections();
    hub.drop();
    ASSERT_TRUE(wait_until([&] { return logins() == 1; }));
    // The stream's refusal is one login; the refreshes after it send none.
    for (int i = 0; i < 3; ++i) {
        // Each refresh meets the scripted 401 and has to end by itself, without a login of its
        // own. A session that waited for one would never stop refreshing.
        session->refresh(MailboxSession::Origin::background);
        ASSERT_TRUE(wait_until([&] { return !session->refreshing(); }));
    }
    settle();
    EXPECT_EQ(logins(), 1u);
    EXPECT_EQ(hub.connections().size(), 1u) << "the hub was called back with a refused token";
    EXPECT_EQ(session->access(), MailboxSession::Access::password_refused);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals.front().kind, FailureKind::unauthorized);
    EXPECT_FALSE(session->ready());

    // The user's refresh tries once more, and is refused once more.
    session->refresh(MailboxSession::Origin::user);
    ASSERT_TRUE(wait_until([&] { return refusals.size() == 2; }));
    settle();
    // One login from the dropped stream and one from the user's refresh, each with its own report
    // to the user.
    EXPECT_EQ(logins(), 2u);
    EXPECT_EQ(session->access(), MailboxSession::Access::password_refused);

    // With the password right again, the next ask opens the mailbox.
    service.change_password(session->address(), password);
    service.unscript("GET", "/messages");
    hub.refuse_next(401, 0);
    service.add_message_to(session->address(), message("back"));
    session->refresh(MailboxSession::Origin::user);
    ASSERT_TRUE(wait_until(
        [&] { return session->ready() && !session->refreshing() && session->messages().size() == 1; }));
    EXPECT_EQ(logins(), 3u);
    EXPECT_TRUE(hub.wait_for_connected(1, 10s)) << "the news were not watched again";
    EXPECT_EQ(refusals.size(), 2u);
}

TEST_F(RefusedLoginTest, AHubThatRefusesAFreshTokenGetsOneLoginNotOneEveryOtherReconnect) {
    hub.refuse_next(401, 1000);
    service.clear_requests();
    hub.clear_connections();
    hub.drop();
    // Two calls are expected: the dropped stream coming back with the old token, and one more with
    // the token of the new login. A third would mean that it keeps on trying.
    ASSERT_TRUE(wait_until([&] { return hub.connections().size() >= 2; }));
    settle();
    EXPECT_EQ(logins(), 1u);
    EXPECT_EQ(hub.connections().size(), 2u) << "the stream and its one try after the login";
    // The service itself takes the token: the mailbox works on, without news.
    EXPECT_TRUE(session->ready());
    EXPECT_TRUE(refusals.empty());
    // A background refresh neither logs in nor is held up by the refusing hub. It goes through
    // with the token the service accepts.
    session->refresh(MailboxSession::Origin::background);
    ASSERT_TRUE(wait_until([&] { return !session->refreshing(); }));
    EXPECT_EQ(logins(), 1u);
    // The user's refresh asks the hub again, with the token that works.
    hub.refuse_next(401, 0);
    session->refresh(MailboxSession::Origin::user);
    ASSERT_TRUE(hub.wait_for_connected(1, 10s));
    EXPECT_EQ(logins(), 1u);
}

TEST_F(SessionTest, NothingOfAClosedMailboxRunsOnceItIsGone) {
    MailboxSession* s = create_one();
    ASSERT_NE(s, nullptr);
    service.add_message_to(s->address(), message("a"));
    s->refresh(MailboxSession::Origin::user);
    ASSERT_TRUE(wait_until([&] { return s->messages().size() == 1 && !s->refreshing(); }));
    // Both kinds of work, a message and a listing, are held in flight so that their answers come
    // only after the mailbox has been closed.
    auto load = service.hold("GET", "/messages/a");
    auto list = service.hold("GET", "/messages");
    int heard_after_close = 0;
    s->select("a");
    s->refresh(MailboxSession::Origin::background);
    ASSERT_TRUE(load->wait_arrived());
    ASSERT_TRUE(list->wait_arrived());
    QObject::connect(s, &MailboxSession::message_ready, [&] { ++heard_after_close; });
    QObject::connect(s, &MailboxSession::message_failed, [&] { ++heard_after_close; });
    QObject::connect(s, &MailboxSession::list_changed, [&] { ++heard_after_close; });
    QObject::connect(s, &MailboxSession::list_failed, [&] { ++heard_after_close; });
    // Becomes null when the session is destroyed. The raw pointer must not be followed after
    // close(), and the waiting below allows for a destruction that happens in a later turn of the
    // event loop.
    QPointer<MailboxSession> watched(s);
    boxes->close(s);
    // Released after the close, so both answers are for a mailbox that is already gone. The wait
    // further down gives a stray signal time to be counted.
    load->release();
    list->release();
    ASSERT_TRUE(wait_until([&] { return watched.isNull(); }));
    QTest::qWait(100);
    EXPECT_EQ(heard_after_close, 0);
    EXPECT_EQ(boxes->current(), nullptr);
}

// A part of a message comes into memory, on the GUI thread; one too large
// is a failure, never an empty picture; one cancelled never answers.
TEST_F(SessionTest, APartIsFetchedIntoMemoryUnlessCancelled) {
    MailboxSession* s = create_one();
    ASSERT_NE(s, nullptr);
    service.serve_file("/messages/a/attachment/P1", std::string(3000, 'x'));
    service.serve_file("/messages/a/attachment/P2", std::string(2000, 'y'));

    std::vector<Result<std::string>> heard;
    const auto listen = [&](Result<std::string> got) {
        // Runs for every answer below, so failures are checked for the right thread as well as
        // contents.
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        heard.push_back(std::move(got));
    };
    // A number other than 0 names the running fetch and is what cancel_fetch takes; 0 means that
    // none was started, as after the shut-down at the end. The limit of 4096 bytes lets the 3000
    // through.
    EXPECT_NE(s->fetch_part("/messages/a/attachment/P1", 4096, listen), 0u);
    ASSERT_TRUE(wait_until([&] { return heard.size() == 1; }));
    ASSERT_TRUE(heard[0].ok());
    EXPECT_EQ(heard[0].value(), std::string(3000, 'x'));

    // The same 3000 bytes against a limit of 1000: the answer is a failure, not the first 1000
    // bytes.
    s->fetch_part("/messages/a/attachment/P1", 1000, listen);
    ASSERT_TRUE(wait_until([&] { return heard.size() == 2; }));
    ASSERT_FALSE(heard[1].ok());
    EXPECT_EQ(heard[1].failure().kind, FailureKind::too_large);

    auto held = service.hold("GET", "/messages/a/attachment/P2");
    const std::uint64_t cancelled = s->fetch_part("/messages/a/attachment/P2", 4096, listen);
    ASSERT_TRUE(held->wait_arrived());
    // Cancelled while the fake still holds the reply, so the data can arrive only afterwards.
    s->cancel_fetch(cancelled);
    held->release();
    QTest::qWait(300);
    EXPECT_EQ(heard.size(), 2u) << "a cancelled fetch answered";

    // Once the session has ended, nothing is fetched and nothing answers.
    s->shut_down();
    EXPECT_EQ(s->fetch_part("/messages/a/attachment/P2", 4096, listen), 0u);
    QTest::qWait(100);
    EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
}  // namespace skorvane::testing

namespace skorvane::testing {
namespace {

// Two providers of the same API, each a fake of its own behind a host name of
// its own.
class ProvidersTest : public SessionTest {
protected:
    // Takes what follows the last colon, as the scheme in front has a colon too.
    static std::string port_of(const FakeService& fake) {
        return fake.base().substr(fake.base().rfind(':') + 1);
    }
    // Both names resolve to this machine and differ in name and port, so the Host header and each
    // fake's log show whom a mailbox talked to. Provider 0 is the client's own base, and provider
    // 1 the first entry of other_providers.
    Mailboxes::Settings two_providers() const {
        Mailboxes::Settings s = settings();
        const std::string first = "api.first.test:" + port_of(service);
        const std::string second = "api.second.test:" + port_of(other);
        s.client.resolve = {first + ":127.0.0.1", second + ":127.0.0.1"};
        s.client.base = "http://" + first;
        s.client.hub_base = hub.base();
        s.other_providers = {{"mail.gw", "http://" + second, ""}};
        return s;
    }
    // Like create_one, for a chosen provider. The slot is disconnected for the same reason: it
    // writes to a local of this call.
    MailboxSession* create_at(std::size_t provider) {
        MailboxSession* made = nullptr;
        auto connection =
            QObject::connect(boxes.get(), &Mailboxes::added, [&](MailboxSession* s) { made = s; });
        EXPECT_TRUE(boxes->create(provider));
        EXPECT_TRUE(wait_until([&] { return made != nullptr && !made->refreshing(); }));
        QObject::disconnect(connection);
        return made;
    }
    // The bearer tokens that reached `fake`.
    static std::set<std::string> tokens_at(const FakeService& fake) {
        // Requests without the header, such as those made before a login, are passed over, and a
        // token used many times appears once.
        std::set<std::string> tokens;
        for (const auto& logged : fake.requests())
            if (auto bearer = logged.header("Authorization")) tokens.insert(*bearer);
        return tokens;
    }

    // A member of the derived class is destroyed before `boxes` in the base. It is the reset in
    // TearDown, which runs before any destructor, that ends the mailboxes while this fake still
    // exists.
    FakeService other;
};

TEST_F(ProvidersTest, EachMailboxTalksToItsOwnProviderOnly) {
    open(two_providers());
    MailboxSession* first = create_at(0);
    MailboxSession* second = create_at(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->provider(), "mail.tm");
    EXPECT_EQ(second->provider(), "mail.gw");
    EXPECT_EQ(service.requests("POST", "/accounts").size(), 1u);
    EXPECT_EQ(other.requests("POST", "/accounts").size(), 1u);
    for (const auto& logged : other.requests())
        EXPECT_EQ(logged.header("Host"), "api.second.test:" + port_of(other)) << logged.target;

    first->refresh(MailboxSession::Origin::user);
    second->refresh(MailboxSession::Origin::user);
    ASSERT_TRUE(wait_until([&] { return !first->refreshing() && !second->refreshing(); }));
    const auto here = tokens_at(service), there = tokens_at(other);
    // Both sets must hold something, or the comparison below would pass without comparing
    // anything.
    ASSERT_FALSE(here.empty());
    ASSERT_FALSE(there.empty());
    for (const auto& token : here) EXPECT_EQ(there.count(token), 0u) << "a token went to the other provider";

    // Kept, it logs in again where it was made.
    MailboxSession::KeptAccount kept = second->kept_account();
    EXPECT_EQ(kept.provider, "mail.gw");
    boxes->close(second);
    // Both logs are emptied after the close, so the logins counted below come from the restore
    // alone.
    other.clear_requests();
    service.clear_requests();
    // The kept account carries its provider's name, and that alone leads the login to the second
    // fake.
    MailboxSession* back = boxes->restore(kept);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(wait_until([&] { return back->ready(); }));
    EXPECT_EQ(back->provider(), "mail.gw");
    EXPECT_EQ(other.requests("POST", "/token").size(), 1u);
    EXPECT_TRUE(service.requests("POST", "/token").empty());
}

TEST_F(ProvidersTest, OneProvidersWaitDoesNotHoldTheOtherBack) {
    open(two_providers());
    ScriptedReply refused;
    refused.status = 429;
    refused.headers = {{"Retry-After", "60"}};
    service.script_once("POST", "/accounts", refused);
    bool failed = false;
    QObject::connect(boxes.get(), &Mailboxes::creation_failed, [&](const Failure&, std::size_t provider) {
        EXPECT_EQ(provider, 0u);
        failed = true;
    });
    ASSERT_TRUE(boxes->create(0));
    ASSERT_TRUE(wait_until([&] { return failed; }));
    // The wait of 60 s belongs to provider 0 alone. While it lasts, create(0) is refused at once,
    // whereas provider 1 creates a mailbox normally.
    EXPECT_GT(boxes->creation_wait_left(0).count(), 0);
    EXPECT_EQ(boxes->creation_wait_left(1).count(), 0);
    EXPECT_FALSE(boxes->create(0));
    EXPECT_NE(create_at(1), nullptr);
}

TEST_F(ProvidersTest, DomainsAreListedPerProvider) {
    // Offered with the older domain first and expected with the newer first, so a list passed on
    // in the order it came would fail.
    other.offer_domains(nlohmann::json::array(
        {{{"domain", "gw-old.test"}, {"isActive", true}, {"createdAt", "2023-01-01T00:00:00+00:00"}},
         {{"domain", "gw-new.test"}, {"isActive", true}, {"createdAt", "2025-01-01T00:00:00+00:00"}}}));
    open(two_providers());
    std::vector<std::string> listed;
    // 9 is no provider's index here, so the check below fails if the slot never set it.
    std::size_t from = 9;
    QObject::connect(boxes.get(), &Mailboxes::domains_listed,
                     [&](std::size_t provider, const std::vector<std::string>& domains) {
                         from = provider;
                         listed = domains;
                     });
    boxes->list_domains(1);
    ASSERT_TRUE(wait_until([&] { return !listed.empty(); }));
    EXPECT_EQ(from, 1u);
    EXPECT_EQ(listed, (std::vector<std::string>{"gw-new.test", "gw-old.test"}));
    EXPECT_TRUE(service.requests("GET", "/domains").empty());
}

}  // namespace
}  // namespace skorvane::testing
