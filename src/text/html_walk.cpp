#include "text/html_walk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text/html_document.h"
#include "text/html_entities.h"
#include "text/html_tag_sets.h"
#include "text/markup_scan.h"
#include "text/text_decode.h"

namespace skorvane {

namespace {

constexpr bool is_tag_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool is_alnum(char c) {
    return (c >= '0' && c <= '9') || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'z');
}

bool equals_ascii_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

bool is_space_only(std::string_view text) {
    return std::all_of(text.begin(), text.end(), is_tag_space);
}

// ---- The tree -----------------------------------------------------------------

HtmlElement view_of(const GumboElement& element) {
    HtmlElement view;
    view.tag = element.tag;
    view.tag_namespace = element.tag_namespace;
    view.tree_attributes = &element.attributes;
    return view;
}

void walk_tree(const GumboNode* document, HtmlVisitor& visitor) {
    // Each entry is an open element (the document at the bottom) and the index
    // of its next child.
    std::vector<std::pair<const GumboNode*, unsigned>> stack;
    stack.emplace_back(document, 0u);
    while (!stack.empty() && !visitor.done()) {
        auto& [parent, next] = stack.back();
        const GumboVector& children =
            parent->type == GUMBO_NODE_DOCUMENT ? parent->v.document.children : parent->v.element.children;
        if (next == children.length) {
            if (parent->type != GUMBO_NODE_DOCUMENT) visitor.leave(view_of(parent->v.element));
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
                if (visitor.enter(view_of(node->v.element))) stack.emplace_back(node, 0u);
                break;
            default:
                break;
        }
    }
}

// ---- Attributes of a tag read without a tree ----------------------------------

struct AttributeSet {
    std::string storage;  // the names and the decoded values, one after another
    std::vector<HtmlAttribute> list;
};

bool is_named_reference(std::string_view name) {
    const NamedReference* end = kNamedReferences + kNamedReferenceCount;
    const NamedReference* found = std::lower_bound(
        kNamedReferences, end, name, [](const NamedReference& r, std::string_view n) { return r.name < n; });
    return found != end && found->name == name;
}

// Whether the '&' in front of `rest` stays as it is in an attribute value
// where in text it would start a reference: a legacy name without its ';'
// that a letter, a digit or '=' follows ("?a=1&copy=2" is no "©").
bool stays_literal_in_attribute(std::string_view rest) {
    std::size_t run = 0;
    while (run < rest.size() && run <= kLongestReferenceName && is_alnum(rest[run])) ++run;
    if (run == 0) return false;
    if (run < rest.size() && rest[run] == ';' && is_named_reference(rest.substr(0, run + 1))) return false;
    for (std::size_t length = std::min(run, kLongestLegacyName); length > 0; --length) {
        if (is_named_reference(rest.substr(0, length))) {
            return length < run || (length < rest.size() && rest[length] == '=');
        }
    }
    return false;
}

// Appends an attribute value decoded as the parser decodes it.
void append_attribute_value(std::string_view raw, std::string& out) {
    std::size_t from = 0;
    for (std::size_t amp = raw.find('&'); amp != std::string_view::npos; amp = raw.find('&', amp + 1)) {
        if (!stays_literal_in_attribute(raw.substr(amp + 1))) continue;
        append_decoded_text(raw.substr(from, amp - from), TextContext::kEscapable, out);
        out.push_back('&');
        from = amp + 1;
    }
    append_decoded_text(raw.substr(from), TextContext::kEscapable, out);
}

// At most this many attributes of one tag are read, the rest passed over: a
// tag with more is no real mail's (the parser is never given one, see
// ParserLimits), and one tag of millions of them would otherwise take hundreds
// of MB here.
constexpr std::size_t kMostReadAttributes = 1024;

// The attributes in `raw`, the text of a start tag between its name and its
// '>' (where a quote always has its partner); nullptr when there are none.
std::shared_ptr<const AttributeSet> read_attributes(std::string_view raw) {
    struct Place {
        std::size_t name, name_size, value, value_size;  // in the storage
    };
    if (raw.find_first_not_of(" \t\n\f\r/") == std::string_view::npos) return nullptr;
    std::vector<Place> places;
    auto set = std::make_shared<AttributeSet>();
    std::string& storage = set->storage;
    std::size_t i = 0;
    const std::size_t n = raw.size();
    while (i < n && places.size() < kMostReadAttributes) {
        if (is_tag_space(raw[i]) || raw[i] == '/') {
            ++i;
            continue;
        }
        // A name; its first character may be '='.
        Place place{storage.size(), 0, 0, 0};
        const std::size_t name_start = i++;
        while (i < n && !is_tag_space(raw[i]) && raw[i] != '/' && raw[i] != '=') ++i;
        for (const char c : raw.substr(name_start, i - name_start)) storage.push_back(ascii_lower(c));
        place.name_size = storage.size() - place.name;
        while (i < n && is_tag_space(raw[i])) ++i;
        place.value = storage.size();
        if (i < n && raw[i] == '=') {
            ++i;
            while (i < n && is_tag_space(raw[i])) ++i;
            std::string_view value;
            if (i < n && (raw[i] == '"' || raw[i] == '\'')) {
                std::size_t close = raw.find(raw[i], i + 1);
                if (close == std::string_view::npos) close = n;
                value = raw.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const std::size_t value_start = i;
                while (i < n && !is_tag_space(raw[i])) ++i;
                value = raw.substr(value_start, i - value_start);
            }
            append_attribute_value(value, storage);
        }
        place.value_size = storage.size() - place.value;
        places.push_back(place);
    }
    if (places.empty()) return nullptr;
    const std::string_view all = storage;
    set->list.reserve(places.size());
    for (const Place& p : places) {
        set->list.push_back({all.substr(p.name, p.name_size), all.substr(p.value, p.value_size)});
    }
    return set;
}

// ---- What the tree builder does with each kind of element ----------------------

enum Trait : std::uint32_t {
    kVoid = 1u << 0,           // never has content
    kSpecial = 1u << 1,        // stops the search of an ordinary end tag
    kScope = 1u << 2,          // bounds the search for an element "in scope"
    kClosesP = 1u << 3,        // its start tag closes an open p
    kHeading = 1u << 4,        // h1 .. h6
    kFormatting = 1u << 5,     // kept in the list of formatting elements, opened again
    kMarker = 1u << 6,         // bounds the list of formatting elements while open
    kBreakout = 1u << 7,       // its start tag leaves SVG or MathML content
    kStopsListItem = 1u << 8,  // special, and an li, dd or dt start tag does not look past it
    kReopens = 1u << 9,        // its start tag opens closed formatting elements again first
    kHeadContent = 1u << 10,   // may stand in the head
    kTablePart = 1u << 11,     // ignored outside a table
};

using TraitTable = std::array<std::uint32_t, GUMBO_TAG_LAST + 1>;

TraitTable make_traits() {
    TraitTable t{};
    const auto mark = [&t](std::uint32_t traits, std::initializer_list<GumboTag> tags) {
        for (const GumboTag tag : tags) t[tag] |= traits;
    };
    const auto mark_set = [&t](std::uint32_t traits, const auto& tags) {
        for (const GumboTag tag : tags) t[tag] |= traits;
    };
    mark_set(kVoid, tag_sets::void_elements);
    mark_set(kSpecial, tag_sets::special_elements);
    // SVG's title bounds a scope as an integration point (see push).
    mark_set(kScope, tag_sets::scope_elements);
    mark_set(kClosesP, tag_sets::closes_p_elements);
    // These close a p too. Not in the shared set: hr opens no block, xmp
    // rebuilds the formatting elements, and the nesting guard leaves the p
    // open under plaintext.
    mark(kClosesP, {GUMBO_TAG_HR, GUMBO_TAG_XMP, GUMBO_TAG_PLAINTEXT});
    mark_set(kHeading, tag_sets::heading_elements);
    mark_set(kFormatting, tag_sets::formatting_elements);
    mark(kMarker, {GUMBO_TAG_APPLET, GUMBO_TAG_OBJECT, GUMBO_TAG_MARQUEE, GUMBO_TAG_TEMPLATE, GUMBO_TAG_TD,
                   GUMBO_TAG_TH, GUMBO_TAG_CAPTION});
    mark_set(kBreakout, tag_sets::breakout_elements);
    for (std::size_t tag = 0; tag <= GUMBO_TAG_LAST; ++tag) {
        if ((t[tag] & kSpecial) && tag != GUMBO_TAG_ADDRESS && tag != GUMBO_TAG_DIV && tag != GUMBO_TAG_P) {
            t[tag] |= kStopsListItem;
        }
        if (!(t[tag] & kSpecial)) t[tag] |= kReopens;
    }
    mark(kReopens, {GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_AREA, GUMBO_TAG_BR,
                    GUMBO_TAG_EMBED, GUMBO_TAG_IMG, GUMBO_TAG_KEYGEN, GUMBO_TAG_WBR, GUMBO_TAG_INPUT,
                    GUMBO_TAG_XMP, GUMBO_TAG_SELECT});
    mark(kHeadContent, {GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_LINK, GUMBO_TAG_META,
                        GUMBO_TAG_TITLE, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_NOFRAMES, GUMBO_TAG_STYLE,
                        GUMBO_TAG_SCRIPT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_HEAD, GUMBO_TAG_HTML});
    mark(kTablePart, {GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD,
                      GUMBO_TAG_TFOOT, GUMBO_TAG_TR, GUMBO_TAG_TD, GUMBO_TAG_TH});
    return t;
}

std::uint32_t traits_of(GumboTag tag) {
    static const TraitTable table = make_traits();
    return table[tag];
}

// SVG and MathML elements whose content is HTML again.
bool is_integration_point(GumboTag tag, GumboNamespaceEnum ns) {
    if (ns == GUMBO_NAMESPACE_SVG) {
        return tag == GUMBO_TAG_FOREIGNOBJECT || tag == GUMBO_TAG_DESC || tag == GUMBO_TAG_TITLE;
    }
    if (ns == GUMBO_NAMESPACE_MATHML) {
        return tag == GUMBO_TAG_MI || tag == GUMBO_TAG_MO || tag == GUMBO_TAG_MN || tag == GUMBO_TAG_MS ||
               tag == GUMBO_TAG_MTEXT || tag == GUMBO_TAG_ANNOTATION_XML;
    }
    return false;
}

// ---- The walk without a tree ---------------------------------------------------

constexpr std::int32_t kNone = -1;
// Entries of the list of formatting elements, markers included.
constexpr std::size_t kMaxFormatting = 64;
// Formatting elements with the same name and attributes that the list keeps
// after its last marker, as the parser does.
constexpr std::size_t kMaxSameFormatting = 3;

// The walk of walk_html_without_tree: the tokens of the markup, each looked at
// once, with a stack of open elements whose entries know the nearest ones
// below them that bound the usual searches, so that every decision takes a
// bounded number of steps.
class TokenWalk {
public:
    TokenWalk(std::string_view html, HtmlVisitor& visitor)
        : html_(html), visitor_(visitor), reopen_budget_(4 * html.size() + 4096) {
        top_.fill(kNone);
        stack_.reserve(kMaxOpenElements);
    }

