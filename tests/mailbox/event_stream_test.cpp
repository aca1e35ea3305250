/*
 * Checks the event stream parser by feeding it text and comparing the events that come back, then
 * checks the arithmetic of the reconnect waits. Two tables carry most cases: stream_cases for the
 * format, limit_cases for a parser held to 16 bytes. Their rows are cut into chunks in several
 * ways and must give the same events, since the parser keeps unfinished lines, characters and
 * events between calls. Because of that state, each row and each way of cutting gets a new parser.
 * Single tests follow the counters, the retry value, the last id and restart.
 */
#include "mailbox/event_stream.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace skorvane {
namespace {

using namespace std::string_literals;
using Event = EventStreamParser::Event;
using Events = std::vector<Event>;

// Feeds the stream in pieces of `piece` bytes, the last one possibly shorter, and gathers the
// events in order. The cuts ignore characters, so a UTF-8 sequence may be split. `piece` must not
// be 0, or the loop would never advance; an empty stream feeds nothing.
Events feed_in_pieces(EventStreamParser& parser, std::string_view stream, std::size_t piece) {
    Events events;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        for (auto& e : parser.feed(stream.substr(at, piece))) events.push_back(std::move(e));
    }
    return events;
}

// A case's name as a test name: letters and digits only.
std::string case_name(std::string_view text) {
    std::string name;
    // The test framework takes only such characters and the underscore in a name, so "data lines
    // joined" becomes data_lines_joined; two names that differ only in punctuation would collide.
    // The cast keeps bytes above 127 from reaching isalnum as negative numbers.
    for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

Events parse(std::string_view stream, std::size_t limit = EventStreamParser::default_limit) {
    EventStreamParser parser(limit);
    // One more than the size puts the stream in one piece and keeps the step above 0 for an empty
    // stream.
    return feed_in_pieces(parser, stream, stream.size() + 1);
}

struct StreamCase {
    const char* name;
    std::string stream;
    // Type, data and id of each event; "message" is the type when the stream names none.
    Events events;
};

// In "mixed line ends" the CRLF ends the line of a and the lone LF is the empty line that
// completes it; CR CR does the same for b, LF CRLF for c. The NUL row needs the s suffix, without
// which its stream would end at the NUL.
const StreamCase stream_cases[] = {
    {"one event", "data: hello\n\n", {{"message", "hello", ""}}},
    {"data lines joined", "data: a\ndata: b\ndata: c\n\n", {{"message", "a\nb\nc", ""}}},
    {"named type", "event: update\ndata: x\n\n", {{"update", "x", ""}}},
    {"type after the data", "data: x\nevent: update\n\n", {{"update", "x", ""}}},
    {"crlf lines", "data: a\r\ndata: b\r\n\r\n", {{"message", "a\nb", ""}}},
    {"cr lines", "data: a\rdata: b\r\r", {{"message", "a\nb", ""}}},
    {"mixed line ends",
     "data: a\r\n\ndata: b\r\rdata: c\n\r\n",
     {{"message", "a", ""}, {"message", "b", ""}, {"message", "c", ""}}},
    {"no space after colon", "data:x\n\n", {{"message", "x", ""}}},
    {"only one space stripped", "data:  x \n\n", {{"message", " x ", ""}}},
    {"colon inside the value", "data: a: b\n\n", {{"message", "a: b", ""}}},
    {"field without colon has empty value", "data\n\n", {{"message", "", ""}}},
    {"empty data lines", "data\ndata:\n\n", {{"message", "\n", ""}}},
    {"no data, no event", "event: x\n\n", {}},
    {"type does not outlive its event", "event: x\n\ndata: y\n\n", {{"message", "y", ""}}},
    {"id carries over", "id: 7\ndata: a\n\ndata: b\n\n", {{"message", "a", "7"}, {"message", "b", "7"}}},
    {"empty id clears it",
     "id: 7\ndata: a\n\nid\ndata: b\n\n",
     {{"message", "a", "7"}, {"message", "b", ""}}},
    {"id with NUL ignored",
     "id: 1\ndata: a\n\nid: 2\0x\ndata: b\n\n"s,
     {{"message", "a", "1"}, {"message", "b", "1"}}},
    {"comments", ":\n: ping\ndata: a\n:x\n\n", {{"message", "a", ""}}},
    {"comment alone is no event", ": ping\n\n", {}},
    {"unknown and miscased fields ignored", "foo: bar\nData: no\ndata: a\n\n", {{"message", "a", ""}}},
    {"unfinished event waits", "data: a\n\ndata: b\n", {{"message", "a", ""}}},
    {"unfinished line waits", "data: a", {}},
    {"byte order mark skipped",
     "\xEF\xBB\xBF"
     "data: a\n\n",
     {{"message", "a", ""}}},
    // The second mark is text: the line's field name is then "\uFEFFdata".
    {"only one byte order mark",
     "\xEF\xBB\xBF\xEF\xBB\xBF"
     "data: a\n\ndata: b\n\n",
     {{"message", "b", ""}}},
    {"half a byte order mark is text",
     "\xEF\xBB"
     "data: a\n\ndata: b\n\n",
     {{"message", "b", ""}}},
    {"multi-byte text", "event: новое\ndata: привет ✉ 𝄞\n\n", {{"новое", "привет ✉ 𝄞", ""}}},
    {"invalid byte replaced",
     "data: a\xFF"
     "b\n\n",
     {{"message", "a\uFFFDb", ""}}},
    {"cut sequence before a line end", "data: \xE2\x82\n\n", {{"message", "\uFFFD", ""}}},
    {"surrogate bytes replaced one by one",
     "data: \xED\xA0\x80\n\n",
     {{"message", "\uFFFD\uFFFD\uFFFD", ""}}},
    {"what a hub sends",
     "id: urn:uuid:1f\ndata: 2\ndata: {\"@id\":\"/messages/abc\",\"seen\":false}\n\n",
     {{"message", "2\n{\"@id\":\"/messages/abc\",\"seen\":false}", "urn:uuid:1f"}}},
};

class StreamTable : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamTable, GivesTheEventsWhole) {
    EXPECT_EQ(parse(GetParam().stream), GetParam().events);
}

