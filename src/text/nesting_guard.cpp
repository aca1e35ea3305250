#include "text/nesting_guard.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

namespace skorvane {

namespace {

// What the tree builder does with an element of a known tag, as far as the
// depth of its stack of open elements is concerned.
enum TagTraits : std::uint16_t {
    kVoid = 1 << 0,         // never has content, never stays open
    kNoPush = 1 << 1,       // html, head, body: the stack's base, opened once
    kRawText = 1 << 2,      // content is text up to the matching end tag
    kSpecial = 1 << 3,      // stops the search of an ordinary end tag
    kScope = 1 << 4,        // bounds the search for an element "in scope"
    kClosesP = 1 << 5,      // starting one closes an open p
    kHeading = 1 << 6,      // h1 .. h6
    kBreakout = 1 << 7,     // leaves SVG or MathML content
    kIntegration = 1 << 8,  // SVG or MathML element whose content is HTML again
    kListKeep = 1 << 9,     // special, but an li or dd / dt start looks past it
};

using TraitTable = std::array<std::uint16_t, GUMBO_TAG_LAST + 1>;

TraitTable make_traits() {
    TraitTable t{};
    const auto mark = [&t](std::uint16_t traits, std::initializer_list<GumboTag> tags) {
        for (GumboTag tag : tags) t[tag] |= traits;
    };
    mark(kVoid, {GUMBO_TAG_AREA,   GUMBO_TAG_BASE,  GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR,
                 GUMBO_TAG_COL,    GUMBO_TAG_EMBED, GUMBO_TAG_FRAME,    GUMBO_TAG_HR,      GUMBO_TAG_IMAGE,
                 GUMBO_TAG_IMG,    GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN,   GUMBO_TAG_LINK,    GUMBO_TAG_MENUITEM,
                 GUMBO_TAG_META,   GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE,   GUMBO_TAG_TRACK,   GUMBO_TAG_WBR,
                 GUMBO_TAG_ISINDEX});
    mark(kNoPush, {GUMBO_TAG_HTML, GUMBO_TAG_HEAD, GUMBO_TAG_BODY});
    mark(kRawText, {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED,
                    GUMBO_TAG_NOFRAMES, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE});
    mark(kSpecial, {GUMBO_TAG_ADDRESS,
                    GUMBO_TAG_APPLET,
                    GUMBO_TAG_AREA,
                    GUMBO_TAG_ARTICLE,
                    GUMBO_TAG_ASIDE,
                    GUMBO_TAG_BASE,
                    GUMBO_TAG_BASEFONT,
                    GUMBO_TAG_BGSOUND,
                    GUMBO_TAG_BLOCKQUOTE,
                    GUMBO_TAG_BODY,
                    GUMBO_TAG_BR,
                    GUMBO_TAG_BUTTON,
                    GUMBO_TAG_CAPTION,
                    GUMBO_TAG_CENTER,
                    GUMBO_TAG_COL,
                    GUMBO_TAG_COLGROUP,
                    GUMBO_TAG_DD,
                    GUMBO_TAG_DETAILS,
                    GUMBO_TAG_DIR,
                    GUMBO_TAG_DIV,
                    GUMBO_TAG_DL,
                    GUMBO_TAG_DT,
                    GUMBO_TAG_EMBED,
                    GUMBO_TAG_FIELDSET,
                    GUMBO_TAG_FIGCAPTION,
                    GUMBO_TAG_FIGURE,
                    GUMBO_TAG_FOOTER,
                    GUMBO_TAG_FORM,
                    GUMBO_TAG_FRAME,
                    GUMBO_TAG_FRAMESET,
                    GUMBO_TAG_H1,
                    GUMBO_TAG_H2,
                    GUMBO_TAG_H3,
                    GUMBO_TAG_H4,
                    GUMBO_TAG_H5,
                    GUMBO_TAG_H6,
                    GUMBO_TAG_HEAD,
                    GUMBO_TAG_HEADER,
                    GUMBO_TAG_HGROUP,
                    GUMBO_TAG_HR,
                    GUMBO_TAG_HTML,
                    GUMBO_TAG_IFRAME,
                    GUMBO_TAG_IMG,
                    GUMBO_TAG_INPUT,
                    GUMBO_TAG_KEYGEN,
                    GUMBO_TAG_LI,
                    GUMBO_TAG_LINK,
                    GUMBO_TAG_LISTING,
                    GUMBO_TAG_MAIN,
                    GUMBO_TAG_MARQUEE,
                    GUMBO_TAG_MENU,
                    GUMBO_TAG_META,
                    GUMBO_TAG_NAV,
                    GUMBO_TAG_NOEMBED,
                    GUMBO_TAG_NOFRAMES,
                    GUMBO_TAG_NOSCRIPT,
                    GUMBO_TAG_OBJECT,
                    GUMBO_TAG_OL,
                    GUMBO_TAG_P,
                    GUMBO_TAG_PARAM,
                    GUMBO_TAG_PLAINTEXT,
                    GUMBO_TAG_PRE,
                    GUMBO_TAG_SCRIPT,
                    GUMBO_TAG_SECTION,
                    GUMBO_TAG_SELECT,
                    GUMBO_TAG_SOURCE,
                    GUMBO_TAG_STYLE,
                    GUMBO_TAG_SUMMARY,
                    GUMBO_TAG_TABLE,
                    GUMBO_TAG_TBODY,
                    GUMBO_TAG_TD,
                    GUMBO_TAG_TEMPLATE,
                    GUMBO_TAG_TEXTAREA,
                    GUMBO_TAG_TFOOT,
                    GUMBO_TAG_TH,
                    GUMBO_TAG_THEAD,
                    GUMBO_TAG_TITLE,
                    GUMBO_TAG_TR,
                    GUMBO_TAG_TRACK,
                    GUMBO_TAG_UL,
                    GUMBO_TAG_WBR,
                    GUMBO_TAG_XMP,
                    GUMBO_TAG_MI,
                    GUMBO_TAG_MO,
                    GUMBO_TAG_MN,
                    GUMBO_TAG_MS,
                    GUMBO_TAG_MTEXT,
                    GUMBO_TAG_ANNOTATION_XML,
                    GUMBO_TAG_FOREIGNOBJECT,
                    GUMBO_TAG_DESC});
    mark(kScope, {GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TD,
                  GUMBO_TAG_TH, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_MI,
                  GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT, GUMBO_TAG_ANNOTATION_XML,
                  GUMBO_TAG_FOREIGNOBJECT, GUMBO_TAG_DESC, GUMBO_TAG_TITLE, GUMBO_TAG_BUTTON});
    mark(kClosesP,
         {GUMBO_TAG_ADDRESS,    GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,  GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,
          GUMBO_TAG_DETAILS,    GUMBO_TAG_DIR,     GUMBO_TAG_DIV,    GUMBO_TAG_DL,         GUMBO_TAG_FIELDSET,
          GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER, GUMBO_TAG_HEADER,     GUMBO_TAG_HGROUP,
          GUMBO_TAG_MAIN,       GUMBO_TAG_MENU,    GUMBO_TAG_NAV,    GUMBO_TAG_OL,         GUMBO_TAG_P,
          GUMBO_TAG_SECTION,    GUMBO_TAG_SUMMARY, GUMBO_TAG_UL,     GUMBO_TAG_H1,         GUMBO_TAG_H2,
          GUMBO_TAG_H3,         GUMBO_TAG_H4,      GUMBO_TAG_H5,     GUMBO_TAG_H6,         GUMBO_TAG_PRE,
          GUMBO_TAG_LISTING,    GUMBO_TAG_FORM,    GUMBO_TAG_LI,     GUMBO_TAG_DD,         GUMBO_TAG_DT});
    mark(kHeading, {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6});
    mark(kBreakout,
         {GUMBO_TAG_B,      GUMBO_TAG_BIG,    GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,  GUMBO_TAG_BR,
          GUMBO_TAG_CENTER, GUMBO_TAG_CODE,   GUMBO_TAG_DD,         GUMBO_TAG_DIV,   GUMBO_TAG_DL,
          GUMBO_TAG_DT,     GUMBO_TAG_EM,     GUMBO_TAG_EMBED,      GUMBO_TAG_H1,    GUMBO_TAG_H2,
          GUMBO_TAG_H3,     GUMBO_TAG_H4,     GUMBO_TAG_H5,         GUMBO_TAG_H6,    GUMBO_TAG_HEAD,
          GUMBO_TAG_HR,     GUMBO_TAG_I,      GUMBO_TAG_IMG,        GUMBO_TAG_LI,    GUMBO_TAG_LISTING,
          GUMBO_TAG_MENU,   GUMBO_TAG_META,   GUMBO_TAG_NOBR,       GUMBO_TAG_OL,    GUMBO_TAG_P,
          GUMBO_TAG_PRE,    GUMBO_TAG_RUBY,   GUMBO_TAG_S,          GUMBO_TAG_SMALL, GUMBO_TAG_SPAN,
          GUMBO_TAG_STRONG, GUMBO_TAG_STRIKE, GUMBO_TAG_SUB,        GUMBO_TAG_SUP,   GUMBO_TAG_TABLE,
          GUMBO_TAG_TT,     GUMBO_TAG_U,      GUMBO_TAG_UL,         GUMBO_TAG_VAR,   GUMBO_TAG_FONT});
    mark(kIntegration, {GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT,
                        GUMBO_TAG_ANNOTATION_XML, GUMBO_TAG_FOREIGNOBJECT, GUMBO_TAG_DESC, GUMBO_TAG_TITLE});
    mark(kListKeep, {GUMBO_TAG_ADDRESS, GUMBO_TAG_DIV, GUMBO_TAG_P});
    return t;
}

const TraitTable& traits() {
    static const TraitTable table = make_traits();
    return table;
}

constexpr bool is_ascii_alpha(char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_tag_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c | 0x20) : c;
}

bool starts_with_nocase(std::string_view text, std::string_view lower_prefix) {
    if (text.size() < lower_prefix.size()) return false;
    for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
        if (ascii_lower(text[i]) != lower_prefix[i]) return false;
    }
    return true;
}

