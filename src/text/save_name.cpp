#include "text/save_name.h"

#include <cstdio>

#include "text/utf8.h"

namespace skorvane {

namespace {

bool left_out(char32_t c) {
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
    // Bidi controls turn "gpj.exe" into what reads as "exe.jpg".
    if (c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
        (c >= 0x2066 && c <= 0x2069))
        return true;
    // Line and paragraph separators break the name where it is shown.
    if (c == 0x2028 || c == 0x2029) return true;
    // What takes no room hides what a name is: zero-width characters, the
    // byte-order mark, the soft hyphen, the Hangul fillers and the tags.
    return c == 0x200b || c == 0x200c || c == 0x200d || c == 0x2060 || c == 0xfeff || c == 0x00ad ||
           c == 0x115f || c == 0x1160 || c == 0x3164 || c == 0xffa0 || (c >= 0xe0000 && c <= 0xe007f);
}

// Slashes and what only looks like one: "invoice∕..∕x" must not read as a path.
bool slash_like(char32_t c) {
    return c == '/' || c == '\\' || c == 0x2215 || c == 0x2044 || c == 0xff0f || c == 0x29f8 || c == 0x29f9 ||
           c == 0xff3c;
}

// Spaces of any width: a run of them is one space, so that nothing can push
// the real extension out of view ("a.pdf            .exe").
bool space_like(char32_t c) {
    return c == ' ' || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

// Names Windows takes for devices, with any extension: a file so named
// cannot be opened there once it travels on.
bool device_name(std::string_view name) {
    const std::string_view stem = name.substr(0, name.find('.'));
    std::string upper;
    for (char c : stem) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    while (!upper.empty() && upper.back() == ' ') upper.pop_back();
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

// Does no range check, so `c` must be a valid code point. U+0416 takes the two-byte branch and
// gives 0xd0 0x96.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// The longest start of `text` within `most` bytes that ends between code points.
std::size_t cut_point(std::string_view text, std::size_t most) {
    // With `most` 3, two letters of two bytes each give 2, not 3.
    std::size_t end = 0;
    while (end < text.size()) {
        const CodePoint cp = code_point_at(text, end);
        if (end + cp.size > most) break;
        end += cp.size;
    }
    return end;
}

bool trimmed(char c) {
    return c == '.' || c == ' ';
}

}  // namespace

std::string cleaned_file_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t pos = 0; pos < name.size();) {
        const CodePoint cp = code_point_at(name, pos);
        pos += cp.size;
        if (!cp.valid) {
            append_utf8(out, U'_');
        } else if (slash_like(cp.value)) {
            out += '_';
        } else if (space_like(cp.value)) {
            if (out.empty() || out.back() != ' ') out += ' ';
        } else if (!left_out(cp.value)) {
            append_utf8(out, cp.value);
        }
    }
    std::size_t start = 0;
    while (start < out.size() && trimmed(out[start])) ++start;
    std::size_t end = out.size();
    while (end > start && (trimmed(out[end - 1]))) --end;
    out = out.substr(start, end - start);

    if (out.size() > kMostNameBytes) {
        // Keep a short extension: it says what the file is.
        const std::size_t dot = out.rfind('.');
        const std::size_t ext_size = dot == std::string::npos ? 0 : out.size() - dot;
        if (ext_size > 0 && ext_size <= 16) {
            const std::string ext = out.substr(dot);
            out = out.substr(0, cut_point(out, kMostNameBytes - ext.size())) + ext;
        } else {
            out.resize(cut_point(out, kMostNameBytes));
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    if (out.empty()) return "вложение";
    if (device_name(out)) out = cleaned_file_name("_" + out);
    return out;
}

std::string message_file_name(std::string_view subject) {
    const std::string base = cleaned_file_name(subject.substr(0, kMostNameBytes * 2));
    // A subject with nothing left after cleaning comes back as the attachment placeholder, which
    // is swapped for the message one here.
    const std::string name = subject.empty() || base == "вложение" ? std::string("письмо") : base;
    // The 4 bytes held back are those of ".eml".
    return cleaned_file_name(name.substr(0, cut_point(name, kMostNameBytes - 4)) + ".eml");
}

std::string size_words(unsigned long long bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " байт";
    static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // The bound on `unit` keeps it inside `units`; larger sizes stay in the last one.
    while (value >= 1023.95 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    char buffer[32];
    // From 99.95 on, one decimal would round to "100.0", so the fraction is dropped. 1536 bytes
    // are 1.5 and read "1,5 КБ".
    if (value >= 99.95) {
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.1f", value);
    }
    std::string number = buffer;
    // The C locale writes a point; Russian writes a comma.
    for (char& c : number)
        if (c == '.') c = ',';
    return number + " " + units[unit];
}

}  // namespace skorvane