    void run() {
        MarkupScanner scanner(html_);
        MarkupToken token;
        while (!visitor_.done() && scanner.next(in_foreign_content(), token)) {
            if (skip_.active) {
                skip(token);
                continue;
            }
            // The line break right after <pre>, <listing> or <textarea> is
            // not content.
            const bool drop_newline = std::exchange(drop_newline_, false);
            switch (token.kind) {
                case MarkupToken::Kind::kText:
                    text(drop_newline ? without_leading_newline(token.text) : token.text);
                    break;
                case MarkupToken::Kind::kRawText:
                    if (drop_newline) token.text = without_leading_newline(token.text);
                    raw_text(token);
                    break;
                case MarkupToken::Kind::kStartTag:
                    start_tag(token);
                    break;
                case MarkupToken::Kind::kEndTag:
                    end_tag(token);
                    break;
            }
        }
        if (visitor_.done()) return;  // as the walk over a tree stops: where it is
        pop_to(0);
    }

private:
    // An element the walk is inside.
    struct Open {
        HtmlElement element;
        std::shared_ptr<const AttributeSet> attributes;  // what element.read_attributes shows
        std::string_view name;                           // as written
        std::string_view raw_attributes;                 // as written
        std::uint64_t id = 0;
        std::uint32_t traits = 0;  // of an HTML element; 0 in SVG and MathML
        bool integration = false;
        // The nearest entries at or below this one that stop the usual searches.
        std::int32_t prev_same = kNone;
        std::int32_t scope_below = kNone;
        std::int32_t button_scope_below = kNone;
        std::int32_t list_scope_below = kNone;
        std::int32_t special_below = kNone;
        std::int32_t list_item_stop_below = kNone;
        std::int32_t html_below = kNone;
    };

