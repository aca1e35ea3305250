#include "text/html_text.h"

#include <gumbo.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "text/html_document.h"
#include "text/html_tag_sets.h"
#include "text/html_walk.h"
#include "text/text_space.h"

namespace skorvane {

namespace {

// How an element is laid out, as far as its text is concerned.
enum class Display {
    None,       // not rendered: nothing inside it is text
    Inline,     // runs on with the text around it
    Atomic,     // inline-block and the like: one piece of the line, with its own lines inside
    Block,      // lines of its own
    Paragraph,  // lines of its own with a blank line around them
    Row,        // a table row: a line break between rows
    Cell,       // a table cell: a tab between cells
    TablePart,  // row groups and columns: nothing of their own
};

// How white space inside an element is shown.
enum class Space {
    Collapse,  // normal, nowrap: runs of spaces, tabs and line breaks are one space
    Lines,     // pre-line: runs of spaces and tabs are one space, line breaks stay
    Keep,      // pre, pre-wrap, break-spaces: everything stays
};

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool is_css_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trim_css(std::string_view s) {
    while (!s.empty() && is_css_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_css_space(s.back())) s.remove_suffix(1);
    return s;
}

bool equals_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// The value of the property `name` in an inline style, without "!important":
// the last declaration counts, an important one before any that is not. ""
// when the style does not set it. Only the plain form mail is written in is
// understood: no comments, no escapes.
std::string_view inline_css(std::string_view style, std::string_view name) {
    std::string_view found;
    bool found_important = false;
    while (!style.empty()) {
        const std::size_t semicolon = std::min(style.find(';'), style.size());
        const std::string_view declaration = style.substr(0, semicolon);
        style.remove_prefix(std::min(semicolon + 1, style.size()));
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos || !equals_folded(trim_css(declaration.substr(0, colon)), name)) {
            continue;
        }
        std::string_view value = trim_css(declaration.substr(colon + 1));
        bool important = false;
        if (const std::size_t bang = value.find('!'); bang != std::string_view::npos) {
            important = equals_folded(trim_css(value.substr(bang + 1)), "important");
            value = trim_css(value.substr(0, bang));
        }
        if (important || !found_important) {
            found = value;
            found_important = important;
        }
    }
    return found;
}

bool starts_with_folded(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_folded(text.substr(0, prefix.size()), prefix);
}

// The display an element has under the browser's default style sheet (with
// scripting on, as the browser that the text is compared with runs).
Display default_display(const HtmlElement& element) {
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) {
        // SVG and MathML read as inline text, but for what they never show.
        switch (element.tag) {
            case GUMBO_TAG_SCRIPT:
            case GUMBO_TAG_STYLE:
            case GUMBO_TAG_TITLE:
            case GUMBO_TAG_DESC:
                return Display::None;
            default:
                return Display::Inline;
        }
    }
    if (is_never_shown(element)) return Display::None;
    switch (element.tag) {
        case GUMBO_TAG_AREA:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_BASEFONT:
        case GUMBO_TAG_DATALIST:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_META:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_RP:
        // Replaced elements and form controls: what is written inside them
        // is no text of the page.
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_VIDEO:
        case GUMBO_TAG_AUDIO:
        case GUMBO_TAG_CANVAS:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_FRAME:
            return Display::None;
        case GUMBO_TAG_P:
            // A block with a blank line on either side.
            return Display::Paragraph;
        case GUMBO_TAG_TR:
            return Display::Row;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            return Display::Cell;
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
            return Display::TablePart;
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_METER:
        case GUMBO_TAG_PROGRESS:
            return Display::Atomic;
        default:
            return tag_sets::blocks.contains(element.tag) ? Display::Block : Display::Inline;
    }
}

// The line breaks a block asks for before and after itself.
int breaks_around(Display display) {
    return display == Display::Paragraph ? 2 : 1;
}