constexpr std::int32_t kNone = -1;

// The model of the stack of open elements. Each entry knows the nearest
// entries at or below it that stop the usual searches, so every decision takes
// constant time and the whole scan stays linear.
class OpenElements {
public:
    struct Entry {
        std::uint32_t name;          // a GumboTag, or an interned unknown name
        std::int32_t prev_same;      // the next lower entry with the same name
        std::int32_t scope_below;    // nearest scope boundary at or below
        std::int32_t special_below;  // nearest special element at or below
        std::int32_t list_below;     // nearest special element an li start stops at
        bool foreign;                // inside SVG or MathML
    };

    std::size_t depth() const { return entries_.size(); }
    bool foreign() const { return !entries_.empty() && entries_.back().foreign; }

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

    void push(std::uint32_t name, std::uint16_t tag_traits) {
        if (name >= top_.size()) top_.resize(name + 1, kNone);
        const auto index = static_cast<std::int32_t>(entries_.size());
        Entry entry{name, top_[name], scope_barrier(), special_barrier(), list_barrier(), false};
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
    }

    // Pops entries down to and including `index`.
    void pop_to(std::int32_t index) {
        while (static_cast<std::int32_t>(entries_.size()) > index && !entries_.empty()) {
            const Entry& entry = entries_.back();
            top_[entry.name] = entry.prev_same;
            entries_.pop_back();
        }
    }

private:
    std::vector<Entry> entries_;
    std::vector<std::int32_t> top_;
};

