#include "text/nesting_guard.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/html_tag_sets.h"
#include "text/markup_scan.h"

namespace skorvane {

namespace {

// What the tree builder does with an element of a known tag, as far as the
// depth of its stack of open elements is concerned.
enum TagTraits : std::uint16_t {
    kVoid = 1 << 0,          // never has content, never stays open
    kNoPush = 1 << 1,        // html, head, body: the stack's base, opened once
    kRawText = 1 << 2,       // content is text up to the matching end tag
    kSpecial = 1 << 3,       // stops the search of an ordinary end tag
    kScope = 1 << 4,         // bounds the search for an element "in scope"
    kClosesP = 1 << 5,       // starting one closes an open p
    kHeading = 1 << 6,       // h1 .. h6
    kBreakout = 1 << 7,      // leaves SVG or MathML content
    kIntegration = 1 << 8,   // SVG or MathML element whose content is HTML again
    kListKeep = 1 << 9,      // special, but an li or dd / dt start looks past it
    kFormatting = 1 << 10,   // kept in the list of active formatting elements
    kMarker = 1 << 11,       // puts a marker into that list while it is open
    kTableMarker = 1 << 12,  // the same, when a table is open
    kKeepsList = 1 << 13,    // a start tag that does not reconstruct that list
};

using TraitTable = std::array<std::uint16_t, GUMBO_TAG_LAST + 1>;

TraitTable make_traits() {
    TraitTable t{};
    const auto mark = [&t](std::uint16_t traits, std::initializer_list<GumboTag> tags) {
        for (GumboTag tag : tags) t[tag] |= traits;
    };
    const auto mark_set = [&t](std::uint16_t traits, const auto& tags) {
        for (const GumboTag tag : tags) t[tag] |= traits;
    };
    mark_set(kVoid, tag_sets::void_elements);
    mark(kNoPush, {GUMBO_TAG_HTML, GUMBO_TAG_HEAD, GUMBO_TAG_BODY});
    mark(kRawText, {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED,
                    GUMBO_TAG_NOFRAMES, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE});
    mark_set(kSpecial, tag_sets::special_elements);
    mark_set(kScope, tag_sets::scope_elements);
    // One barrier serves every search for an element in scope here, button
    // scope's too; and SVG's title, which a table over tags cannot tell from
    // HTML's (raw text, never on the stack).
    mark(kScope, {GUMBO_TAG_TITLE, GUMBO_TAG_BUTTON});
    // hr, xmp and plaintext close a p as well, but here leave it open (hr and
    // xmp return before that in push): one level more than the parser counts,
    // on the safe side of the limit.
    mark_set(kClosesP, tag_sets::closes_p_elements);
    mark_set(kHeading, tag_sets::heading_elements);
    mark_set(kBreakout, tag_sets::breakout_elements);
    mark(kIntegration, {GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT,
                        GUMBO_TAG_ANNOTATION_XML, GUMBO_TAG_FOREIGNOBJECT, GUMBO_TAG_DESC, GUMBO_TAG_TITLE});
    mark(kListKeep, {GUMBO_TAG_ADDRESS, GUMBO_TAG_DIV, GUMBO_TAG_P});
    mark_set(kFormatting, tag_sets::formatting_elements);
    mark(kMarker, {GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE});
    mark(kTableMarker, {GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_CAPTION});
    // Every start tag not named here rebuilds the formatting elements that were
    // closed before it opens.
    mark(kKeepsList,
         {GUMBO_TAG_HTML,      GUMBO_TAG_HEAD,     GUMBO_TAG_BODY,    GUMBO_TAG_FRAMESET, GUMBO_TAG_TABLE,
          GUMBO_TAG_HR,        GUMBO_TAG_TEXTAREA, GUMBO_TAG_IFRAME,  GUMBO_TAG_NOEMBED,  GUMBO_TAG_NOFRAMES,
          GUMBO_TAG_PLAINTEXT, GUMBO_TAG_CAPTION,  GUMBO_TAG_COL,     GUMBO_TAG_COLGROUP, GUMBO_TAG_FRAME,
          GUMBO_TAG_TBODY,     GUMBO_TAG_TD,       GUMBO_TAG_TFOOT,   GUMBO_TAG_TH,       GUMBO_TAG_THEAD,
          GUMBO_TAG_TR,        GUMBO_TAG_PARAM,    GUMBO_TAG_SOURCE,  GUMBO_TAG_TRACK,    GUMBO_TAG_RB,
          GUMBO_TAG_RP,        GUMBO_TAG_RT,       GUMBO_TAG_RTC,     GUMBO_TAG_BASE,     GUMBO_TAG_BASEFONT,
          GUMBO_TAG_BGSOUND,   GUMBO_TAG_LINK,     GUMBO_TAG_META,    GUMBO_TAG_SCRIPT,   GUMBO_TAG_STYLE,
          GUMBO_TAG_TEMPLATE,  GUMBO_TAG_TITLE,    GUMBO_TAG_MENUITEM});
    for (std::size_t tag = 0; tag < t.size(); ++tag) {
        if (t[tag] & kClosesP) t[tag] |= kKeepsList;  // blocks, headings, lists, pre, form
    }
    return t;
}

const TraitTable& traits() {
    static const TraitTable table = make_traits();
    return table;
}

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c | 0x20) : c;
}

