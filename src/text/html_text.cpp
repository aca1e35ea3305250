#include "text/html_text.h"

#include <gumbo.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "text/html_document.h"
#include "text/markup_scan.h"
#include "text/text_decode.h"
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

bool is_ascii_space_only(std::string_view text) {
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
    }
    return true;
}

// Appends one run of text as a line of its own, decoded and trimmed.
void append_line(std::string_view raw, TextContext context, std::string& scratch, std::string& out) {
    if (context == TextContext::kData && is_ascii_space_only(raw)) return;
    scratch.clear();
    append_decoded_text(raw, context, scratch);
    const std::string_view text = trim_text_space(scratch);
    if (text.empty()) return;
    if (!out.empty()) out.push_back('\n');
    out.append(text);
}

}  // namespace

std::string extract_text_without_tree(std::string_view html) {
    std::string text;
    std::string scratch;
    MarkupScanner scanner(html);
    MarkupToken token;
    // SVG and MathML elements open around this point: CDATA sections are text
    // in them, and script and style elements there hold markup, not raw text.
    std::size_t foreign = 0;
    GumboTag dropped = GUMBO_TAG_UNKNOWN;  // script or style in SVG being skipped
    std::size_t dropped_depth = 0;
    while (scanner.next(foreign > 0, token)) {
        const bool is_foreign_root = token.tag == GUMBO_TAG_SVG || token.tag == GUMBO_TAG_MATH;
        switch (token.kind) {
            case MarkupToken::Kind::kStartTag:
                if (token.self_closing) break;
                if (dropped_depth > 0) {
                    dropped_depth += token.tag == dropped;
                } else if (foreign > 0 && (token.tag == GUMBO_TAG_SCRIPT || token.tag == GUMBO_TAG_STYLE)) {
                    dropped = token.tag;
                    dropped_depth = 1;
                }
                foreign += is_foreign_root;
                break;
            case MarkupToken::Kind::kEndTag:
                if (dropped_depth > 0 && token.tag == dropped) --dropped_depth;
                if (is_foreign_root && foreign > 0) --foreign;
                break;
            case MarkupToken::Kind::kText:
                if (dropped_depth > 0) break;
                append_line(token.text, foreign > 0 ? TextContext::kForeignData : TextContext::kData, scratch,
                            text);
                break;
            case MarkupToken::Kind::kRawText:
                if (token.tag == GUMBO_TAG_SCRIPT || token.tag == GUMBO_TAG_STYLE || dropped_depth > 0) break;
                append_line(token.text,
                            token.raw == MarkupToken::RawKind::kEscapable ? TextContext::kEscapable
                                                                          : TextContext::kLiteral,
                            scratch, text);
                break;
        }
    }
    return text;
}

std::string extract_text_from_html(std::string_view html) {
    if (html.empty()) return {};
    return extract_text_from_html(HtmlDocument(html));
}

std::string extract_text_from_html(const HtmlDocument& document) {
    try {
        if (document.tree()) {
            std::string text;
            collect_text(document.tree(), text);
            return text;
        }
        return extract_text_without_tree(document.html());
    } catch (...) {
        return {};
    }
}

}  // namespace skorvane
