/*
 * Reads UTF-8 forward by the length its lead byte gives, and backward by finding a possible lead
 * and running the forward read from there, so both accept the same sequences. Nothing is kept
 * between calls. A size of 0 ends a walk.
 */
#include "text/utf8.h"

namespace skorvane {

namespace {

constexpr bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

constexpr CodePoint kInvalidByte{0xFFFD, 1, false};

}  // namespace

CodePoint code_point_at(std::string_view text, std::size_t pos) noexcept {
    if (pos >= text.size()) return {};
    const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const std::size_t left = text.size() - pos;
    const unsigned char c = s[0];
    if (c < 0x80) return {c, 1, true};
    std::size_t size = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((c & 0xE0) == 0xC0) {
        size = 2, cp = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        size = 3, cp = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        size = 4, cp = c & 0x07, least = 0x10000;
    } else {
        return kInvalidByte;
    }
    // Checked before the loop, which then indexes s[k] without bounds tests.
    if (size > left) return kInvalidByte;
    for (std::size_t k = 1; k < size; ++k) {
        if (!is_continuation(s[k])) return kInvalidByte;
        cp = (cp << 6) | (s[k] & 0x3F);
    }
    // Overlong forms fail here: C0 AF decodes to 0x2F, below the 0x80 a two-byte form must reach.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalidByte;
    return {cp, size, true};
}

CodePoint code_point_before(std::string_view text, std::size_t pos) noexcept {
    if (pos == 0 || pos > text.size()) return {};
    std::size_t start = pos - 1;
    // Three steps suffice, as a sequence has at most four bytes.
    for (std::size_t back = 0;
         back < 3 && start > 0 && is_continuation(static_cast<unsigned char>(text[start])); ++back) {
        --start;
    }
    const CodePoint cp = code_point_at(text, start);
    // The sequence must end exactly at `pos`: in "a" then 80, the read from "a" ends one byte
    // short, so 80 alone is invalid.
    if (cp.valid && start + cp.size == pos) return cp;
    return kInvalidByte;
}

bool is_word_code_point(char32_t cp) noexcept {
    if (cp < 0x80) return is_ascii_alnum(cp);
    // The multiplication and division signs sit among these letters.
    if (cp >= 0xC0 && cp <= 0x24F) return cp != 0xD7 && cp != 0xF7;  // Latin-1 letters, Latin Extended
    return (cp >= 0x370 && cp <= 0x3FF && cp != 0x37E && cp != 0x387) || (cp >= 0x400 && cp <= 0x52F);
}

}  // namespace skorvane