class NestingLimiter {
public:
    NestingLimiter(std::string_view html, std::size_t max_depth) : html_(html), max_depth_(max_depth) {}

    std::string run() {
        std::size_t pos = 0;
        while (pos < html_.size()) {
            const void* found = std::memchr(html_.data() + pos, '<', html_.size() - pos);
            if (!found) break;
            pos = static_cast<std::size_t>(static_cast<const char*>(found) - html_.data());
            pos = markup_at(pos);
        }
        if (!changed_) return {};
        out_.append(html_.substr(copied_));
        return std::move(out_);
    }

private:
    // Handles the markup that starts with the '<' at `pos`; returns where the
    // scan goes on (html_.size() when the rest of the input is settled).
    std::size_t markup_at(std::size_t pos) {
        const std::string_view rest = html_.substr(pos);
        if (rest.size() < 2) return html_.size();
        const char next = rest[1];
        if (is_ascii_alpha(next)) return start_tag(pos);
        if (next == '/') {
            if (rest.size() > 2 && is_ascii_alpha(rest[2])) return end_tag(pos);
            return skip_past(pos + 2, ">");  // "</>" or a bogus comment
        }
        if (next == '!') {
            if (rest.substr(2, 2) == "--") return comment(pos + 4);
            if (open_.foreign() && rest.substr(2, 7) == "[CDATA[") return skip_past(pos + 9, "]]>");
            return skip_past(pos + 2, ">");  // doctype or bogus comment
        }
        if (next == '?') return skip_past(pos + 2, ">");
        return pos + 1;  // a lone '<' is text
    }

