// Any bytes at all go in; both ways of reading return, and what they return
// has no blank line at either end. Text without markup reads the same both ways. A document parsed once
// gives the same text, and its code and links are read from it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/html_document.h"
#include "text/html_text.h"
#include "text/message_links.h"
#include "text/nesting_guard.h"
#include "text/text_space.h"
#include "text/verification.h"

namespace {

// Whether `text` has a numeric character reference whose value, taken modulo
// 2^32 as gumbo takes it, is 2^31 or more: gumbo then writes a stray byte (or
// cuts the text at a NUL) where the reading without a tree writes U+FFFD.
bool has_wrapping_numeric_reference(std::string_view text) {
    for (std::size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
        std::size_t i = at + 2;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        std::uint32_t value = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') digit = (c | 0x20) - 'a' + 10;
            if (digit < 0) break;
            value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
        }
        if (value >= 0x80000000u) return true;
    }
    return false;
}

// Whether the first or the last line of `text` is nothing but white space.
bool has_blank_end_line(std::string_view text) {
    if (text.empty()) return false;
    const std::size_t first_end = std::min(text.find('\n'), text.size());
    const std::size_t last_start = text.rfind('\n') == std::string_view::npos ? 0 : text.rfind('\n') + 1;
    return skorvane::trim_text_space(text.substr(0, first_end)).empty() ||
           skorvane::trim_text_space(text.substr(last_start)).empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const std::string text = skorvane::extract_text_from_html(html);
    if (has_blank_end_line(text)) std::abort();

    const skorvane::HtmlDocument document(html);
    if (skorvane::extract_text_from_html(document) != text) std::abort();
    skorvane::find_verification("", "", document);
    skorvane::links_in_html(document);

    const std::string linear = skorvane::extract_text_without_tree(html);
    if (has_blank_end_line(linear)) std::abort();
    if (html.find('<') == std::string_view::npos && !has_wrapping_numeric_reference(html) && linear != text) {
        std::abort();
    }

    // Low limits make the model give up late or early on nearly every input, so
    // its every path is exercised.
    skorvane::ParserLimits low;
    low.depth = 3;
    low.formatting = 2;
    low.reopened_per_kib = 1;
    low.attributes_per_tag = 2;
    low.merged_attributes = 2;
    skorvane::fits_parser_limits(html, low);
    return 0;
}
