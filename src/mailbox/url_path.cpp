#include "mailbox/url_path.h"

namespace skorvane {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

void append_encoded(std::string& out, unsigned char c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 0x0F];
}

}  // namespace

std::string path_segment(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    const bool dot_segment = text == "." || text == "..";
    for (unsigned char c : text) {
        if (unreserved(c) && !dot_segment) {
            out += static_cast<char>(c);
        } else {
            append_encoded(out, c);
        }
    }
    return out;
}

}  // namespace skorvane
