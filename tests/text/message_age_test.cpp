/*
 * Checks the Russian texts made from instants and sizes: the age of a message, the time left until
 * deletion, and the space used against a quota. The fixed age cases pass `after(age)` as the
 * present, counted from one shared creation time, so their results do not depend on when they run.
 * The time zone test also lets the label take the present from the system clock, with `iso`
 * writing instants near it and `ScopedTimeZone` switching the process's zone for each round. Input
 * that holds no instant is expected to give an empty string.
 */
#include "text/message_age.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace skorvane {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// 2024-03-10T12:00:00Z, the creation time of most cases below.
const sys_seconds kCreated = sys_days{2024y / March / 10} + 12h;
// Must name the same instant as `kCreated`: cases pass this text while `after` counts from the
// other constant.
const char* const kCreatedText = "2024-03-10T12:00:00+00:00";

system_clock::time_point after(duration<double> age) {
    return kCreated + duration_cast<system_clock::duration>(age);
}

// `t` written with the given UTC offset, in whole seconds.
std::string iso(system_clock::time_point t, minutes offset) {
    // Adding the offset before the split into day and time gives the local digits: 22:00 UTC with
    // 540 minutes becomes 07:00 of the next day. The cut to whole seconds goes down, so the
    // written instant is never later than `t`.
    const auto local = floor<seconds>(t) + offset;
    const auto day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss time{local - day};
    // The sign is printed apart, and dividing a negative count would give negative parts; -300
    // minutes becomes 300 and is written "-05:00".
    const auto abs_offset = offset < 0min ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d%c%02d:%02d", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()), offset < 0min ? '-' : '+',
                  int(abs_offset.count() / 60), int(abs_offset.count() % 60));
    return text;
}

TEST(FormatMessageAge, LabelsTheAgeAtEveryThreshold) {
    struct Case {
        duration<double> age;
        const char* label;
    };
    // The age is cut, not rounded, to its largest whole unit: 3599.999 s is still 59 minutes and
    // 60 h is 2 days. Days are the largest unit, and an age below zero reads like a new message.
    const std::vector<Case> cases = {
        {0s, "только что"},    {59.9s, "только что"},     {60s, "1 мин"},       {119.999s, "1 мин"},
        {3599s, "59 мин"},     {3599.999s, "59 мин"},     {3600s, "1 ч"},       {5h + 59min, "5 ч"},
        {86399s, "23 ч"},      {86400s, "1 дн"},          {60h, "2 дн"},  // 2.5 days
        {400 * 24h, "400 дн"}, {36500 * 24h, "36500 дн"}, {-30s, "только что"}, {-3 * 24h, "только что"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_message_age(kCreatedText, after(c.age)), c.label) << c.age.count() << " s";
    }
}

TEST(FormatMessageAge, ComparesInstantsWhateverTheOffset) {
    const std::vector<const char*> same_instant = {
        "2024-03-10T12:00:00+00:00", "2024-03-10T12:00:00Z",      "2024-03-10T12:00:00-00:00",
        "2024-03-10T21:00:00+09:00", "2024-03-10T07:00:00-05:00", "2024-03-10T17:45:00+05:45",
        "2024-03-11T02:30:00+14:30", "2024-03-09T23:00:00-13:00", "2024-03-10T12:00:00.000Z",
    };
    // 59 and 61 seconds stand on either side of the first threshold, so an offset misread by a
    // single minute would already change a label.
    for (const char* text : same_instant) {
        EXPECT_EQ(format_message_age(text, after(3h)), "3 ч") << text;
        EXPECT_EQ(format_message_age(text, after(59s)), "только что") << text;
        EXPECT_EQ(format_message_age(text, after(61s)), "1 мин") << text;
    }
}

