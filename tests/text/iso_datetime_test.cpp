// The one reading of the service's dates: the inbox's age label and the
// session's comparisons take the same instant from the same text.
#include "text/iso_datetime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/message_age.h"

namespace skorvane {
namespace {

// 2024-03-10T12:00:00Z.
constexpr std::int64_t kNoon = 1710072000;

// An offset is taken off the written time: 15:00+03:00 and 07:00-05:00 both come to 12:00 UTC.
// Instants before 1970 count back from the epoch, so the second just before it is -1 with no
// nanoseconds.
TEST(ParseIsoInstant, ReadsEveryOffsetAndUtcAsTheSameInstant) {
    struct Case {
        const char* text;
        std::int64_t seconds;
        std::int32_t nanoseconds;
    };
    // A fraction of twelve digits keeps the first nine, 123,456,789 nanoseconds, while a single 5
    // is scaled up to 500,000,000.
    const std::vector<Case> cases = {
        {"2024-03-10T12:00:00+00:00", kNoon, 0},
        {"2024-03-10T12:00:00Z", kNoon, 0},
        {"2024-03-10T12:00:00-00:00", kNoon, 0},
        {"2024-03-10T15:00:00+03:00", kNoon, 0},
        {"2024-03-10T07:00:00-05:00", kNoon, 0},
        {"2024-03-10T12:00:00.5Z", kNoon, 500'000'000},
        {"2024-03-10T12:00:00.123456789123+00:00", kNoon, 123'456'789},
        {"1969-12-31T23:59:59Z", -1, 0},
    };
    for (const Case& c : cases) {
        const auto read = parse_iso_instant(c.text);
        // Ends the test on an empty result, because the two lines below dereference it.
        ASSERT_TRUE(read.has_value()) << c.text;
        EXPECT_EQ(read->seconds, c.seconds) << c.text;
        EXPECT_EQ(read->nanoseconds, c.nanoseconds) << c.text;
    }
}

// The letter counts when it is upper case, stands once and closes the text right after whole
// seconds or a fraction with digits. The last row has no offset at all and is refused as well.
TEST(ParseIsoInstant, TakesTheZoneLetterOnlyAsTheWholeOffset) {
    for (const char* text : {"2024-03-10T12:00:00z", "2024-03-10T12:00:00ZZ", "2024-03-10T12:00:00Z+00:00",
                             "2024-03-10T12:00:00+00:00Z", "2024-03-10T12:00Z", "2024-03-1ZT12:00:00Z",
                             "2024-03-10T12:00:00.Z", "2024-03-10T12:00:00"}) {
        EXPECT_FALSE(parse_iso_instant(text).has_value()) << text;
        // The label reads what the comparisons read: nothing here.
        EXPECT_EQ(format_message_age(text), "") << text;
    }
}

TEST(ParseIsoInstant, OrdersInstantsByTimeWhateverTheirSpelling) {
    const auto a = parse_iso_instant("2024-03-10T12:00:00Z");
    const auto b = parse_iso_instant("2024-03-10T15:00:00.000000001+03:00");
    const auto c = parse_iso_instant("2024-03-10T11:59:59.999-00:00");
    ASSERT_TRUE(a && b && c);
    // `b` is one nanosecond after `a`, though its written hour is 15; `c` is one millisecond
    // before `a`.
    EXPECT_LT(*a, *b);
    EXPECT_LT(*c, *a);
    EXPECT_EQ(*a, *parse_iso_instant("2024-03-10T13:00:00+01:00"));
}

}  // namespace
}  // namespace skorvane