// One byte at a time splits every CRLF, byte order mark and multi-byte character in the table.
TEST_P(StreamTable, GivesTheSameEventsByteByByte) {
    EventStreamParser parser;
    EXPECT_EQ(feed_in_pieces(parser, GetParam().stream, 1), GetParam().events);
}

TEST_P(StreamTable, GivesTheSameEventsSplitAnywhere) {
    const std::string& stream = GetParam().stream;
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        EventStreamParser parser;
        Events events = parser.feed(std::string_view(stream).substr(0, cut));
        for (auto& e : parser.feed(std::string_view(stream).substr(cut))) events.push_back(std::move(e));
        EXPECT_EQ(events, GetParam().events) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamTable, ::testing::ValuesIn(stream_cases),
                         [](const auto& info) { return case_name(info.param.name); });

TEST(EventStreamParser, ReturnsEachEventWithTheChunkThatCompletesIt) {
    EventStreamParser parser;
    EXPECT_TRUE(parser.feed("data: a\n").empty());
    // The chunk completes a, brings b whole and leaves "da", which the next chunk turns into
    // "data: c".
    EXPECT_EQ(parser.feed("\ndata: b\n\nda"), (Events{{"message", "a", ""}, {"message", "b", ""}}));
    EXPECT_EQ(parser.feed("ta: c\r"), Events{});
    EXPECT_EQ(parser.feed("\r"), (Events{{"message", "c", ""}}));
}

TEST(EventStreamParser, CrlfSplitBetweenChunksIsOneLineEnd) {
    EventStreamParser parser;
    EXPECT_TRUE(parser.feed("data: a\r").empty());
    // Were the LF a second line end, this would already complete the event.
    EXPECT_TRUE(parser.feed("\n").empty());
    EXPECT_EQ(parser.feed("\r\n"), (Events{{"message", "a", ""}}));
}