    // An entry of the list of formatting elements: an element open or closed
    // by the end of a block, or a marker (a table cell, ...).
    struct Formatting {
        bool marker = false;
        Open element;                // what opens it again
        std::int32_t index = kNone;  // where it is open: stack_[index].id == element.id
    };

    // An element the visitor refused, passed over up to its end.
    struct Skip {
        bool active = false;
        GumboTag tag = GUMBO_TAG_UNKNOWN;
        std::string_view name;
        std::size_t depth = 0;
    };

    // ---- the stack of open elements

    std::int32_t top_index() const { return static_cast<std::int32_t>(stack_.size()) - 1; }
    std::int32_t barrier(std::int32_t Open::*below) const {
        return stack_.empty() ? kNone : stack_.back().*below;
    }
    std::int32_t top_of(GumboTag tag) const { return top_[tag]; }

    // Where the topmost open element of a tag is kept: elements of names HTML
    // does not know (SVG's g and path among them) by their names.
    std::int32_t& top_slot(GumboTag tag, std::string_view name) {
        if (tag != GUMBO_TAG_UNKNOWN) return top_[tag];
        return unknown_top_.try_emplace(lowered(name), kNone).first->second;
    }

    const std::string& lowered(std::string_view name) {
        key_.assign(name);
        for (char& c : key_) c = ascii_lower(c);
        return key_;
    }
    std::int32_t top_of_any(std::initializer_list<GumboTag> tags) const {
        std::int32_t best = kNone;
        for (const GumboTag tag : tags) best = std::max(best, top_of(tag));
        return best;
    }
    bool top_is(GumboTag tag) const {
        return !stack_.empty() && stack_.back().element.tag == tag &&
               stack_.back().element.tag_namespace == GUMBO_NAMESPACE_HTML;
    }