TEST(FormatMessageAge, KeepsTheFractionOfASecond) {
    // Created half a second after 12:00:00; a minute after 12:00:00 it is 59.5 s old.
    EXPECT_EQ(format_message_age("2024-03-10T12:00:00.5Z", after(60s)), "только что");
    EXPECT_EQ(format_message_age("2024-03-10T12:00:00.5Z", after(60.5s)), "1 мин");
    EXPECT_EQ(format_message_age("2024-03-10T11:00:00.000001+00:00", after(0s)), "59 мин");
    // Digits past the ninth are dropped, which makes this age exactly 3600 s.
    EXPECT_EQ(format_message_age("2024-03-10T11:00:00.123456789123Z", after(0.123456789s)), "1 ч");
}

TEST(FormatMessageAge, GivesNothingWithoutAnInstant) {
    const std::vector<const char*> rejected = {
        "",
        "2024-03-10T12:00:00",      // no offset: a local time of an unknown zone
        "2024-03-10T12:00:00.250",  // the same with a fraction
        "2024-03-10",               // a date alone
        "garbage",
        "2024-03-10 12:00:00+00:00",  // space instead of T
        "2024-03-10t12:00:00Z",       // lower-case separator
        "2024-03-10T12:00:00z",       // lower-case zone letter
        "2024-03-10T12:00:00+0000",   // offset without its colon
        "2024-03-10T12:00:00+00",     // offset without minutes
        "20240310T120000Z",           // basic form
        "2024-03-10T12:00Z",          // no seconds
        "2024-03-10T12:00:00.Z",      // a point without digits
        "2024-03-10T12:00:00,5Z",     // comma before the fraction
        "2024-03-10T12:00:00ZZ",
        "2024-03-10T12:00:00Z ",
        " 2024-03-10T12:00:00Z",
        "2024-13-01T00:00:00Z",
        "2024-00-10T00:00:00Z",
        "2023-02-29T00:00:00Z",
        "2024-04-31T00:00:00Z",
        "2024-03-10T24:00:00Z",
        "2024-03-10T12:60:00Z",
        "2024-03-10T12:00:60Z",
        "2024-03-10T12:00:00+24:00",
        "2024-03-10T12:00:00+05:60",
        "+2024-03-10T12:00:00Z",
        "2024-03-1OT12:00:00Z",
        "\xEF\xBC\x92"
        "024-03-10T12:00:00Z",  // a full-width digit
    };
    for (const char* text : rejected) {
        EXPECT_EQ(format_message_age(text, after(1h)), "") << text;
    }
    // The length 21 counts twenty characters and the NUL after them; built from the bare literal,
    // the string would end before that byte.
    EXPECT_EQ(format_message_age(std::string("2024-03-10T12:00:00Z\0", 21), after(1h)), "");
}

// The year up to 10 March 2024 holds a 29 February, hence 366 days. Years 1 and 9999 lie outside
// what a signed 64-bit count of nanoseconds from 1970 can hold, about 292 years either way, so the
// age needs a coarser unit.
TEST(FormatMessageAge, ReadsTheWholeCalendar) {
    EXPECT_EQ(format_message_age("2024-02-29T12:00:00Z", after(0s)), "10 дн");
    EXPECT_EQ(format_message_age("2023-03-10T12:00:00Z", after(0s)), "366 дн");
    EXPECT_EQ(format_message_age("0001-01-01T00:00:00Z", after(0s)), "738954 дн");
    EXPECT_EQ(format_message_age("9999-12-31T23:59:59+00:00", after(0s)), "только что");
}

// Sets the process's time zone for the life of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // Copied at once, since setenv may overwrite the text that getenv points to. If TZ is not
        // set, `saved_` stays empty.
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A variable that was not set is removed again, because an empty TZ is a setting of its own.
    // tzset makes the C library take up the restored value.
    ~ScopedTimeZone() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> saved_;
};