TEST(EventStreamParser, CountsBytesAndComments) {
    EventStreamParser parser;
    parser.feed(": ");
    EXPECT_EQ(parser.activity().bytes, 2u);
    // A comment counts when its line ends, so the open ": " is not counted yet.
    EXPECT_EQ(parser.activity().comments, 0u);
    parser.feed("\n:\r\n");
    EXPECT_EQ(parser.activity().comments, 2u);
    parser.feed("data: x\n\n");
    EXPECT_EQ(parser.activity().comments, 2u);
    // 2 + 4 + 9 bytes over the three feeds, line ends included.
    EXPECT_EQ(parser.activity().bytes, 15u);
    EXPECT_EQ(parser.activity().discarded, 0u);
}

struct RetryCase {
    std::string stream;
    std::optional<long long> milliseconds;
};

TEST(EventStreamParser, TakesRetryOfDigitsOnly) {
    // Only one space is stripped after the colon, so "retry:  5" keeps a space and is refused. The
    // twenty nines do not fit in 64 bits. A refused value leaves an earlier one standing: 2000
    // survives "abc".
    const RetryCase cases[] = {
        {"retry: 1500\n", 1500},
        {"retry:0\n", 0},
        {"retry: 2000\nretry: abc\n", 2000},
        {"retry: 15x\n", std::nullopt},
        {"retry: -5\n", std::nullopt},
        {"retry:  5\n", std::nullopt},
        {"retry: \n", std::nullopt},
        {"retry\n", std::nullopt},
        {"retry: 99999999999999999999\n", std::nullopt},
        {"retry: 3000\n", 3000},  // no empty line needed
    };
    for (const auto& c : cases) {
        EventStreamParser parser;
        parser.feed(c.stream);
        if (c.milliseconds) {
            ASSERT_TRUE(parser.retry().has_value()) << c.stream;
            EXPECT_EQ(parser.retry()->count(), *c.milliseconds) << c.stream;
        } else {
            EXPECT_FALSE(parser.retry().has_value()) << c.stream;
        }
    }
}

TEST(EventStreamParser, LastEventIdFollowsCompletedEvents) {
    EventStreamParser parser;
    parser.feed("id: 1\ndata: a\n\nid: 2\n");
    // The id 2 has been read, but the empty line that would make it count has not come.
    EXPECT_EQ(parser.last_event_id(), "1");
    // An id alone, with no data, still completes as far as the id is concerned.
    parser.feed("\n");
    EXPECT_EQ(parser.last_event_id(), "2");
}

TEST(EventStreamParser, RestartDropsTheUnfinishedAndKeepsTheSubscription) {
    EventStreamParser parser;
    parser.feed("retry: 900\nid: 5\ndata: a\n\ndata: cut off");
    parser.restart();
    EXPECT_EQ(parser.buffered(), 0u);
    // A new stream may start with a byte order mark again; its events carry
    // only the ids it gives itself.
    EXPECT_EQ(parser.feed("\xEF\xBB\xBF"
                          "data: b\n\n"),
              (Events{{"message", "b", ""}}));
    EXPECT_EQ(parser.retry(), std::chrono::milliseconds(900));
    parser.restart();
    // The first restart cleared the 5 that b would otherwise have inherited, so b completed with
    // an empty id and that became the last one. The 6 below was completed by its event and
    // outlives the restart.
    EXPECT_EQ(parser.last_event_id(), "");  // set from the event just above
    parser.feed("id: 6\ndata: c\n\n");
    parser.restart();
    EXPECT_EQ(parser.last_event_id(), "6");
}

