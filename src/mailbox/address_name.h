// The name before the "@" of an address the user chose, as the service takes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skorvane {

// The characters and lengths the service accepts in a chosen name.
inline constexpr std::size_t shortest_name = 3;
inline constexpr std::size_t longest_name = 64;

// `typed` as it is sent: ASCII letters lowered; nullopt unless it is then 3
// to 64 of a-z, 0-9, ".", "-" and "_". Nothing around it is trimmed.
std::optional<std::string> address_name(std::string_view typed);

}  // namespace skorvane