    std::size_t skip_past(std::size_t pos, std::string_view terminator) const {
        const std::size_t end = html_.find(terminator, pos);
        return end == std::string_view::npos ? html_.size() : end + terminator.size();
    }

    std::size_t comment(std::size_t pos) const {
        // "<!-->" and "<!--->" are complete comments.
        if (html_.substr(pos, 1) == ">") return pos + 1;
        if (html_.substr(pos, 2) == "->") return pos + 2;
        while (true) {
            const std::size_t dashes = html_.find("--", pos);
            if (dashes == std::string_view::npos) return html_.size();
            if (html_.substr(dashes + 2, 1) == ">") return dashes + 3;
            if (html_.substr(dashes + 2, 2) == "!>") return dashes + 4;
            pos = dashes + 1;
        }
    }

    struct Tag {
        std::string_view name;
        std::size_t end = 0;  // just past the closing '>', 0 when the input ends first
        bool self_closing = false;
    };

    // Reads the tag whose name starts at `name_start`, up to its '>'.
    Tag read_tag(std::size_t name_start) const {
        Tag tag;
        std::size_t i = name_start;
        while (i < html_.size() && !is_tag_space(html_[i]) && html_[i] != '/' && html_[i] != '>') ++i;
        tag.name = html_.substr(name_start, i - name_start);
        char last = '\0';  // the last character outside a quoted value
        bool after_equals = false;
        while (i < html_.size()) {
            const char c = html_[i];
            if (c == '>') {
                tag.end = i + 1;
                tag.self_closing = last == '/';
                return tag;
            }
            if ((c == '"' || c == '\'') && after_equals) {
                const std::size_t close = html_.find(c, i + 1);
                if (close == std::string_view::npos) return tag;
                i = close + 1;
                last = c;
                after_equals = false;
                continue;
            }
            if (!is_tag_space(c)) {
                after_equals = c == '=';
                last = c;
            }
            ++i;
        }
        return tag;
    }

    std::uint32_t known_or_interned(std::string_view raw_name, bool intern) {
        const GumboTag tag = gumbo_tagn_enum(raw_name.data(), static_cast<unsigned>(raw_name.size()));
        if (tag != GUMBO_TAG_UNKNOWN) return tag;
        std::string name(raw_name);
        for (char& c : name) c = ascii_lower(c);
        if (const auto it = unknown_.find(name); it != unknown_.end()) return it->second;
        if (!intern) return GUMBO_TAG_LAST;  // never opened, so never on the stack
        const auto id = static_cast<std::uint32_t>(GUMBO_TAG_LAST + 1 + unknown_.size());
        unknown_.emplace(std::move(name), id);
        return id;
    }

    std::uint16_t traits_of(std::uint32_t name) const { return name < GUMBO_TAG_LAST ? traits()[name] : 0; }

    // Pops `found` and everything above it unless `barrier`, the nearest element
    // that stops the search, lies above it.
    void close_if_above(std::int32_t found, std::int32_t barrier) {
        if (found != kNone && found >= barrier) open_.pop_to(found);
    }