TEST(EventStreamParser, RestartEndsACutSequenceAndALineEnd) {
    EventStreamParser parser;
    // E2 82 are the first two bytes of a three-byte character that AC would complete. After the
    // restart AC stands alone and becomes text before "data", so the field is unknown and no event
    // comes.
    parser.feed("data: a\n\ndata: \xE2\x82");
    parser.restart();
    // Without the restart the first byte would finish the sequence as text.
    EXPECT_EQ(parser.feed("\xAC"
                          "data: b\n\n"),
              Events{});
    parser.feed("data: a\r");
    parser.restart();
    // Else the cut line would join the next event and this LF end its CRLF.
    EXPECT_EQ(parser.feed("\ndata: c\n\n"), (Events{{"message", "c", ""}}));
}

// With a 16-byte limit.
struct LimitCase {
    const char* name;
    std::string stream;
    Events events;
    // Events dropped for their length; an over-long comment or unknown field is not counted.
    std::uint64_t discarded;
    std::uint64_t comments;
};

// The limit holds for a raw line, field name included, and again for the joined data.
// "data:0123456789a" is 5 + 11 = 16 bytes and passes; one letter more drops the event. Joined data
// counts its newlines: 7 + 1 + 8 = 16 passes, 10 + 1 + 10 does not, though each line is only 15.
// Length is in bytes, so ж counts 2.
const LimitCase limit_cases[] = {
    {"line of exactly the limit kept", "data:0123456789a\n\n", {{"message", "0123456789a", ""}}, 0, 0},
    {"data line over the limit drops its event",
     "data:0123456789ab\ndata: x\n\ndata: ok\n\n",
     {{"message", "ok", ""}},
     1,
     0},
    {"cut on a cr and a crlf",
     "data: 0123456789abcdef\rdata: x\r\rdata: 0123456789abcdef\r\n\r\ndata: ok\r\n\r\n",
     {{"message", "ok", ""}},
     2,
     0},
    {"data growing past the limit over lines",
     "data:0123456789\ndata:0123456789\ndata: more\n\ndata: ok\n\n",
     {{"message", "ok", ""}},
     1,
     0},
    {"joined data of exactly the limit kept",
     "data:0123456\ndata:01234567\n\n",
     {{"message", "0123456\n01234567", ""}},
     0,
     0},
    {"over-long comment is still a comment",
     ":0123456789abcdefghij\ndata: a\n\n",
     {{"message", "a", ""}},
     0,
     1},
    {"over-long unknown field ignored",
     "foo:0123456789abcdefghij\ndata: a\n\n",
     {{"message", "a", ""}},
     0,
     0},
    {"over-long field name ignored", "0123456789abcdefghij\ndata: a\n\n", {{"message", "a", ""}}, 0, 0},
    {"over-long type drops its event",
     "event: 0123456789abcdef\ndata: a\n\ndata: b\n\n",
     {{"message", "b", ""}},
     1,
     0},
    {"over-long id drops its event and keeps the old id",
     "id: 1\ndata: a\n\nid: 0123456789abcdef\ndata: b\n\ndata: c\n\n",
     {{"message", "a", "1"}, {"message", "c", "1"}},
     1,
     0},
    {"over-long type without data is no event",
     "event: 0123456789abcdef\n\ndata: b\n\n",
     {{"message", "b", ""}},
     0,
     0},
    {"multi-byte line of the limit kept", "data:012345678ж\n\n", {{"message", "012345678ж", ""}}, 0, 0},
    {"multi-byte char past the limit drops", "data:0123456789ж\n\n", {}, 1, 0},
};

