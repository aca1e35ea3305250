// The short relative age shown on an inbox card: "только что", "5 мин", "3 ч", "2 дн".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace skorvane {

// Age of `created_at` (ISO 8601 with a UTC offset) as of now. "" when it does
// not parse or carries no offset. Never throws.
std::string format_message_age(std::string_view created_at);
std::string format_message_age(std::string_view created_at, std::chrono::system_clock::time_point now);

}  // namespace skorvane