    std::size_t start_tag(std::size_t pos) {
        const Tag tag = read_tag(pos + 1);
        if (tag.end == 0) return html_.size();  // a tag cut off by the end of input is dropped
        const std::uint32_t name = known_or_interned(tag.name, true);
        const std::uint16_t t = traits_of(name);
        const bool foreign = open_.foreign() && !(t & kBreakout);

        if (name == GUMBO_TAG_PLAINTEXT && !foreign) return html_.size();
        if (t & (kVoid | kNoPush)) return tag.end;
        const bool opens_foreign = name == GUMBO_TAG_SVG || name == GUMBO_TAG_MATH;
        if (tag.self_closing && (foreign || opens_foreign)) return tag.end;
        if ((t & kRawText) && !foreign) {
            // Opened and closed again around text that holds no markup.
            return raw_text_end(tag.end, tag.name);
        }

        // The implicit closes that keep ordinary markup shallow.
        if (!foreign) {
            if (t & kClosesP) close_if_above(open_.top_of(GUMBO_TAG_P), open_.scope_barrier());
            if ((t & kHeading) && (traits_of(open_.top_name()) & kHeading)) {
                open_.pop_to(static_cast<std::int32_t>(open_.depth()) - 1);
            }
            switch (name) {
                case GUMBO_TAG_LI:
                    close_if_above(open_.top_of(GUMBO_TAG_LI), open_.list_barrier());
                    break;
                case GUMBO_TAG_DD:
                case GUMBO_TAG_DT:
                    close_if_above(open_.top_of_any({GUMBO_TAG_DD, GUMBO_TAG_DT}), open_.list_barrier());
                    break;
                case GUMBO_TAG_A:
                case GUMBO_TAG_NOBR:
                    close_if_above(open_.top_of(name), open_.special_barrier());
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
                    close_if_above(open_.top_of_any({GUMBO_TAG_TD, GUMBO_TAG_TH}),
                                   open_.top_of(GUMBO_TAG_TABLE));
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
        }

        if (open_.depth() >= max_depth_) {
            replace(pos, tag.end);
            return tag.end;
        }
        open_.push(name, t);
        return tag.end;
    }

    std::size_t raw_text_end(std::size_t pos, std::string_view raw_name) const {
        const std::string name = lowered(raw_name);
        while (true) {
            const std::size_t close = html_.find("</", pos);
            if (close == std::string_view::npos) return html_.size();
            const std::string_view after = html_.substr(close + 2);
            if (starts_with_nocase(after, name)) {
                const std::size_t stop = close + 2 + name.size();
                if (stop >= html_.size()) return html_.size();
                const char c = html_[stop];
                if (is_tag_space(c) || c == '/' || c == '>') return skip_past(stop, ">");
            }
            pos = close + 2;
        }
    }

    static std::string lowered(std::string_view name) {
        std::string lower(name);
        for (char& c : lower) c = ascii_lower(c);
        return lower;
    }

    std::size_t end_tag(std::size_t pos) {
        const Tag tag = read_tag(pos + 2);
        if (tag.end == 0) return html_.size();
        const std::uint32_t name = known_or_interned(tag.name, false);
        if (name == GUMBO_TAG_LAST) return tag.end;
        const std::uint16_t t = traits_of(name);
        // </html>, </body> and </form> leave the elements inside open; </br> is a
        // <br>.
        if (name == GUMBO_TAG_HTML || name == GUMBO_TAG_BODY || name == GUMBO_TAG_FORM ||
            name == GUMBO_TAG_BR) {
            return tag.end;
        }
        if (t & kHeading) {
            close_if_above(open_.top_of_any({GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4,
                                             GUMBO_TAG_H5, GUMBO_TAG_H6}),
                           open_.scope_barrier());
        } else if (t & kSpecial) {
            // The element may itself be the nearest scope boundary; it is in scope.
            const std::int32_t found = open_.top_of(name);
            if (found != kNone && found >= open_.scope_barrier()) open_.pop_to(found);
        } else {
            close_if_above(open_.top_of(name), open_.special_barrier());
        }
        return tag.end;
    }

    void replace(std::size_t begin, std::size_t end) {
        out_.append(html_.substr(copied_, begin - copied_));
        out_.append("<wbr>");
        copied_ = end;
        changed_ = true;
    }

    std::string_view html_;
    std::size_t max_depth_;
    OpenElements open_;
    std::unordered_map<std::string, std::uint32_t> unknown_;
    std::string out_;
    std::size_t copied_ = 0;
    bool changed_ = false;
};

}  // namespace

std::string limit_nesting(std::string_view html, std::size_t max_depth) {
    return NestingLimiter(html, max_depth).run();
}

}  // namespace skorvane
