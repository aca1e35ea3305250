#include "text/html_text.h"

#include <gumbo.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "text/html_parse.h"
#include "text/nesting_guard.h"
#include "text/text_space.h"

namespace skorvane {

namespace {

const GumboVector* children_of(const GumboNode* node) {
    switch (node->type) {
        case GUMBO_NODE_DOCUMENT:
            return &node->v.document.children;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            // script and style are left out together with everything inside them,
            // in HTML as well as in SVG.
            if (node->v.element.tag == GUMBO_TAG_SCRIPT || node->v.element.tag == GUMBO_TAG_STYLE) {
                return nullptr;
            }
            return &node->v.element.children;
        default:
            return nullptr;
    }
}

// Appends every readable text of the tree below `document`, in document order,
// one per line. The walk keeps its own stack: markup can nest elements far
// deeper than the call stack could follow.
//
// Text nodes and CDATA sections (which occur only inside SVG and MathML, where
// they hold character data that is shown like text) are read. Comments are not
// text, and neither are processing instructions, which the parser turns into
// comments. The document type declaration never becomes a node. Runs of pure
// HTML white space are skipped as they would trim to nothing.
void collect_text(const GumboNode* document, std::string& out) {
    std::vector<std::pair<const GumboVector*, unsigned>> stack;
    stack.emplace_back(children_of(document), 0u);
    while (!stack.empty()) {
        auto& [children, next] = stack.back();
        if (next == children->length) {
            stack.pop_back();
            continue;
        }
        const auto* node = static_cast<const GumboNode*>(children->data[next++]);
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
            const std::string_view text = trim_text_space(std::string_view(node->v.text.text));
            if (!text.empty()) {
                if (!out.empty()) out.push_back('\n');
                out.append(text);
            }
            continue;
        }
        if (const GumboVector* inner = children_of(node); inner && inner->length > 0) {
            stack.emplace_back(inner, 0u);
        }
    }
}

}  // namespace

std::string extract_text_from_html(std::string_view html) {
    if (html.empty()) return {};
    try {
        const std::string flattened = limit_nesting(html);
        const std::string_view markup = flattened.empty() ? html : std::string_view(flattened);
        const HtmlParse parse(markup, html_memory_limit(markup.size()));
        if (!parse.document()) return {};
        std::string text;
        collect_text(parse.document(), text);
        return text;
    } catch (...) {
        return {};
    }
}

}  // namespace skorvane