    bool in_foreign_content() const {
        if (skip_.active || stack_.empty()) return false;
        const Open& top = stack_.back();
        return top.element.tag_namespace != GUMBO_NAMESPACE_HTML && !top.integration;
    }

    void push(Open&& open) {
        const auto index = static_cast<std::int32_t>(stack_.size());
        const std::uint32_t t = open.traits;
        const bool html = open.element.tag_namespace == GUMBO_NAMESPACE_HTML;
        open.prev_same = top_slot(open.element.tag, open.name);
        open.scope_below = (t & kScope) || open.integration ? index : barrier(&Open::scope_below);
        open.button_scope_below =
            (t & kScope) || open.integration || (html && open.element.tag == GUMBO_TAG_BUTTON)
                ? index
                : barrier(&Open::button_scope_below);
        open.list_scope_below =
            (t & kScope) || open.integration ||
                    (html && (open.element.tag == GUMBO_TAG_OL || open.element.tag == GUMBO_TAG_UL))
                ? index
                : barrier(&Open::list_scope_below);
        open.special_below = (t & kSpecial) || open.integration ? index : barrier(&Open::special_below);
        open.list_item_stop_below = t & kStopsListItem ? index : barrier(&Open::list_item_stop_below);
        open.html_below = html ? index : barrier(&Open::html_below);
        top_slot(open.element.tag, open.name) = index;
        stack_.push_back(std::move(open));
    }

    // Leaves the innermost open element.
    void pop() {
        Open& open = stack_.back();
        if (open.element.tag == GUMBO_TAG_UNKNOWN && open.prev_same == kNone) {
            unknown_top_.erase(lowered(open.name));
        } else {
            top_slot(open.element.tag, open.name) = open.prev_same;
        }
        if (open.traits & kMarker) clear_to_last_marker();
        if (top_index() == head_) head_ = kNone;
        visitor_.leave(open.element);
        stack_.pop_back();
    }

    // Leaves the element at `index` and every element inside it.
    void pop_to(std::int32_t index) {
        while (!stack_.empty() && top_index() >= index) pop();
    }

    // Starts an element, of `open` (its content passed over when the visitor
    // refuses it); a void one is left again at once. False when it was refused.
    bool insert(Open&& open, bool is_void) {
        if (!is_void) make_room();
        open.id = ++last_id_;
        if (!visitor_.enter(open.element)) {
            if (!is_void) skip_ = {true, open.element.tag, open.name, 1};
            return false;
        }
        if (is_void) {
            visitor_.leave(open.element);
            return true;
        }
        push(std::move(open));
        return true;
    }

    // At most kMaxOpenElements are open: the innermost one makes room.
    void make_room() {
        if (stack_.size() >= kMaxOpenElements) pop();
    }

    Open element_of(const MarkupToken& token, GumboNamespaceEnum ns) const {
        Open open;
        open.element.tag =
            token.tag == GUMBO_TAG_IMAGE && ns == GUMBO_NAMESPACE_HTML ? GUMBO_TAG_IMG : token.tag;
        open.element.tag_namespace = ns;
        open.name = token.text;
        open.raw_attributes = token.attributes;
        open.attributes = read_attributes(token.attributes);
        if (open.attributes) open.element.read_attributes = open.attributes->list;
        open.traits = ns == GUMBO_NAMESPACE_HTML ? traits_of(open.element.tag) : 0;
        open.integration = is_integration_point(open.element.tag, ns);
        return open;
    }

    // The topmost element named as the end tag `token` is, if it is above
    // `floor`; kNone otherwise.
    std::int32_t find_named(const MarkupToken& token, std::int32_t floor) {
        std::int32_t found = top_of(token.tag);
        if (token.tag == GUMBO_TAG_UNKNOWN) {
            const auto it = unknown_top_.find(lowered(token.text));
            found = it == unknown_top_.end() ? kNone : it->second;
        }
        return found > floor ? found : kNone;
    }

    // ---- the list of formatting elements

