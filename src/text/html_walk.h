// A walk over the elements of a message's HTML body, for the functions that
// read more than its text.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace skorvane {

class HtmlDocument;

// One attribute of a tag read without a tree: the name in lower case, the
// value with its character references decoded.
struct HtmlAttribute {
    std::string_view name;
    std::string_view value;
};

// An element as a walk shows it: an element of gumbo's tree, or a start tag
// read without one. Valid until the walk leaves the element.
struct HtmlElement {
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    GumboNamespaceEnum tag_namespace = GUMBO_NAMESPACE_HTML;
    // Where its attributes are: in the tree, or read from the tag (the first
    // of repeated names counts, as in the tree).
    const GumboVector* tree_attributes = nullptr;
    std::span<const HtmlAttribute> read_attributes;
};

// What a walk reports, in document order.
class HtmlVisitor {
public:
    virtual ~HtmlVisitor() = default;

    // An element begins. Returning false skips everything inside it, and then
    // leave() is not called for it.
    virtual bool enter(const HtmlElement& element) = 0;

    // The element that enter() last let in ends.
    virtual void leave(const HtmlElement& element) = 0;

    // Character data, entities decoded: text nodes, runs of white space between
    // elements, and CDATA sections.
    virtual void text(std::string_view text) = 0;

    // Asked before every node: true stops the walk.
    virtual bool done() const { return false; }
};

// Parses `html` (its memory bounded, see html_parse.h) and walks the tree. The
// walk keeps its own stack, so nesting depth never reaches the call stack.
// Markup the parser refuses (past the limits of fits_parser_limits, or past
// the memory limit) is walked by walk_html_without_tree instead. False only
// for empty input. Exceptions from the visitor pass through.
bool walk_html(std::string_view html, HtmlVisitor& visitor);

// The same walk over a document parsed before: its tree, or its markup read
// without one when the parser refused it.
bool walk_html(const HtmlDocument& document, HtmlVisitor& visitor);

// At most this many elements are open at once in a walk without a tree: a
// start tag past them closes the innermost one first.
inline constexpr std::size_t kMaxOpenElements = 256;

// Walks the tags and text runs of `html` as they come, without a tree, with a
// simple model of the parser's stack of open elements and list of formatting
// elements: the usual implicit ends (paragraphs, list items, table cells and
// rows, links in links, the head), the rows and row groups a table implies,
// formatting elements opened again where a block closed them (<p><b>x</p>y: y
// is bold), SVG and MathML content, elements the visitor refuses passed over
// up to their end tag, the line break right after <pre>, <listing> or
// <textarea> dropped. Ordinary markup gives what the tree gives, with two
// differences: text the parser moves out in front of a table stays where it
// is written, and a block that the end of a formatting element splits
// (<a><h1>x</a>y) is entered twice. Opening elements again has a budget in
// proportion to the input, so the walk stays linear in its size.
void walk_html_without_tree(std::string_view html, HtmlVisitor& visitor);

// How an element sits in the text a reader sees.
enum class Flow {
    Inline,  // runs on with the text around it (span, b, a, ...)
    Cell,    // one cell of a table row (td, th)
    Block,   // on lines of its own (p, div, li, tr, br, ...)
};
Flow flow_of(const HtmlElement& element) noexcept;

// Whether nothing inside the element is ever shown in the body: the head (and
// a title wherever it stands), scripts, styles and templates.
bool is_never_shown(const HtmlElement& element) noexcept;

// The value of the attribute `name` (lower case) of `element`, "" when it has
// none.
std::string_view attribute_of(const HtmlElement& element, std::string_view name) noexcept;

// The href of a link element as a browser follows it: entities decoded,
// without the white space and control characters around it and without the
// tabs and line breaks inside it (mailers wrap long attributes); "" when it
// has none.
std::string href_of(const HtmlElement& element);

// Whether `text` starts with `prefix` (lower case ASCII) in any case.
bool starts_with_ascii_folded(std::string_view text, std::string_view prefix) noexcept;

}  // namespace skorvane
