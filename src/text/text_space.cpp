#include "text/text_space.h"

#include <cstddef>
#include <cstdint>

namespace skorvane {

bool is_text_space(char32_t cp) noexcept {
    if (cp <= 0x20) {
        // TAB LF VT FF CR (S, B, S, WS, B), FS GS RS (B), US (S), SPACE (Zs).
        return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20);
    }
    if (cp < 0x85) return false;
    switch (cp) {
        case 0x0085:  // NEXT LINE (B)
        case 0x00A0:  // NO-BREAK SPACE (Zs)
        case 0x1680:  // OGHAM SPACE MARK (Zs)
        case 0x2028:  // LINE SEPARATOR (WS)
        case 0x2029:  // PARAGRAPH SEPARATOR (B)
        case 0x202F:  // NARROW NO-BREAK SPACE (Zs)
        case 0x205F:  // MEDIUM MATHEMATICAL SPACE (Zs)
        case 0x3000:  // IDEOGRAPHIC SPACE (Zs)
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;  // EN QUAD .. HAIR SPACE (Zs)
    }
}

namespace {

constexpr bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the white-space character that starts `text`, 0 if there is none.
std::size_t leading_space_length(std::string_view text) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (n == 0) return 0;
    if (s[0] < 0x80) return is_text_space(s[0]) ? 1 : 0;
    // Every white-space code point above ASCII has a two- or three-byte form.
    if ((s[0] & 0xE0) == 0xC0 && n >= 2 && is_continuation(s[1])) {
        const char32_t cp = (char32_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
        return cp >= 0x80 && is_text_space(cp) ? 2 : 0;
    }
    if ((s[0] & 0xF0) == 0xE0 && n >= 3 && is_continuation(s[1]) && is_continuation(s[2])) {
        const char32_t cp = (char32_t(s[0] & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
        return cp >= 0x800 && is_text_space(cp) ? 3 : 0;
    }
    return 0;
}

// Length of the white-space character that ends `text`, 0 if there is none.
std::size_t trailing_space_length(std::string_view text) noexcept {
    const std::size_t n = text.size();
    if (n == 0) return 0;
    const auto last = static_cast<unsigned char>(text[n - 1]);
    if (last < 0x80) return is_text_space(last) ? 1 : 0;
    for (std::size_t len = 2; len <= 3 && len <= n; ++len) {
        if (leading_space_length(text.substr(n - len)) == len) return len;
    }
    return 0;
}

}  // namespace

std::string_view trim_text_space(std::string_view text) noexcept {
    while (const std::size_t len = leading_space_length(text)) text.remove_prefix(len);
    while (const std::size_t len = trailing_space_length(text)) text.remove_suffix(len);
    return text;
}

}  // namespace skorvane
