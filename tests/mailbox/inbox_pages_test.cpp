// The whole mailbox page by page, and read marks kept on the service.
#include "client_fixture.h"

#include <nlohmann/json.hpp>

namespace skorvane::testing {
namespace {

using nlohmann::json;

// Ids differ by number while the date is the same for all, so a test can tell messages apart only
// by id. The inner double braces make "from" an object with one member.
json message_numbered(int i) {
    return {{"id", "m" + std::to_string(i)},
            {"subject", "Тема " + std::to_string(i)},
            {"from", {{"address", "a@example.org"}}},
            {"createdAt", "2024-01-01T10:00:00+00:00"},
            {"text", "текст"}};
}

// Waits for one page; pages count from 1.
Result<InboxPage> page_of(MailboxClient& client, int page) {
    return await_result<InboxPage>([&](auto done) { return client.get_inbox_page(page, done); });
}

TEST_F(ClientTest, PagesListTheWholeMailboxWithItsTotal) {
    for (int i = 0; i < 70; ++i) service.add_message(message_numbered(i));
    ASSERT_TRUE(succeeds(create(client)));

    std::vector<std::string> ids;
    // With 30 to a page, 70 messages fill pages of 30, 30 and 10. Page 4 lies past the end and
    // must still succeed, empty and with the total of 70.
    for (int page = 1; page <= 4; ++page) {
        const Result<InboxPage> listed = page_of(client, page);
        ASSERT_TRUE(succeeds(listed)) << "page " << page;
        EXPECT_EQ(listed.value().page, page);
        EXPECT_EQ(listed.value().total, 70u);
        EXPECT_EQ(listed.value().messages.size(), page < 3 ? 30u : page == 3 ? 10u : 0u) << "page " << page;
        for (const auto& m : listed.value().messages) ids.push_back(m.id);
    }
    ASSERT_EQ(ids.size(), 70u);
    // The count alone would not notice one message repeated in place of another; 70 distinct ids
    // among 70 do.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 70u) << "a message listed twice";
    // The first page is asked for without a query, later ones with their number. The fake's log is
    // searched by path, so both forms are found under /messages.
    EXPECT_EQ(service.requests("GET", "/messages").back().target, "/messages?page=4");
    EXPECT_EQ(service.requests("GET", "/messages").front().target, "/messages");
}

TEST_F(ClientTest, TheServicesCountIsTheTotalAndItsAbsenceCountsThePage) {
    ASSERT_TRUE(succeeds(create(client)));
    struct Case {
        std::string body;
        std::size_t total;
    };
    // A usable count wins over the length of the list, as 31 does over one entry, under either
    // spelling of the member names. A count that is absent, a string or negative falls back to the
    // entries on the page.
    const std::vector<Case> cases = {
        {R"({"hydra:member":[{"id":"a"}],"hydra:totalItems":31})", 31},
        {R"({"member":[{"id":"a"},{"id":"b"}],"totalItems":2})", 2},
        {R"({"hydra:member":[{"id":"a"},{"id":"b"}]})", 2},
        {R"({"hydra:member":[{"id":"a"}],"hydra:totalItems":"many"})", 1},
        {R"({"hydra:member":[{"id":"a"}],"hydra:totalItems":-4})", 1},
    };
    for (const Case& c : cases) {
        // Scripted for one request only, so each case reads its own reply.
        service.script_once("GET", "/messages", {.status = 200, .body = c.body});
        const Result<InboxPage> listed = page_of(client, 1);
        ASSERT_TRUE(succeeds(listed)) << c.body;
        EXPECT_EQ(listed.value().total, c.total) << c.body;
    }
}

TEST_F(ClientTest, ReadMarksGoToTheServiceAndComeBackInTheList) {
    service.add_message(message_numbered(1));
    service.add_message(message_numbered(2));
    ASSERT_TRUE(succeeds(create(client)));
    Result<InboxPage> before = page_of(client, 1);
    ASSERT_TRUE(succeeds(before));
    // Checked first, so that the mark seen later is known to come from mark_seen.
    for (const auto& m : before.value().messages) EXPECT_FALSE(m.seen) << m.id;

    ASSERT_TRUE(succeeds(await_result<Done>([&](auto done) { return client.mark_seen("m1", done); })));
    const auto patches = service.requests("PATCH", "/messages/m1");
    ASSERT_EQ(patches.size(), 1u);
    // Compared as parsed JSON, so spacing does not matter but an extra member would fail. In a
    // merge patch, members left out stay unchanged.
    EXPECT_EQ(json::parse(patches.front().body), json({{"seen", true}}));
    EXPECT_EQ(patches.front().header("Content-Type"), "application/merge-patch+json");

    Result<InboxPage> after = page_of(client, 1);
    ASSERT_TRUE(succeeds(after));
    // The list is fetched anew, and m2 must still be unread: the mark touches one message only.
    for (const auto& m : after.value().messages) EXPECT_EQ(m.seen, m.id == "m1") << m.id;

    // A mark of a message the service no longer has says so.
    EXPECT_TRUE(fails_with(await_result<Done>([&](auto done) { return client.mark_seen("gone", done); }),
                           FailureKind::http_status));
}

}  // namespace
}  // namespace skorvane::testing