constexpr std::int32_t kNone = -1;

// The model of the stack of open elements. Each entry knows the nearest
// entries at or below it that stop the usual searches, so every decision takes
// constant time and the whole scan stays linear.
class OpenElements {
public:
    struct Entry {
        std::uint32_t name;          // a GumboTag, or an interned unknown name
        std::uint32_t serial;        // tells this entry from others that held the same place
        std::int32_t prev_same;      // the next lower entry with the same name
        std::int32_t scope_below;    // nearest scope boundary at or below
        std::int32_t special_below;  // nearest special element at or below
        std::int32_t list_below;     // nearest special element an li start stops at
        bool foreign;                // inside SVG or MathML
        bool marker;                 // put a marker into the list of formatting elements
    };

    std::size_t depth() const { return entries_.size(); }
    bool foreign() const { return !entries_.empty() && entries_.back().foreign; }
    const Entry& at(std::int32_t index) const { return entries_[static_cast<std::size_t>(index)]; }

    std::int32_t scope_barrier() const { return entries_.empty() ? kNone : entries_.back().scope_below; }
    std::int32_t special_barrier() const { return entries_.empty() ? kNone : entries_.back().special_below; }
    std::int32_t list_barrier() const { return entries_.empty() ? kNone : entries_.back().list_below; }

    // Topmost entry with name `name`, kNone if there is none.
    std::int32_t top_of(std::uint32_t name) const { return name < top_.size() ? top_[name] : kNone; }
    std::int32_t top_of_any(std::initializer_list<GumboTag> names) const {
        std::int32_t best = kNone;
        for (GumboTag name : names) best = std::max(best, top_of(name));
        return best;
    }

    std::uint32_t top_name() const {
        return entries_.empty() ? std::uint32_t{GUMBO_TAG_LAST} : entries_.back().name;
    }

    // Whether the entry pushed as (`index`, `serial`) is still open.
    bool holds(std::int32_t index, std::uint32_t serial) const {
        return index >= 0 && static_cast<std::size_t>(index) < entries_.size() && at(index).serial == serial;
    }

    std::uint32_t push(std::uint32_t name, std::uint16_t tag_traits, bool marker) {
        if (name >= top_.size()) top_.resize(name + 1, kNone);
        const auto index = static_cast<std::int32_t>(entries_.size());
        Entry entry{name,           ++serial_, top_[name], scope_barrier(), special_barrier(),
                    list_barrier(), false,     marker};
        if (tag_traits & kScope) entry.scope_below = index;
        if (tag_traits & kSpecial) {
            entry.special_below = index;
            if (!(tag_traits & kListKeep)) entry.list_below = index;
        }
        if (name == GUMBO_TAG_SVG || name == GUMBO_TAG_MATH) {
            entry.foreign = true;
        } else if (!entries_.empty() && entries_.back().foreign && !(tag_traits & kBreakout)) {
            const std::uint32_t parent = entries_.back().name;
            entry.foreign = parent >= GUMBO_TAG_LAST || !(traits()[parent] & kIntegration);
        }
        top_[name] = index;
        entries_.push_back(entry);
        return entry.serial;
    }