// The display an inline style gives; `fallback` for values it does not name.
Display display_of(std::string_view value, Display fallback) {
    if (value.empty()) return fallback;
    if (equals_folded(value, "none")) return Display::None;
    if (equals_folded(value, "inline") || equals_folded(value, "contents")) return Display::Inline;
    if (starts_with_folded(value, "inline-")) return Display::Atomic;
    if (equals_folded(value, "table-row")) return Display::Row;
    if (equals_folded(value, "table-cell")) return Display::Cell;
    if (starts_with_folded(value, "table-") && !equals_folded(value, "table-caption"))
        return Display::TablePart;
    if (equals_folded(value, "block") || equals_folded(value, "flex") || equals_folded(value, "grid") ||
        equals_folded(value, "table") || equals_folded(value, "list-item") ||
        equals_folded(value, "flow-root") || equals_folded(value, "table-caption")) {
        return fallback == Display::Paragraph ? fallback : Display::Block;
    }
    return fallback;
}

Space space_of(std::string_view value, Space inherited) {
    if (value.empty()) return inherited;
    if (equals_folded(value, "pre-line")) return Space::Lines;
    if (starts_with_folded(value, "pre") || equals_folded(value, "break-spaces")) return Space::Keep;
    if (equals_folded(value, "normal") || equals_folded(value, "nowrap")) return Space::Collapse;
    return inherited;
}

bool has_attribute(const HtmlElement& element, std::string_view name) {
    if (element.tree_attributes) {
        for (unsigned i = 0; i < element.tree_attributes->length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.tree_attributes->data[i]);
            if (attribute->name && equals_folded(attribute->name, name)) return true;
        }
        return false;
    }
    return std::any_of(element.read_attributes.begin(), element.read_attributes.end(),
                       [name](const HtmlAttribute& attribute) { return attribute.name == name; });
}

// The text of the rendered text collection steps of innerText: strings and
// required line breaks, joined as those steps join them, with white space
// processed as CSS lays it out.
class InnerText final : public HtmlVisitor {
public:
    bool enter(const HtmlElement& element) override {
        const Frame* parent = frames_.empty() ? nullptr : &frames_.back();
        if (parent && parent->closed_details && !is_html(element, GUMBO_TAG_SUMMARY)) return false;
        if (is_html(element, GUMBO_TAG_INPUT) || has_attribute(element, "hidden")) return false;
        const std::string_view style = attribute_of(element, "style");
        const Display display = display_of(inline_css(style, "display"), default_display(element));
        if (display == Display::None) return false;

        Frame frame;
        frame.display = display;
        frame.space = space_of(inline_css(style, "white-space"), default_space(element, parent));
        frame.closed_details = is_html(element, GUMBO_TAG_DETAILS) && !has_attribute(element, "open");
        switch (display) {
            case Display::Block:
            case Display::Paragraph:
                required_breaks(breaks_around(display));
                break;
            case Display::Row:
                // A line break after every row but the last of its table.
                if (!tables_.empty() && tables_.back()++ > 0) put("\n");
                rows_.push_back(0);
                break;
            case Display::Cell:
                // A tab after every cell but the last of its row.
                if (!rows_.empty() && rows_.back()++ > 0) put("\t");
                new_line_box();
                break;
            case Display::Atomic:
                if (pending_space_) put(" ");
                new_line_box();
                break;
            case Display::Inline:
            case Display::TablePart:
            case Display::None:
                break;
        }
        frame.table = is_html(element, GUMBO_TAG_TABLE);
        if (frame.table) tables_.push_back(0);
        if (is_html(element, GUMBO_TAG_BR)) {
            pending_space_ = false;
            put("\n");
            line_start_ = true;
        }
        frames_.push_back(frame);
        return true;
    }

    void leave(const HtmlElement& element) override {
        (void)element;
        const Frame frame = frames_.back();
        frames_.pop_back();
        if (frame.table) tables_.pop_back();
        switch (frame.display) {
            case Display::Block:
            case Display::Paragraph:
                required_breaks(breaks_around(frame.display));
                break;
            case Display::Row:
                rows_.pop_back();
                break;
            case Display::Cell:
                new_line_box();
                break;
            case Display::Atomic:
                pending_space_ = false;
                line_start_ = false;
                break;
            case Display::Inline:
            case Display::TablePart:
            case Display::None:
                break;
        }
    }

    void text(std::string_view text) override {
        if (!frames_.empty() && frames_.back().closed_details) return;
        switch (frames_.empty() ? Space::Collapse : frames_.back().space) {
            case Space::Collapse:
                collapse(text, false);
                break;
            case Space::Lines:
                collapse(text, true);
                break;
            case Space::Keep:
                keep(text);
                break;
        }
    }

