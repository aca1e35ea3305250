#include "text/html_walk.h"

#include <string>
#include <utility>
#include <vector>

#include "text/html_parse.h"

namespace skorvane {

bool walk_html(std::string_view html, HtmlVisitor& visitor) {
    if (html.empty()) return false;
    // Markup past the parser's limits gives no tree, and so no walk.
    const HtmlParse parse(html, html_memory_limit(html.size()));
    if (!parse.document()) return false;

    // Each entry is an open element (nullptr for the document) and the index
    // of its next child.
    std::vector<std::pair<const GumboNode*, unsigned>> stack;
    stack.emplace_back(parse.document(), 0u);
    while (!stack.empty() && !visitor.done()) {
        auto& [parent, next] = stack.back();
        const GumboVector& children =
            parent->type == GUMBO_NODE_DOCUMENT ? parent->v.document.children : parent->v.element.children;
        if (next == children.length) {
            if (parent->type != GUMBO_NODE_DOCUMENT) visitor.leave(parent->v.element);
            stack.pop_back();
            continue;
        }
        const auto* node = static_cast<const GumboNode*>(children.data[next++]);
        switch (node->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                visitor.text(node->v.text.text);
                break;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                if (visitor.enter(node->v.element)) stack.emplace_back(node, 0u);
                break;
            default:
                break;
        }
    }
    return true;
}

Flow flow_of(const GumboElement& element) noexcept {
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return Flow::Inline;
    switch (element.tag) {
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            return Flow::Cell;
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DETAILS:
        case GUMBO_TAG_DIR:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_FIELDSET:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_HGROUP:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_LEGEND:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_MAIN:
        case GUMBO_TAG_MENU:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_P:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_SUMMARY:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_UL:
            return Flow::Block;
        default:
            return Flow::Inline;
    }
}

bool is_never_shown(const GumboElement& element) noexcept {
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
    switch (element.tag) {
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_TEMPLATE:
            return true;
        default:
            return false;
    }
}

std::string_view attribute_of(const GumboElement& element, const char* name) noexcept {
    const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
    return attribute && attribute->value ? std::string_view(attribute->value) : std::string_view();
}

std::string href_of(const GumboElement& element) {
    std::string_view href = attribute_of(element, "href");
    while (!href.empty() && static_cast<unsigned char>(href.front()) <= 0x20) href.remove_prefix(1);
    while (!href.empty() && static_cast<unsigned char>(href.back()) <= 0x20) href.remove_suffix(1);
    std::string out;
    out.reserve(href.size());
    for (const char c : href) {
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    }
    return out;
}

bool starts_with_ascii_folded(std::string_view text, std::string_view prefix) noexcept {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace skorvane
