#include "text/iso_datetime.h"

#include <chrono>

namespace skorvane {

namespace {

// Reads exactly `count` ASCII digits at `pos`, advancing it.
bool read_digits(std::string_view text, std::size_t& pos, int count, int& value) {
    // Checked before the loop so that no index passes the end; on failure `pos` and `value` stay
    // as they were.
    if (text.size() < pos + static_cast<std::size_t>(count)) return false;
    int result = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') return false;
        result = result * 10 + (c - '0');
    }
    pos += static_cast<std::size_t>(count);
    value = result;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

std::optional<Instant> parse_iso_instant(std::string_view text) noexcept {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!read_digits(text, pos, 4, year) || !expect(text, pos, '-') || !read_digits(text, pos, 2, month) ||
        !expect(text, pos, '-') || !read_digits(text, pos, 2, day) || !expect(text, pos, 'T') ||
        !read_digits(text, pos, 2, hour) || !expect(text, pos, ':') || !read_digits(text, pos, 2, minute) ||
        !expect(text, pos, ':') || !read_digits(text, pos, 2, second)) {
        return std::nullopt;
    }

    std::int32_t nanoseconds = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (digits < 9) nanoseconds = nanoseconds * 10 + (text[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0) return std::nullopt;
        for (int d = digits; d < 9; ++d) nanoseconds *= 10;
    }

    // Without an offset the text is a local time of an unknown zone.
    if (pos == text.size()) return std::nullopt;
    const char sign = text[pos++];
    const bool utc = sign == 'Z' && pos == text.size();
    if (sign != '+' && sign != '-' && !utc) return std::nullopt;
    int offset_hours = 0, offset_minutes = 0;
    if (!utc && (!read_digits(text, pos, 2, offset_hours) || !expect(text, pos, ':') ||
                 !read_digits(text, pos, 2, offset_minutes) || pos != text.size())) {
        return std::nullopt;
    }

    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                              std::chrono::day{unsigned(day)}};
    if (!date.ok() || hour > 23 || minute > 59 || second > 59 || offset_hours > 23 || offset_minutes > 59) {
        return std::nullopt;
    }
    const std::int64_t offset = (offset_hours * 60 + offset_minutes) * 60;
    const std::int64_t local =
        std::int64_t{sys_days{date}.time_since_epoch().count()} * 86400 + hour * 3600 + minute * 60 + second;
    return Instant{sign == '+' ? local - offset : local + offset, nanoseconds};
}

}  // namespace skorvane