    // Pops entries down to and including `index`; returns how many of them had
    // put a marker into the list of formatting elements.
    std::size_t pop_to(std::int32_t index) {
        std::size_t markers = 0;
        while (static_cast<std::int32_t>(entries_.size()) > index && !entries_.empty()) {
            const Entry& entry = entries_.back();
            markers += entry.marker;
            top_[entry.name] = entry.prev_same;
            entries_.pop_back();
        }
        return markers;
    }

private:
    std::vector<Entry> entries_;
    std::vector<std::int32_t> top_;
    std::uint32_t serial_ = 0;
};

// The model of the list of active formatting elements: the formatting
// elements that are open or were closed implicitly, which the parser opens
// again ("reconstructs") before the next text or inline element.
class FormattingList {
public:
    struct Entry {
        std::uint32_t name;  // kMarkerName for a marker
        std::string_view attributes;
        std::int32_t index;  // where it was last opened on the stack
        std::uint32_t serial;
    };
    static constexpr std::uint32_t kMarkerName = ~std::uint32_t{0};

    std::size_t size() const { return entries_.size(); }
    Entry& at(std::size_t i) { return entries_[i]; }

    void push_marker() { entries_.push_back({kMarkerName, {}, kNone, 0}); }

    // Removes the entries after the last marker, and that marker.
    void clear_to_marker() {
        while (!entries_.empty()) {
            const bool marker = entries_.back().name == kMarkerName;
            entries_.pop_back();
            if (marker) break;
        }
    }

    // The last entry for `name` after the last marker, or kNone.
    std::int32_t find(std::uint32_t name) const {
        for (std::size_t i = entries_.size(); i-- > 0;) {
            if (entries_[i].name == kMarkerName) break;
            if (entries_[i].name == name) return static_cast<std::int32_t>(i);
        }
        return kNone;
    }

    void erase(std::int32_t i) { entries_.erase(entries_.begin() + i); }

    // Adds a newly opened element. At most three entries after the last marker
    // may be alike: the parser drops the earliest. Elements count as alike here
    // only when their attributes are written the same way, so this list never
    // holds fewer entries than the parser's.
    void add(const Entry& entry) {
        std::size_t alike = 0;
        std::size_t earliest = 0;
        for (std::size_t i = entries_.size(); i-- > 0;) {
            if (entries_[i].name == kMarkerName) break;
            if (entries_[i].name == entry.name && entries_[i].attributes == entry.attributes) {
                ++alike;
                earliest = i;
            }
        }
        if (alike >= 3) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(earliest));
        entries_.push_back(entry);
    }

private:
    std::vector<Entry> entries_;
};

// Follows the markup token by token with a simplified model of the tree
// builder, and tells when the parser's work would pass the limits.
class TreeModel {
public:
    TreeModel(const ParserLimits& limits, std::size_t input_size)
        : limits_(limits), reopen_budget_(1000 + input_size / 1024 * limits.reopened_per_kib) {}

    bool foreign() const { return open_.foreign(); }

    // False once the markup passed one of the limits.
    bool feed(const MarkupToken& token) {
        switch (token.kind) {
            case MarkupToken::Kind::kText:
                if (!open_.foreign()) reconstruct();
                break;
            case MarkupToken::Kind::kRawText:
                // The content of plaintext is read as text of the body.
                if (token.tag == GUMBO_TAG_PLAINTEXT) reconstruct();
                break;
            case MarkupToken::Kind::kStartTag:
                if (token.attribute_count > limits_.attributes_per_tag) return false;
                start_tag(token);
                break;
            case MarkupToken::Kind::kEndTag:
                if (token.attribute_count > limits_.attributes_per_tag) return false;
                end_tag(token);
                break;
        }
        return within_limits_ && open_.depth() <= limits_.depth && formatting_.size() <= limits_.formatting;
    }

private:
    std::uint32_t known_or_interned(const MarkupToken& token, bool intern) {
        if (token.tag != GUMBO_TAG_UNKNOWN) return token.tag;
        std::string name(token.text);
        for (char& c : name) c = ascii_lower(c);
        if (const auto it = unknown_.find(name); it != unknown_.end()) return it->second;
        if (!intern) return GUMBO_TAG_LAST;  // never opened, so never on the stack
        const auto id = static_cast<std::uint32_t>(GUMBO_TAG_LAST + 1 + unknown_.size());
        unknown_.emplace(std::move(name), id);
        return id;
    }