    bool is_open(const Formatting& entry) const {
        return entry.index != kNone && entry.index < static_cast<std::int32_t>(stack_.size()) &&
               stack_[entry.index].id == entry.element.id;
    }

    void clear_to_last_marker() {
        while (!formatting_.empty()) {
            const bool marker = formatting_.back().marker;
            formatting_.pop_back();
            if (marker) break;
        }
    }

    void add_formatting(bool marker) {
        if (formatting_.size() >= kMaxFormatting) {
            auto oldest = std::find_if(formatting_.begin(), formatting_.end(),
                                       [](const Formatting& entry) { return !entry.marker; });
            formatting_.erase(oldest == formatting_.end() ? formatting_.begin() : oldest);
        }
        Formatting entry;
        entry.marker = marker;
        if (!marker) {
            const Open& open = stack_.back();
            entry.element = open;
            entry.index = top_index();
            // Only the newest few with the same name and attributes are kept.
            std::size_t same = 0;
            std::size_t earliest = formatting_.size();
            for (std::size_t i = formatting_.size(); i-- > 0 && !formatting_[i].marker;) {
                const Open& other = formatting_[i].element;
                if (other.element.tag == open.element.tag && other.raw_attributes == open.raw_attributes &&
                    (open.element.tag != GUMBO_TAG_UNKNOWN || equals_ascii_folded(other.name, open.name))) {
                    ++same;
                    earliest = i;
                }
            }
            if (same >= kMaxSameFormatting)
                formatting_.erase(formatting_.begin() + static_cast<long>(earliest));
        }
        formatting_.push_back(std::move(entry));
    }

    // The entry of the latest formatting element `tag` after the last marker;
    // formatting_.size() when there is none.
    std::size_t formatting_entry(GumboTag tag) const {
        for (std::size_t i = formatting_.size(); i-- > 0 && !formatting_[i].marker;) {
            if (formatting_[i].element.element.tag == tag) return i;
        }
        return formatting_.size();
    }

    // Opens the formatting elements again that a block closed, so that they go
    // on around what follows, as long as the budget for that lasts.
    void reopen_formatting() {
        std::size_t first = formatting_.size();
        while (first > 0 && !formatting_[first - 1].marker && !is_open(formatting_[first - 1])) --first;
        for (std::size_t i = first; i < formatting_.size(); ++i) {
            const std::size_t cost = 16 + formatting_[i].element.raw_attributes.size();
            if (cost > reopen_budget_) {
                reopen_budget_ = 0;
                return;
            }
            reopen_budget_ -= cost;
            make_room();  // which may end a table cell, and the entries after its marker with it
            if (i >= formatting_.size()) return;
            Open copy = formatting_[i].element;
            if (!insert(std::move(copy), false)) return;
            formatting_[i].element.id = stack_.back().id;
            formatting_[i].index = top_index();
        }
    }

    // What the parser does with a formatting element's end, or an <a> inside
    // an <a>: the element ends with everything inside it, and leaves the list.
    // What is closed so gets opened again: formatting elements before the next
    // text, and at once the block inside it and what is open in that block
    // (<a><h1>x</a>y: y stays in the heading), as far as the budget for
    // opening elements again lasts.
    void close_formatting(std::size_t entry) {
        const Formatting found = std::move(formatting_[entry]);
        formatting_.erase(formatting_.begin() + static_cast<long>(entry));
        if (!is_open(found) || found.index < barrier(&Open::scope_below)) return;
        std::int32_t block = found.index + 1;
        while (block <= top_index() && !(stack_[block].traits & kSpecial)) ++block;
        std::vector<Open> moved(stack_.begin() + block, stack_.end());
        pop_to(found.index);
        for (Open& open : moved) {
            const std::size_t cost = 16 + open.raw_attributes.size();
            if (cost > reopen_budget_) {
                reopen_budget_ = 0;
                return;
            }
            reopen_budget_ -= cost;
            const std::uint64_t old_id = open.id;
            if (!insert(std::move(open), false)) return;
            // A formatting element among them is the same entry of the list.
            for (Formatting& other : formatting_) {
                if (!other.marker && other.element.id == old_id) {
                    other.element.id = stack_.back().id;
                    other.index = top_index();
                }
            }
        }
    }

    // ---- the head

    bool in_head() const { return head_ != kNone || (skip_.active && skip_.tag == GUMBO_TAG_HEAD); }

    void close_head() {
        if (head_ != kNone) pop_to(head_);
        if (skip_.active && skip_.tag == GUMBO_TAG_HEAD) skip_ = {};
        head_ = kNone;
    }

    // ---- tokens

