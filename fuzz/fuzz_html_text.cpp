// Any bytes at all go in; extraction returns, and what it returns is trimmed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/html_text.h"
#include "text/nesting_guard.h"
#include "text/text_space.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const std::string text = skorvane::extract_text_from_html(html);
    if (skorvane::trim_text_space(text).size() != text.size()) std::abort();

    // A low limit makes the nesting guard rewrite nearly every input, so its
    // rewriting is exercised too; the rewritten markup must parse as well.
    const std::string flattened = skorvane::limit_nesting(html, 3);
    if (!flattened.empty()) skorvane::extract_text_from_html(flattened);
    return 0;
}