class LimitTable : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LimitTable, DropsWhatIsTooLongAndGoesOn) {
    const LimitCase& c = GetParam();
    // Whole, byte by byte and in fives: where a chunk ends must change neither the events nor the
    // counts.
    for (std::size_t piece : {c.stream.size(), std::size_t{1}, std::size_t{5}}) {
        EventStreamParser parser(16);
        EXPECT_EQ(feed_in_pieces(parser, c.stream, piece), c.events) << "pieces of " << piece;
        EXPECT_EQ(parser.activity().discarded, c.discarded) << "pieces of " << piece;
        EXPECT_EQ(parser.activity().comments, c.comments) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, LimitTable, ::testing::ValuesIn(limit_cases),
                         [](const auto& info) { return case_name(info.param.name); });

TEST(EventStreamParser, EndlessLineStaysWithinTheLimit) {
    constexpr std::size_t limit = 1024;
    EventStreamParser parser(limit);
    const std::string chunk(700, 'x');
    parser.feed("data: ");
    for (int i = 0; i < 200; ++i) {
        // The line passes 1024 with the second chunk, at 6 + 1400 bytes; from then on the rest
        // must be let go and not stored.
        ASSERT_TRUE(parser.feed(chunk).empty());
        ASSERT_LE(parser.buffered(), limit);
    }
    EXPECT_EQ(parser.feed("\n\ndata: after\n\n"), (Events{{"message", "after", ""}}));
    // One event was lost, however many chunks it ran over.
    EXPECT_EQ(parser.activity().discarded, 1u);
}

TEST(EventStreamParser, EndlessEventStaysWithinTheLimit) {
    constexpr std::size_t limit = 1024;
    EventStreamParser parser(limit);
    // Each line is short enough by itself; the joined data passes 1024 at the eleventh, with 1100
    // bytes and 10 newlines.
    const std::string line = "data: " + std::string(100, 'y') + "\n";
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(parser.feed(line).empty());
        ASSERT_LE(parser.buffered(), limit + 1);
    }
    EXPECT_EQ(parser.feed("\ndata: after\n\n"), (Events{{"message", "after", ""}}));
    EXPECT_EQ(parser.activity().discarded, 1u);
}

TEST(ReconnectPause, DoublesFromASecondUpToAMinute) {
    // Doubling would give 64000 at 6, which is held at 60000. UINT_MAX checks that a huge n does
    // not overflow the doubling.
    const std::pair<unsigned, long long> table[] = {
        {0, 1000},  {1, 2000},  {2, 4000},   {3, 8000},         {4, 16000},
        {5, 32000}, {6, 60000}, {100, 60000}, {UINT_MAX, 60000},
    };
    for (const auto& [n, milliseconds] : table) {
        EXPECT_EQ(reconnect_pause(n).count(), milliseconds) << "n = " << n;
    }
}

TEST(ReconnectPause, WaitSpreadsByAFifthAndHonoursTheHubWithinFloorAndCeiling) {
    using std::chrono::milliseconds;
    const ReconnectBackoff backoff;
    struct Case {
        unsigned n;
        // Place within the spread: 0 is a fifth below the step, 1 a fifth above. It is passed in
        // and not drawn, so the waits are exact.
        double unit;
        std::optional<milliseconds> retry;
        long long expected;
    };
    // The bounds must hold after the spread: for n = 0 and unit 0, 1000 less a fifth is 800,
    // raised to 1000; for n = 6 and unit 1, 60000 and a fifth is 72000, cut to 60000.
    const Case table[] = {
        {3, 0.0, std::nullopt, 6400},      // the step less a fifth
        {3, 0.5, std::nullopt, 8000},      // the step itself
        {3, 1.0, std::nullopt, 9600},      // the step and a fifth
        {0, 0.0, std::nullopt, 1000},      // never under the first step
        {6, 1.0, std::nullopt, 60000},     // never over the ceiling
        {0, 0.5, milliseconds(5000), 5000},    // the hub asks for longer
        {3, 0.5, milliseconds(100), 8000},     // a shorter retry never speeds it up
        {0, 0.5, milliseconds(10), 1000},      // nor under the floor
        {0, 0.5, milliseconds(3'600'000), 60000},  // nor over the ceiling
    };
    for (const auto& c : table) {
        EXPECT_EQ(reconnect_wait(c.n, backoff, c.unit, c.retry).count(), c.expected)
            << "n = " << c.n << ", unit = " << c.unit;
    }
}

}  // namespace
}  // namespace skorvane
