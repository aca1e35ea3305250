// Random texts from the system's cryptographically secure source.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skorvane {

inline constexpr std::string_view lower_and_digits = "abcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::string_view letters_and_digits =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// `length` characters, each drawn independently and uniformly from `alphabet`
// (1 to 256 symbols) by getrandom() and rejection sampling, so no symbol is
// favoured. Throws std::runtime_error when the system cannot supply randomness.
std::string random_text(std::size_t length, std::string_view alphabet);

}  // namespace skorvane
