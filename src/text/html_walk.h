// A walk over the element tree of a message's HTML body, for the functions
// that read more than its text.
#pragma once

#include <gumbo.h>

#include <string>
#include <string_view>

namespace skorvane {

// What a walk reports, in document order.
class HtmlVisitor {
public:
    virtual ~HtmlVisitor() = default;

    // An element begins. Returning false skips everything inside it, and then
    // leave() is not called for it.
    virtual bool enter(const GumboElement& element) = 0;

    // The element that enter() last let in ends.
    virtual void leave(const GumboElement& element) = 0;

    // Character data, entities decoded: text nodes, runs of white space between
    // elements, and CDATA sections.
    virtual void text(std::string_view text) = 0;

    // Asked before every node: true stops the walk.
    virtual bool done() const { return false; }
};

// Parses `html` (its nesting limited, its memory bounded, see html_parse.h)
// and walks the tree. The walk keeps its own stack, so nesting depth never
// reaches the call stack. False when the parse gave up and nothing was
// walked. Exceptions from the visitor pass through.
bool walk_html(std::string_view html, HtmlVisitor& visitor);

// How an element sits in the text a reader sees.
enum class Flow {
    Inline,  // runs on with the text around it (span, b, a, ...)
    Cell,    // one cell of a table row (td, th)
    Block,   // on lines of its own (p, div, li, tr, br, ...)
};
Flow flow_of(const GumboElement& element) noexcept;

// Whether nothing inside the element is ever shown in the body: the head (and
// a title wherever it stands), scripts, styles and templates.
bool is_never_shown(const GumboElement& element) noexcept;

// The value of the attribute `name` of `element`, "" when it has none.
std::string_view attribute_of(const GumboElement& element, const char* name) noexcept;

// The href of a link element as a browser follows it: entities decoded,
// without the white space and control characters around it and without the
// tabs and line breaks inside it (mailers wrap long attributes); "" when it
// has none.
std::string href_of(const GumboElement& element);

// Whether `text` starts with `prefix` (lower case ASCII) in any case.
bool starts_with_ascii_folded(std::string_view text, std::string_view prefix) noexcept;

}  // namespace skorvane