    std::string take() {
        // Lines of nothing but white space at either end say nothing.
        std::size_t begin = 0;
        while (begin < out_.size()) {
            const std::size_t end = std::min(out_.find('\n', begin), out_.size());
            if (!trim_text_space(std::string_view(out_).substr(begin, end - begin)).empty()) break;
            begin = end + 1;
        }
        std::size_t end = out_.size();
        while (end > begin) {
            const std::size_t newline = out_.rfind('\n', end - 1);
            const std::size_t start = newline == std::string::npos || newline < begin ? begin : newline + 1;
            if (!trim_text_space(std::string_view(out_).substr(start, end - start)).empty()) break;
            end = start == begin ? begin : start - 1;
        }
        if (begin >= end) return {};
        out_.resize(end);
        out_.erase(0, begin);
        return std::move(out_);
    }

private:
    struct Frame {
        Display display = Display::Inline;
        Space space = Space::Collapse;
        bool table = false;  // a table: its rows are counted
        bool closed_details = false;
    };

    static bool is_html(const HtmlElement& element, GumboTag tag) {
        return element.tag == tag && element.tag_namespace == GUMBO_NAMESPACE_HTML;
    }

    static Space default_space(const HtmlElement& element, const Frame* parent) {
        if (element.tag_namespace == GUMBO_NAMESPACE_HTML &&
            (element.tag == GUMBO_TAG_PRE || element.tag == GUMBO_TAG_LISTING ||
             element.tag == GUMBO_TAG_XMP || element.tag == GUMBO_TAG_PLAINTEXT)) {
            return Space::Keep;
        }
        return parent ? parent->space : Space::Collapse;
    }

    // A block boundary: lines end here, and at least `count` line breaks
    // separate what comes before from what comes after (none at the ends).
    void required_breaks(int count) {
        new_line_box();
        pending_breaks_ = std::max(pending_breaks_, count);
    }

    // White space at the start and end of a line box is not shown.
    void new_line_box() {
        pending_space_ = false;
        line_start_ = true;
    }

    void put(std::string_view piece) {
        if (pending_breaks_ > 0 && !out_.empty())
            out_.append(static_cast<std::size_t>(pending_breaks_), '\n');
        pending_breaks_ = 0;
        out_.append(piece);
        line_start_ = false;
    }

    // Text whose runs of spaces and tabs (and line breaks, unless `keep_lines`)
    // show as one space, none at the start or end of a line.
    void collapse(std::string_view text, bool keep_lines) {
        std::size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '\n' && keep_lines) {
                pending_space_ = false;
                put("\n");
                line_start_ = true;
                ++i;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                if (!line_start_) pending_space_ = true;
                ++i;
            } else {
                std::size_t end = i + 1;
                while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' &&
                       text[end] != '\r') {
                    ++end;
                }
                if (pending_space_) put(" ");
                pending_space_ = false;
                put(text.substr(i, end - i));
                i = end;
            }
        }
    }

    void keep(std::string_view text) {
        if (text.empty()) return;
        if (pending_space_) put(" ");
        pending_space_ = false;
        put(text);
        line_start_ = text.back() == '\n';
    }

    std::string out_;
    int pending_breaks_ = 0;
    bool pending_space_ = false;       // collapsed white space that shows unless the line ends
    bool line_start_ = true;           // at the start of a line box, where white space is not shown
    std::vector<Frame> frames_;        // the elements entered and not yet left
    std::vector<std::size_t> tables_;  // rows so far of each table open
    std::vector<std::size_t> rows_;    // cells so far of each row open
};

}  // namespace

std::string extract_text_without_tree(std::string_view html) {
    try {
        InnerText collector;
        walk_html_without_tree(html, collector);
        return collector.take();
    } catch (...) {
        return {};
    }
}

std::string extract_text_from_html(std::string_view html) {
    if (html.empty()) return {};
    return extract_text_from_html(HtmlDocument(html));
}

std::string extract_text_from_html(const HtmlDocument& document) {
    try {
        InnerText collector;
        walk_html(document, collector);
        return collector.take();
    } catch (...) {
        return {};
    }
}

}  // namespace skorvane