    void skip(const MarkupToken& token) {
        const bool head = skip_.tag == GUMBO_TAG_HEAD;
        switch (token.kind) {
            case MarkupToken::Kind::kText:
                if (head && !is_space_only(token.text)) {
                    close_head();
                    text(token.text);
                }
                return;
            case MarkupToken::Kind::kRawText:
                return;
            case MarkupToken::Kind::kStartTag:
                if (head && !(traits_of(token.tag) & kHeadContent)) {
                    close_head();
                    start_tag(token);
                } else if (!head && same_as_skipped(token) && !(traits_of(token.tag) & kVoid)) {
                    ++skip_.depth;
                }
                return;
            case MarkupToken::Kind::kEndTag:
                if (same_as_skipped(token)) {
                    if (--skip_.depth == 0) skip_ = {};
                } else if (head && (token.tag == GUMBO_TAG_BODY || token.tag == GUMBO_TAG_HTML ||
                                    token.tag == GUMBO_TAG_BR)) {
                    close_head();
                    end_tag(token);
                }
                return;
        }
    }

    bool same_as_skipped(const MarkupToken& token) const {
        return token.tag == skip_.tag &&
               (token.tag != GUMBO_TAG_UNKNOWN || equals_ascii_folded(token.text, skip_.name));
    }

    void deliver(std::string_view raw, TextContext context) {
        scratch_.clear();
        append_decoded_text(raw, context, scratch_);
        if (!scratch_.empty()) visitor_.text(scratch_);
    }

    void text(std::string_view raw) {
        const bool foreign = in_foreign_content();
        if (!is_space_only(raw)) {
            if (in_head()) close_head();
            in_body_ = true;
        }
        if (in_body_ && !foreign) reopen_formatting();
        if (skip_.active) return;  // a reopened element was refused
        deliver(raw, foreign ? TextContext::kForeignData : TextContext::kData);
    }

    static std::string_view without_leading_newline(std::string_view text) {
        if (text.starts_with("\r\n")) return text.substr(2);
        if (text.starts_with('\n') || text.starts_with('\r')) return text.substr(1);
        return text;
    }

    void raw_text(const MarkupToken& token) {
        deliver(token.text, token.raw == MarkupToken::RawKind::kEscapable ? TextContext::kEscapable
                                                                          : TextContext::kLiteral);
    }

    void start_tag(const MarkupToken& token) {
        if (in_foreign_content()) {
            if (!(traits_of(token.tag) & kBreakout)) {
                const GumboNamespaceEnum ns = token.tag == GUMBO_TAG_SVG ? GUMBO_NAMESPACE_SVG
                                              : token.tag == GUMBO_TAG_MATH
                                                  ? GUMBO_NAMESPACE_MATHML
                                                  : stack_.back().element.tag_namespace;
                insert(element_of(token, ns), token.self_closing);
                return;
            }
            while (in_foreign_content()) pop();
        }
        const GumboTag tag = token.tag;
        const std::uint32_t t = traits_of(tag);
        switch (tag) {
            case GUMBO_TAG_HTML:
                // Later ones add to the first one's attributes.
                if (!html_seen_ && stack_.empty() && !in_body_)
                    insert(element_of(token, GUMBO_NAMESPACE_HTML), false);
                html_seen_ = true;
                return;
            case GUMBO_TAG_HEAD:
                if (!head_seen_ && !in_body_ && !in_head()) {
                    head_seen_ = true;
                    if (insert(element_of(token, GUMBO_NAMESPACE_HTML), false)) head_ = top_index();
                }
                return;
            case GUMBO_TAG_BODY:
                if (in_head()) close_head();
                if (!in_body_) insert(element_of(token, GUMBO_NAMESPACE_HTML), false);
                in_body_ = true;
                return;
            default:
                break;
        }
        if (!(t & kHeadContent)) {
            if (in_head()) close_head();
            in_body_ = true;
        }
        if ((t & kTablePart) && top_of(GUMBO_TAG_TABLE) == kNone) return;  // no table to be part of

        // The implicit ends that keep ordinary markup shallow.
        if (t & kClosesP) close_p();
        if ((t & kHeading) && !stack_.empty() && (stack_.back().traits & kHeading)) pop();
        switch (tag) {
            case GUMBO_TAG_LI:
                close_if_found(top_of(GUMBO_TAG_LI), barrier(&Open::list_item_stop_below));
                break;
            case GUMBO_TAG_DD:
            case GUMBO_TAG_DT:
                close_if_found(top_of_any({GUMBO_TAG_DD, GUMBO_TAG_DT}),
                               barrier(&Open::list_item_stop_below));
                break;
            case GUMBO_TAG_A:
            case GUMBO_TAG_NOBR:
                if (const std::size_t entry = formatting_entry(tag); entry < formatting_.size()) {
                    close_formatting(entry);
                }
                break;
            case GUMBO_TAG_BUTTON:
                close_if_found(top_of(GUMBO_TAG_BUTTON), barrier(&Open::scope_below));
                break;
            case GUMBO_TAG_OPTION:
            case GUMBO_TAG_OPTGROUP:
                if (top_is(GUMBO_TAG_OPTION)) pop();
                break;
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                close_table_part({GUMBO_TAG_TD, GUMBO_TAG_TH},
                                 {GUMBO_TAG_TR, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT});
                if (top_is(GUMBO_TAG_TABLE)) insert_implied(GUMBO_TAG_TBODY);
                if (top_is(GUMBO_TAG_TBODY) || top_is(GUMBO_TAG_THEAD) || top_is(GUMBO_TAG_TFOOT)) {
                    insert_implied(GUMBO_TAG_TR);
                }
                break;
            case GUMBO_TAG_TR:
                close_table_part({GUMBO_TAG_TR, GUMBO_TAG_TD, GUMBO_TAG_TH},
                                 {GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT});
                if (top_is(GUMBO_TAG_TABLE)) insert_implied(GUMBO_TAG_TBODY);
                break;
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_COLGROUP:
                close_table_part({GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_TR,
                                  GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP},
                                 {});
                break;
            case GUMBO_TAG_TABLE:
                // A table in a table, not in one of its cells, ends the first one.
                if (const std::int32_t table = top_of(GUMBO_TAG_TABLE);
                    table != kNone && top_of_any({GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION}) < table) {
                    pop_to(table);
                }
                break;
            default:
                break;
        }
        if (t & kReopens) reopen_formatting();
        if (skip_.active) return;  // a reopened element was refused

        const GumboNamespaceEnum ns = tag == GUMBO_TAG_SVG    ? GUMBO_NAMESPACE_SVG
                                      : tag == GUMBO_TAG_MATH ? GUMBO_NAMESPACE_MATHML
                                                              : GUMBO_NAMESPACE_HTML;
        const bool is_void = ns == GUMBO_NAMESPACE_HTML ? (t & kVoid) != 0 : token.self_closing;
        if (!insert(element_of(token, ns), is_void) || is_void) return;
        drop_newline_ = ns == GUMBO_NAMESPACE_HTML &&
                        (tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_LISTING || tag == GUMBO_TAG_TEXTAREA);
        if (t & kFormatting) add_formatting(false);
        if (t & kMarker) add_formatting(true);
    }

