// A linear reading of HTML markup into text runs and tags, the way the HTML
// tokenizer splits it, without building a tree.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string_view>

namespace skorvane {

struct MarkupToken {
    enum class Kind {
        kText,      // characters in ordinary content, character references not yet decoded
        kRawText,   // the content of an element whose content holds no markup (see RawKind)
        kStartTag,  //
        kEndTag,    //
    };
    // How the characters of a kRawText token are to be read.
    enum class RawKind {
        kEscapable,  // title, textarea: character references count, NUL is U+FFFD
        kLiteral,    // script, style, xmp, iframe, noembed, noframes, plaintext, CDATA sections
    };

    Kind kind = Kind::kText;
    RawKind raw = RawKind::kLiteral;
    // Text tokens: the characters. Tags: the name as written.
    std::string_view text;
    // The element of a tag (GUMBO_TAG_UNKNOWN for names HTML does not know),
    // or of the element a kRawText token is the content of.
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    // Start tags: everything between the name and the closing '>'.
    std::string_view attributes;
    std::size_t attribute_count = 0;  // tags: attribute names, repeated ones included
    bool self_closing = false;
};

// Reads `html` token by token. Comments, processing instructions, document type
// declarations and CDATA sections outside SVG and MathML are passed over; they
// end a text run, like any markup. A tag cut off by the end of the input is
// dropped with the rest of it. Each byte is looked at a bounded number of times.
class MarkupScanner {
public:
    explicit MarkupScanner(std::string_view html) noexcept : html_(html) {}

    // The next token; false at the end of the input. `foreign` says whether the
    // markup at this point is inside SVG or MathML content, where CDATA sections
    // are text and no element's content is raw text.
    bool next(bool foreign, MarkupToken& token);

private:
    std::size_t markup_end(std::size_t pos, bool foreign, MarkupToken& token, bool& produced);
    std::size_t read_tag(std::size_t name_start, MarkupToken& token) const;
    std::size_t comment_end(std::size_t pos) const;
    std::size_t skip_past(std::size_t pos, std::string_view terminator) const;
    std::size_t raw_text_end(std::size_t pos, std::string_view name) const;

    std::string_view html_;
    std::size_t pos_ = 0;
    // Set after a start tag whose content is raw text: what that content is.
    bool raw_pending_ = false;
    GumboTag raw_tag_ = GUMBO_TAG_UNKNOWN;
    std::string_view raw_name_;
};

}  // namespace skorvane
