// Trimming of surrounding white space in UTF-8 text.
#pragma once

#include <string_view>

namespace skorvane {

// True for the code points that count as white space around a piece of text:
// general category Zs, or bidirectional class WS, B or S. The zero-width space
// U+200B is none of these.
bool is_text_space(char32_t cp) noexcept;

// `text` without its leading and trailing white space. Bytes that do not form
// a valid UTF-8 sequence are never white space, so they are kept.
std::string_view trim_text_space(std::string_view text) noexcept;

}  // namespace skorvane