    // Opens an element that the markup leaves out, as the parser does (a
    // table's rows are in a tbody, its cells in a row).
    void insert_implied(GumboTag tag) {
        MarkupToken implied;
        implied.kind = MarkupToken::Kind::kStartTag;
        implied.tag = tag;
        implied.text = gumbo_normalized_tagname(tag);
        insert(element_of(implied, GUMBO_NAMESPACE_HTML), false);
    }

    void close_if_found(std::int32_t found, std::int32_t floor) {
        if (found != kNone && found >= floor) pop_to(found);
    }

    void close_p() { close_if_found(top_of(GUMBO_TAG_P), barrier(&Open::button_scope_below)); }

    // Ends the outermost of the open `parts` of the innermost table (there is
    // one of each kind at most, unless markup past the walk's depth broke the
    // tables apart), then what stands in the table outside its cells, up to
    // one of `context` or the table itself: the parser moves such elements out
    // in front of the table (<table><b><td>x: x is not bold).
    void close_table_part(std::initializer_list<GumboTag> parts, std::initializer_list<GumboTag> context) {
        const std::int32_t table = top_of(GUMBO_TAG_TABLE);
        std::int32_t lowest = kNone;
        for (const GumboTag part : parts) {
            const std::int32_t found = top_of(part);
            if (found > table && (lowest == kNone || found < lowest)) lowest = found;
        }
        if (lowest != kNone) pop_to(lowest);
        while (top_index() > table) {
            const HtmlElement& top = stack_.back().element;
            if (top.tag_namespace == GUMBO_NAMESPACE_HTML &&
                std::find(context.begin(), context.end(), top.tag) != context.end()) {
                break;
            }
            pop();
        }
    }

