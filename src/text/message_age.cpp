#include "text/message_age.h"

#include <cstdint>
#include <string>

#include "text/iso_datetime.h"

namespace skorvane {

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::string format_message_age(std::string_view created_at, std::chrono::system_clock::time_point now) {
    try {
        const auto created = parse_iso_instant(created_at);
        if (!created) return {};

        // Both sides are instants, so the machine's own zone plays no part.
        const auto since_epoch =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
        const std::int64_t now_seconds = floor_div(since_epoch, 1'000'000'000);
        const std::int64_t now_nanos = since_epoch - now_seconds * 1'000'000'000;

        // The age in whole seconds, rounded down: the thresholds below are whole
        // numbers, so comparing and dividing the floor gives the same labels as
        // the exact age with its fraction.
        std::int64_t seconds = now_seconds - created->seconds;
        if (now_nanos < created->nanoseconds) --seconds;

        if (seconds < 60) return "только что";
        if (seconds < 3600) return std::to_string(seconds / 60) + " мин";
        if (seconds < 86400) return std::to_string(seconds / 3600) + " ч";
        return std::to_string(seconds / 86400) + " дн";
    } catch (...) {
        return {};
    }
}

// The local date and time together with the local offset name the very instant
// the system clock gives, so the clock alone serves as "now".
std::string format_message_age(std::string_view created_at) {
    return format_message_age(created_at, std::chrono::system_clock::now());
}

namespace {

// `n` with its noun in the Russian form a count takes: 1 день, 3 дня, 7 дней.
std::string counted(std::int64_t n, const char* one, const char* few, const char* many) {
    const std::int64_t tens = n % 100, units = n % 10;
    const char* noun = (tens >= 11 && tens <= 14) ? many : units == 1 ? one : (units >= 2 && units <= 4) ? few : many;
    return std::to_string(n) + " " + noun;
}

}  // namespace

std::string format_deletion(std::string_view retention_date, std::chrono::system_clock::time_point now) {
    try {
        const auto until = parse_iso_instant(retention_date);
        if (!until) return {};
        const auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
        const std::int64_t left = until->seconds - since_epoch;
        if (left < 3600) return "удалится в течение часа";
        if (left < 86400) return "удалится через " + counted(left / 3600, "час", "часа", "часов");
        return "удалится через " + counted(left / 86400, "день", "дня", "дней");
    } catch (...) {
        return {};
    }
}

std::string format_deletion(std::string_view retention_date) {
    return format_deletion(retention_date, std::chrono::system_clock::now());
}

std::string format_fullness(std::uint64_t used, std::uint64_t quota) {
    // Megabytes as the service counts them (40 MB is 40 000 000 bytes), one
    // decimal with a comma; a whole number shows without one.
    auto megabytes = [](std::uint64_t bytes) {
        const std::uint64_t tenths = (bytes + 50'000) / 100'000;
        std::string out = std::to_string(tenths / 10);
        if (tenths % 10 != 0) {
            out += ',';
            out += static_cast<char>('0' + tenths % 10);
        }
        return out;
    };
    if (quota == 0) return megabytes(used) + " МБ";
    return megabytes(used) + " из " + megabytes(quota) + " МБ";
}

}  // namespace skorvane
