// Reading the ISO 8601 date-times that the mail service writes.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace skorvane {

// An instant as whole seconds since 1970-01-01T00:00:00Z plus a fraction.
struct Instant {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;  // 0 .. 999,999,999

    // Earlier instants are less.
    auto operator<=>(const Instant&) const = default;
};

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction]±HH:MM" or the same ending in "Z" for
// UTC, the extended form, strictly: ASCII digits only, an upper-case 'T' and
// 'Z', '.' before the fraction (digits past the ninth are ignored), a real
// calendar date, hours 00-23, minutes and seconds 00-59, and an offset of at
// most 23:59. Nothing else is taken: no basic form, no offset without its
// colon, no space or lower-case 't' as the separator, no date alone. Every
// date of the service is read here, whoever shows or compares it.
//
// Returns nullopt when the text is not of that form, and also when it is a
// valid date-time without an offset, which names no instant.
std::optional<Instant> parse_iso_instant(std::string_view text) noexcept;

}  // namespace skorvane