    void end_tag(const MarkupToken& token) {
        if (in_foreign_content()) {
            // An SVG or MathML element ends by its name, as far as HTML around it.
            if (const std::int32_t found = find_named(token, barrier(&Open::html_below)); found != kNone) {
                pop_to(found);
                return;
            }
        }
        const GumboTag tag = token.tag;
        const std::uint32_t t = traits_of(tag);
        switch (tag) {
            case GUMBO_TAG_HEAD:
                close_head();
                return;
            case GUMBO_TAG_HTML:
            case GUMBO_TAG_BODY:
                // What follows still goes into the body.
                if (in_head()) close_head();
                return;
            case GUMBO_TAG_BR: {
                // Read as a <br>.
                MarkupToken br;
                br.kind = MarkupToken::Kind::kStartTag;
                br.tag = GUMBO_TAG_BR;
                br.text = token.text;
                start_tag(br);
                return;
            }
            case GUMBO_TAG_P:
                if (const std::int32_t p = top_of(GUMBO_TAG_P);
                    p != kNone && p >= barrier(&Open::button_scope_below)) {
                    pop_to(p);
                } else {
                    // An empty paragraph, as the parser makes of it.
                    MarkupToken empty;
                    empty.kind = MarkupToken::Kind::kStartTag;
                    empty.tag = GUMBO_TAG_P;
                    empty.text = token.text;
                    insert(element_of(empty, GUMBO_NAMESPACE_HTML), true);
                }
                return;
            case GUMBO_TAG_LI:
                close_if_found(top_of(GUMBO_TAG_LI), barrier(&Open::list_scope_below));
                return;
            case GUMBO_TAG_TABLE:
                if (const std::int32_t table = top_of(GUMBO_TAG_TABLE); table != kNone) pop_to(table);
                return;
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_TR:
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
            case GUMBO_TAG_CAPTION:
                // Within the innermost table.
                close_if_found(top_of(tag), std::max<std::int32_t>(top_of(GUMBO_TAG_TABLE), 0));
                return;
            default:
                break;
        }
        if (t & kHeading) {
            close_if_found(top_of_any({GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5,
                                       GUMBO_TAG_H6}),
                           barrier(&Open::scope_below));
        } else if (t & kFormatting) {
            // Without an entry in the list (after the last marker) it ends only
            // the element it would end first, as in gumbo.
            if (const std::size_t entry = formatting_entry(tag); entry < formatting_.size()) {
                close_formatting(entry);
            } else if (top_is(tag)) {
                pop();
            }
        } else if (t & kSpecial) {
            close_if_found(top_of(tag), barrier(&Open::scope_below));
        } else {
            // Any other element ends unless a special one is open inside it.
            close_if_found(find_named(token, barrier(&Open::special_below)), 0);
        }
    }

    std::string_view html_;
    HtmlVisitor& visitor_;
    std::vector<Open> stack_;
    std::array<std::int32_t, GUMBO_TAG_LAST + 1> top_{};         // the topmost open element of each tag
    std::unordered_map<std::string, std::int32_t> unknown_top_;  // and of each unknown name
    std::string key_;
    std::vector<Formatting> formatting_;
    Skip skip_;
    std::int32_t head_ = kNone;  // where the head is open
    bool html_seen_ = false;
    bool head_seen_ = false;
    bool in_body_ = false;       // the body has begun: no head any more
    bool drop_newline_ = false;  // a leading line break of the next token is dropped
    std::uint64_t last_id_ = 0;
    std::size_t reopen_budget_;
    std::string scratch_;
};

}  // namespace

bool walk_html(std::string_view html, HtmlVisitor& visitor) {
    return walk_html(HtmlDocument(html), visitor);
}

bool walk_html(const HtmlDocument& document, HtmlVisitor& visitor) {
    if (document.html().empty()) return false;
    if (document.tree()) {
        walk_tree(document.tree(), visitor);
    } else {
        walk_html_without_tree(document.html(), visitor);
    }
    return true;
}

void walk_html_without_tree(std::string_view html, HtmlVisitor& visitor) {
    TokenWalk(html, visitor).run();
}

Flow flow_of(const HtmlElement& element) noexcept {
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return Flow::Inline;
    switch (element.tag) {
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            return Flow::Cell;
        // A line break, and the rows of a table and their groups, are lines of
        // their own here: the readers of this flow keep no table of their own.
        case GUMBO_TAG_BR:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
            return Flow::Block;
        // Blocks to a browser, but inline in this flow: the text read from mail
        // has always run them on with what is around them.
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_OPTGROUP:
        case GUMBO_TAG_PLAINTEXT:
        case GUMBO_TAG_XMP:
            return Flow::Inline;
        default:
            return tag_sets::blocks.contains(element.tag) ? Flow::Block : Flow::Inline;
    }
}

bool is_never_shown(const HtmlElement& element) noexcept {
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

std::string_view attribute_of(const HtmlElement& element, std::string_view name) noexcept {
    if (element.tree_attributes) {
        for (unsigned i = 0; i < element.tree_attributes->length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.tree_attributes->data[i]);
            if (attribute->name && equals_ascii_folded(attribute->name, name)) {
                return attribute->value ? std::string_view(attribute->value) : std::string_view();
            }
        }
        return {};
    }
    for (const HtmlAttribute& attribute : element.read_attributes) {
        if (attribute.name == name) return attribute.value;
    }
    return {};
}

std::string href_of(const HtmlElement& element) {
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