TEST(FormatMessageAge, DoesNotDependOnTheMachinesTimeZone) {
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York", "Asia/Kathmandu", "EST5EDT"}) {
        const ScopedTimeZone scoped(zone);
        // The zone really is in force: local noon is not UTC noon except in UTC.
        const std::time_t probe = 0;
        std::tm local{};
        ::localtime_r(&probe, &local);
        // A zone name that cannot be resolved may be treated as UTC by the C library, and the
        // round would then show nothing.
        if (std::string(zone) != "UTC") {
            EXPECT_NE(local.tm_hour, 0) << zone;
        }

        EXPECT_EQ(format_message_age("2024-03-10T21:00:00+09:00", after(2h)), "2 ч") << zone;
        EXPECT_EQ(format_message_age("2024-03-10T07:00:00-05:00", after(2h)), "2 ч") << zone;

        // The system clock: two hours and a half ago, written in three offsets.
        const auto then = system_clock::now() - 150min;
        // Two and a half hours is 30 minutes from either neighbouring label, so the fraction cut
        // off by `iso` and the running time do not matter.
        for (const minutes offset : {0min, 540min, -300min}) {
            EXPECT_EQ(format_message_age(iso(then, offset)), "2 ч") << zone;
        }
        EXPECT_EQ(format_message_age(iso(system_clock::now() + 10min, 540min)), "только что") << zone;
        // Exactly three days is enough: `iso` cuts downwards and the clock moves on, so the age
        // does not fall short of 72 hours.
        EXPECT_EQ(format_message_age(iso(system_clock::now() - 3 * 24h, -300min)), "3 дн") << zone;
    }
}

// The word follows the last digits: 1 and 21 take "час", 3 takes "часа", 22 takes "дня", but 11
// takes "дней" like 7. Hours give way to days at exactly 24 h.
TEST(FormatDeletion, SaysWhenInWholeWordsWithTheirRussianForms) {
    const auto now = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1};
    struct Case {
        const char* retention;
        const char* expected;
    };
    const Case cases[] = {
        {"2024-05-01T00:30:00+00:00", "удалится в течение часа"},
        {"2024-05-01T01:00:00+00:00", "удалится через 1 час"},
        {"2024-05-01T03:00:00+00:00", "удалится через 3 часа"},
        {"2024-05-01T05:00:00+00:00", "удалится через 5 часов"},
        {"2024-05-01T21:00:00+00:00", "удалится через 21 час"},
        {"2024-05-02T00:00:00+00:00", "удалится через 1 день"},
        {"2024-05-03T00:00:00+00:00", "удалится через 2 дня"},
        {"2024-05-08T00:00:00+00:00", "удалится через 7 дней"},
        {"2024-05-12T00:00:00+00:00", "удалится через 11 дней"},
        {"2024-05-23T00:00:00+00:00", "удалится через 22 дня"},
        {"not a date", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(format_deletion(c.retention, now), c.expected) << c.retention;
}

TEST(FormatFullness, MegabytesAsTheServiceCountsThemWithOneDecimal) {
    // A megabyte is 1,000,000 bytes here. 2,149,999 comes to 21 tenths and 2,150,000 to 22;
    // 2,960,000 comes to 30 tenths and is written "3".
    const struct {
        std::uint64_t used, quota;
        const char* text;
    } cases[] = {
        {0, 40'000'000, "0 из 40 МБ"},
        {2'100'000, 40'000'000, "2,1 из 40 МБ"},
        // Rounded to the nearest tenth, half up; a whole number has no comma.
        {2'149'999, 40'000'000, "2,1 из 40 МБ"},
        {2'150'000, 40'000'000, "2,2 из 40 МБ"},
        {2'960'000, 40'000'000, "3 из 40 МБ"},
        {123'456'789, 1'000'000'000, "123,5 из 1000 МБ"},
        // Without a quota, only what is used.
        {5'000'000, 0, "5 МБ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_fullness(c.used, c.quota), c.text) << c.used << " / " << c.quota;
}

}  // namespace
}  // namespace skorvane
