// Reading UTF-8 one code point at a time, in either direction.
#pragma once

#include <cstddef>
#include <string_view>

namespace skorvane {

struct CodePoint {
    char32_t value = 0;    // U+FFFD where the bytes are not valid UTF-8
    std::size_t size = 0;  // bytes taken; 0 only at the end (or start) of the text
    bool valid = false;
};

// The code point that starts at byte `pos` of `text`. A byte that does not
// begin a valid, shortest-form sequence reads as an invalid code point of one
// byte, so a walk always moves on.
CodePoint code_point_at(std::string_view text, std::size_t pos) noexcept;

// The code point that ends just before byte `pos`, read the same way.
CodePoint code_point_before(std::string_view text, std::size_t pos) noexcept;

constexpr bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_upper(char32_t c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool is_ascii_lower(char32_t c) {
    return c >= 'a' && c <= 'z';
}
constexpr bool is_ascii_alnum(char32_t c) {
    return is_ascii_digit(c) || is_ascii_upper(c) || is_ascii_lower(c);
}

// Letters of the scripts that mail to this program is written in (Latin with
// its accented forms, Greek, Cyrillic) and the ASCII digits.
bool is_word_code_point(char32_t cp) noexcept;

}  // namespace skorvane
