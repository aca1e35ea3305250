// The short relative age shown on an inbox card: "только что", "5 мин", "3 ч", "2 дн".
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace skorvane {

// Age of `created_at` (ISO 8601 with a UTC offset) as of now. "" when it does
// not parse or carries no offset. Never throws.
std::string format_message_age(std::string_view created_at);
std::string format_message_age(std::string_view created_at, std::chrono::system_clock::time_point now);

// When the service will delete a message, from its retentionDate: "удалится
// через 3 дня", "удалится через 5 часов", "удалится в течение часа"; "" when the
// date does not parse.
std::string format_deletion(std::string_view retention_date);
std::string format_deletion(std::string_view retention_date, std::chrono::system_clock::time_point now);

// How full a mailbox is, in megabytes: "2,1 из 40 МБ".
std::string format_fullness(std::uint64_t used, std::uint64_t quota);

}  // namespace skorvane
