// The characters of a run of HTML text, as the parser reads them.
#pragma once

#include <string>
#include <string_view>

namespace skorvane {

// Where a run of text stands, which decides how it is read.
enum class TextContext {
    kData,         // ordinary content: character references count, NUL is dropped
    kForeignData,  // content of SVG or MathML: the same, but NUL is U+FFFD
    kEscapable,    // title and textarea: character references count, NUL is U+FFFD
    kLiteral,      // script, style, xmp, plaintext, CDATA...: no references, NUL is U+FFFD
};

// Appends the characters of `raw` to `out` in UTF-8, read the way gumbo reads
// its input: bytes that do not form UTF-8, and control characters other than
// white space, become U+FFFD; CR and CR LF become LF; character references are
// decoded where `context` has them. `raw` is a whole run: what follows it is
// markup (or the end of the input), never more text.
void append_decoded_text(std::string_view raw, TextContext context, std::string& out);

}  // namespace skorvane
