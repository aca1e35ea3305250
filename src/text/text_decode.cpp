#include "text/text_decode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "text/html_entities.h"

namespace skorvane {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Code points that the parser replaces by U+FFFD when they stand in the input
// itself (written as references they are kept): control characters other than
// white space, and the noncharacters.
constexpr bool is_replaced_in_input(char32_t c) {
    return (c >= 0x1 && c <= 0x8) || c == 0xB || (c >= 0xE && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) ||
           (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFF) == 0xFFFE || (c & 0xFFFF) == 0xFFFF;
}

constexpr bool is_ascii_alnum(char c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

int digit_value(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    const char lower = static_cast<char>(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// What a numeric reference to 0x00, CR or 0x80..0x9F stands for (the latter as
// in windows-1252); 0 for any other code point.
char32_t numeric_substitute(std::uint32_t cp) {
    static constexpr char32_t kC1[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    if (cp == 0) return kReplacement;
    if (cp == 0x0D) return 0x0D;
    if (cp >= 0x80 && cp <= 0x9F) return kC1[cp - 0x80];
    return 0;
}

// Decodes the numeric reference that starts with the "&#" at the front of
// `rest`; returns its length, 0 when no digit follows.
std::size_t numeric_reference(std::string_view rest, std::string& out) {
    std::size_t i = 2;
    const bool hex = i < rest.size() && (rest[i] == 'x' || rest[i] == 'X');
    if (hex) ++i;
    if (i >= rest.size() || digit_value(rest[i], hex) < 0) return 0;
    // The parser's arithmetic wraps around at 2^32.
    std::uint32_t cp = 0;
    for (int digit; i < rest.size() && (digit = digit_value(rest[i], hex)) >= 0; ++i) {
        cp = cp * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
    }
    if (i < rest.size() && rest[i] == ';') ++i;
    if (const char32_t substitute = numeric_substitute(cp)) {
        append_utf8(out, substitute);
    } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        append_utf8(out, kReplacement);
    } else {
        append_utf8(out, cp);
    }
    return i;
}

const NamedReference* find_reference(std::string_view name) {
    const NamedReference* end = kNamedReferences + kNamedReferenceCount;
    const NamedReference* found = std::lower_bound(
        kNamedReferences, end, name, [](const NamedReference& r, std::string_view n) { return r.name < n; });
    return found != end && found->name == name ? found : nullptr;
}

// Decodes the longest named reference at the front of `rest` (after its '&');
// returns its length, 0 when no name matches.
std::size_t named_reference(std::string_view rest, std::string& out) {
    std::size_t letters = 0;
    while (letters < rest.size() && letters < kLongestReferenceName && is_ascii_alnum(rest[letters]))
        ++letters;
    if (letters == 0) return 0;
    if (letters < rest.size() && rest[letters] == ';' && letters < kLongestReferenceName) {
        if (const NamedReference* r = find_reference(rest.substr(0, letters + 1))) {
            out.append(r->characters);
            return letters + 1;
        }
    }
    // Only the legacy names match without their ';'.
    for (std::size_t length = std::min<std::size_t>(letters, kLongestLegacyName); length > 0; --length) {
        if (const NamedReference* r = find_reference(rest.substr(0, length))) {
            out.append(r->characters);
            return length;
        }
    }
    return 0;
}

// Reads the sequence of two or more bytes at the front of `raw` the way the
// WHATWG UTF-8 decoder does; returns how many bytes it takes, and sets `valid`.
// An invalid sequence takes the bytes up to, not including, the one that
// broke it (at least one byte).
std::size_t read_multibyte(std::string_view raw, char32_t& cp, bool& valid) {
    const auto lead = static_cast<unsigned char>(raw[0]);
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    valid = false;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        return 1;
    }
    std::size_t i = 1;
    for (; i <= needed; ++i) {
        if (i >= raw.size()) return i;
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c < lower || c > upper) return i;
        cp = (cp << 6) | (c & 0x3F);
        lower = 0x80;
        upper = 0xBF;
    }
    valid = true;
    return i;
}

}  // namespace

void append_decoded_text(std::string_view raw, TextContext context, std::string& out) {
    const bool references = context != TextContext::kLiteral;
    const std::size_t n = raw.size();
    std::size_t i = 0;
    while (i < n) {
        // Printable ASCII other than '&' is copied as it is, a stretch at a time.
        std::size_t plain = i;
        while (plain < n && raw[plain] >= 0x20 && raw[plain] < 0x7F && raw[plain] != '&') ++plain;
        out.append(raw.substr(i, plain - i));
        i = plain;
        if (i >= n) break;

        const char c = raw[i];
        if (c == '&') {
            std::size_t taken = 0;
            if (references && i + 1 < n) {
                taken = raw[i + 1] == '#' ? numeric_reference(raw.substr(i), out)
                                          : named_reference(raw.substr(i + 1), out);
                if (taken > 0 && raw[i + 1] != '#') ++taken;  // the '&'
            }
            if (taken == 0) {
                out.push_back('&');
                taken = 1;
            }
            i += taken;
        } else if (c == '\r') {
            out.push_back('\n');
            i += i + 1 < n && raw[i + 1] == '\n' ? 2 : 1;
        } else if (c == '\0') {
            if (context != TextContext::kData) append_utf8(out, kReplacement);
            ++i;
        } else if (static_cast<unsigned char>(c) < 0x80) {
            // White space, or a control character.
            if (is_replaced_in_input(static_cast<unsigned char>(c))) {
                append_utf8(out, kReplacement);
            } else {
                out.push_back(c);
            }
            ++i;
        } else {
            char32_t cp = 0;
            bool valid = false;
            const std::size_t length = read_multibyte(raw.substr(i), cp, valid);
            if (valid && !is_replaced_in_input(cp)) {
                out.append(raw.substr(i, length));
            } else {
                append_utf8(out, kReplacement);
            }
            i += length;
        }
    }
}

}  // namespace skorvane
