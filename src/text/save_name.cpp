/*
 * Cleans names taken from mail into file names of bounded length and words byte counts in Russian.
 * A name is decoded one code point at a time, rewritten or filtered, trimmed at both ends and then
 * cut between code points. The name of a message goes through the same cleaning twice: first its
 * subject alone, then the result with ".eml" added.
 */
#include "text/save_name.h"

#include <cstdio>

#include "text/utf8.h"

namespace skorvane {

namespace {

bool left_out(char32_t c) {
    // Tabs and line breaks go too, with nothing put in their place: "a", tab, "b" becomes "ab".
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
    // Bidi controls turn "gpj.exe" into what reads as "exe.jpg".
    if (c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
        (c >= 0x2066 && c <= 0x2069))
        return true;
    // Zero-width characters and the byte-order mark hide what a name is.
    return c == 0x200b || c == 0x200c || c == 0x200d || c == 0x2060 || c == 0xfeff;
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
        } else if (cp.value == '/' || cp.value == '\\') {
            out += '_';
        } else if (!left_out(cp.value)) {
            append_utf8(out, cp.value);
        }
    }
    // Trimming has to follow the filter, since a dropped invisible character may have stood before
    // a dot or space.
    std::size_t start = 0;
    while (start < out.size() && trimmed(out[start])) ++start;
    std::size_t end = out.size();
    while (end > start && (trimmed(out[end - 1]))) --end;
    out = out.substr(start, end - start);

    if (out.size() > kMostNameBytes) {
        // Keep a short extension: it says what the file is.
        const std::size_t dot = out.rfind('.');
        // The size counts the dot: 4 for "report.pdf".
        const std::size_t ext_size = dot == std::string::npos ? 0 : out.size() - dot;
        if (ext_size > 0 && ext_size <= 16) {
            const std::string ext = out.substr(dot);
            // Only the stem is shortened. The subtraction is unsigned, so kMostNameBytes must not
            // be below 16.
            out = out.substr(0, cut_point(out, kMostNameBytes - ext.size())) + ext;
        } else {
            out.resize(cut_point(out, kMostNameBytes));
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    if (out.empty()) return "вложение";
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