    static std::uint16_t traits_of(std::uint32_t name) { return name < GUMBO_TAG_LAST ? traits()[name] : 0; }

    void pop_to(std::int32_t index) {
        for (std::size_t markers = open_.pop_to(index); markers > 0; --markers) formatting_.clear_to_marker();
    }

    // Pops `found` and everything above it unless `barrier`, the nearest element
    // that stops the search, lies above it.
    void close_if_above(std::int32_t found, std::int32_t barrier) {
        if (found != kNone && found >= barrier) pop_to(found);
    }

    void push(std::uint32_t name, std::uint16_t t) {
        const bool marker = (t & kMarker) || ((t & kTableMarker) && open_.top_of(GUMBO_TAG_TABLE) != kNone);
        open_.push(name, t, marker);
        if (marker) formatting_.push_marker();
        if (open_.depth() > limits_.depth) within_limits_ = false;
    }

    // Opens again, in order, every formatting element of the list after the
    // last one that is still open (or the last marker).
    void reconstruct() {
        std::size_t first = formatting_.size();
        while (first > 0) {
            const FormattingList::Entry& entry = formatting_.at(first - 1);
            if (entry.name == FormattingList::kMarkerName || open_.holds(entry.index, entry.serial)) break;
            --first;
        }
        reopened_ += formatting_.size() - first;
        if (reopened_ > reopen_budget_) within_limits_ = false;
        for (std::size_t i = first; i < formatting_.size() && within_limits_; ++i) {
            FormattingList::Entry& entry = formatting_.at(i);
            entry.index = static_cast<std::int32_t>(open_.depth());
            entry.serial = open_.push(entry.name, traits_of(entry.name), false);
            if (open_.depth() > limits_.depth) within_limits_ = false;
        }
    }

    // The end of a formatting element (the adoption agency). When a special
    // element was opened inside it, the parser moves elements around without
    // making the stack deeper; the model then leaves the stack as it is, which
    // is at least as deep.
    void close_formatting(std::uint32_t name) {
        const std::int32_t found = formatting_.find(name);
        if (found == kNone) {
            close_if_above(open_.top_of(name), open_.special_barrier());
            return;
        }
        const FormattingList::Entry& entry = formatting_.at(static_cast<std::size_t>(found));
        if (!open_.holds(entry.index, entry.serial)) {
            formatting_.erase(found);
            return;
        }
        if (entry.index < open_.scope_barrier() || entry.index < open_.special_barrier()) return;
        const std::int32_t index = entry.index;
        formatting_.erase(found);
        pop_to(index);
    }

    void start_tag(const MarkupToken& token) {
        const std::uint32_t name = known_or_interned(token, true);
        const std::uint16_t t = traits_of(name);
        const bool foreign = open_.foreign() && !(t & kBreakout);

        if (foreign) {
            if (!token.self_closing) push(name, t);
            return;
        }
        if (name == GUMBO_TAG_HTML || name == GUMBO_TAG_BODY) {
            // A later one adds its attributes to the element already there, each
            // compared with those it has.
            merged_attributes_ += token.attribute_count;
            if (merged_attributes_ > limits_.merged_attributes) within_limits_ = false;
        }
        // A link inside a link closes the outer one first.
        if (name == GUMBO_TAG_A && formatting_.find(GUMBO_TAG_A) != kNone) close_formatting(GUMBO_TAG_A);
        if (!(t & kKeepsList)) reconstruct();
        if (t & (kVoid | kNoPush)) return;
        if (token.self_closing && (name == GUMBO_TAG_SVG || name == GUMBO_TAG_MATH)) return;
        if (t & kRawText) return;  // opened and closed again around its text

        // The implicit closes that keep ordinary markup shallow.
        if (t & kClosesP) close_if_above(open_.top_of(GUMBO_TAG_P), open_.scope_barrier());
        if ((t & kHeading) && (traits_of(open_.top_name()) & kHeading)) {
            pop_to(static_cast<std::int32_t>(open_.depth()) - 1);
        }
        switch (name) {
            case GUMBO_TAG_LI:
                close_if_above(open_.top_of(GUMBO_TAG_LI), open_.list_barrier());
                break;
            case GUMBO_TAG_DD:
            case GUMBO_TAG_DT:
                close_if_above(open_.top_of_any({GUMBO_TAG_DD, GUMBO_TAG_DT}), open_.list_barrier());
                break;
            case GUMBO_TAG_NOBR:
                if (open_.top_of(name) != kNone && open_.top_of(name) >= open_.scope_barrier()) {
                    close_formatting(GUMBO_TAG_NOBR);
                    reconstruct();
                }
                break;
            case GUMBO_TAG_BUTTON:
                close_if_above(open_.top_of(name), open_.scope_barrier());
                break;
            case GUMBO_TAG_OPTION:
            case GUMBO_TAG_OPTGROUP:
                close_if_above(open_.top_of_any({GUMBO_TAG_OPTION, GUMBO_TAG_OPTGROUP}),
                               open_.special_barrier());
                break;
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                close_if_above(open_.top_of_any({GUMBO_TAG_TD, GUMBO_TAG_TH}), open_.top_of(GUMBO_TAG_TABLE));
                break;
            case GUMBO_TAG_TR:
                close_if_above(open_.top_of(GUMBO_TAG_TR), open_.top_of(GUMBO_TAG_TABLE));
                break;
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TFOOT:
                close_if_above(open_.top_of_any({GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT}),
                               open_.top_of(GUMBO_TAG_TABLE));
                break;
            default:
                break;
        }

        const auto index = static_cast<std::int32_t>(open_.depth());
        push(name, t);
        if (t & kFormatting) {
            formatting_.add({name, token.attributes, index, open_.at(index).serial});
        }
    }

    void end_tag(const MarkupToken& token) {
        const std::uint32_t name = known_or_interned(token, false);
        if (name == GUMBO_TAG_LAST) return;
        const std::uint16_t t = traits_of(name);
        // </html>, </body> and </form> leave the elements inside open; </br> is a
        // <br>.
        if (name == GUMBO_TAG_HTML || name == GUMBO_TAG_BODY || name == GUMBO_TAG_FORM ||
            name == GUMBO_TAG_BR) {
            return;
        }
        if ((t & kFormatting) && !open_.foreign()) {
            close_formatting(name);
        } else if (t & kHeading) {
            close_if_above(open_.top_of_any({GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4,
                                             GUMBO_TAG_H5, GUMBO_TAG_H6}),
                           open_.scope_barrier());
        } else if (t & kSpecial) {
            // The element may itself be the nearest scope boundary; it is in scope.
            const std::int32_t found = open_.top_of(name);
            if (found != kNone && found >= open_.scope_barrier()) pop_to(found);
        } else {
            close_if_above(open_.top_of(name), open_.special_barrier());
        }
    }

    ParserLimits limits_;
    OpenElements open_;
    FormattingList formatting_;
    std::unordered_map<std::string, std::uint32_t> unknown_;
    std::size_t reopen_budget_;
    std::size_t reopened_ = 0;
    std::size_t merged_attributes_ = 0;
    bool within_limits_ = true;
};

}  // namespace

bool fits_parser_limits(std::string_view html, const ParserLimits& limits) {
    MarkupScanner scanner(html);
    TreeModel model(limits, html.size());
    MarkupToken token;
    while (scanner.next(model.foreign(), token)) {
        if (!model.feed(token)) return false;
    }
    return true;
}

}  // namespace skorvane
