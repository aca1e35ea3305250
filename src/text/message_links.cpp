/*
 * Finds what a reader can open in a message, by two separate routes. For HTML, links_in_html()
 * sends a visitor through the document; it keeps a stack of the links the walk is inside, adds
 * text to the innermost one, and hands over the result once the walk has succeeded. For plain
 * text, addresses_in_text() makes one pass from left to right, tries a URL at an 'h' and a mail
 * address around an '@', and continues after whatever it found, so the returned byte ranges are in
 * order and never overlap. Exceptions raised inside either search give an empty list.
 */
#include "text/message_links.h"

#include <gumbo.h>

#include <cstddef>
#include <utility>

#include "text/html_document.h"
#include "text/html_walk.h"
#include "text/text_space.h"
#include "text/utf8.h"

namespace skorvane {

namespace {

// Only the five ASCII characters HTML counts as white space. A no-break space is not among them,
// so append_collapsed() copies it like any other character.
constexpr bool is_html_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The href as a browser would follow it, or "" when it is not an address this
// program opens.
std::string openable_href(const HtmlElement& element) {
    std::string href = href_of(element);
    for (const std::string_view scheme : {"http://", "https://", "mailto:"}) {
        // The strict size comparison demands something after the scheme, so a bare "mailto:" gives
        // "". The match ignores ASCII case, but the href is returned as it was written.
        if (href.size() > scheme.size() && starts_with_ascii_folded(href, scheme)) return href;
    }
    return {};
}

// Appends `piece` to `out` with each run of HTML white space as one space;
// `space_pending` carries a run that has not been written yet across pieces.
void append_collapsed(std::string& out, std::string_view piece, bool& space_pending) {
    // A space is written only when a later visible character arrives and `out` already has
    // content. So " a \n b " appended to an empty string gives "a b", with the last run left
    // pending for the next piece.
    for (const char c : piece) {
        if (is_html_space(c)) {
            space_pending = true;
            continue;
        }
        if (space_pending && !out.empty()) out.push_back(' ');
        space_pending = false;
        out.push_back(c);
    }
}

// Text gathered for one link.
struct LinkText {
    std::string text;
    std::string alt;  // alt texts of its images, shown only when it has no text
    bool space_pending = false;

    void add(std::string_view piece) { append_collapsed(text, piece, space_pending); }
    void add_alt(std::string_view piece) {
        // Starting with a pending space keeps the alt texts of neighbouring images apart: "Buy"
        // and then "now" give "Buy now". Nothing is put before the first one, because `alt` is
        // still empty then.
        bool separate = true;
        append_collapsed(alt, piece, separate);
    }
};

class LinkCollector final : public HtmlVisitor {
public:
    bool enter(const HtmlElement& element) override {
        if (is_never_shown(element)) return false;
        if (is_link(element)) {
            // A link is recorded even when its href came out as "". It still needs its place on
            // the stack, so that leave() pops the right entry and its text does not end up in a
            // link around it.
            open_.push_back(links_.size());
            links_.emplace_back(openable_href(element), LinkText{});
            return true;
        }
        if (open_.empty()) return true;
        LinkText& current = links_[open_.back()].second;
        if (element.tag == GUMBO_TAG_IMG && element.tag_namespace == GUMBO_NAMESPACE_HTML) {
            current.add_alt(attribute_of(element, "alt"));
        } else if (flow_of(element) != Flow::Inline) {
            // The edge of a non-inline element separates words as white space would: two blocks
            // "One" and "Two" inside a link read "One Two". leave() does the same at the closing
            // edge, for text that follows directly.
            current.space_pending = true;
        }
        return true;
    }

    void leave(const HtmlElement& element) override {
        if (is_link(element) && !open_.empty()) {
            open_.pop_back();
        } else if (!open_.empty() && flow_of(element) != Flow::Inline) {
            links_[open_.back()].second.space_pending = true;
        }
    }

    void text(std::string_view text) override {
        if (!open_.empty()) links_[open_.back()].second.add(text);
    }

    // Gives the links in the order their elements were entered and leaves out those without an
    // openable href. A link with neither text nor alt text stays, with an empty label. The URLs
    // are moved out of links_, so this is for one call after the walk.
    std::vector<MessageLink> take() {
        std::vector<MessageLink> out;
        for (auto& [url, gathered] : links_) {
            if (url.empty()) continue;
            std::string_view shown = trim_text_space(gathered.text);
            if (shown.empty()) shown = trim_text_space(gathered.alt);
            out.push_back({std::string(shown), std::move(url)});
        }
        return out;
    }

private:
    static bool is_link(const HtmlElement& element) {
        return element.tag == GUMBO_TAG_A && element.tag_namespace == GUMBO_NAMESPACE_HTML;
    }

    std::vector<std::pair<std::string, LinkText>> links_;  // href ("" when not openable) and text
    // Holds indexes, not pointers, because links_ may reallocate while an outer link is still
    // open.
    std::vector<std::size_t> open_;                        // the links the walk is inside, innermost last
};

// ---- addresses in plain text -------------------------------------------------

// Code points that can never be part of an address written in text.
bool ends_address(const CodePoint& cp) {
    // Malformed UTF-8 stops the address, so no broken bytes get into a URL.
    if (!cp.valid) return true;
    const char32_t c = cp.value;
    if (c <= 0x20 || c == 0x7F) return true;
    switch (c) {
        case '<':
        case '>':
        case '"':
        case '`':
        case 0x00AB:  // « »
        case 0x00BB:
        case 0x2026:  // …
        case 0x200B:  // zero-width space, non-joiner, joiner, word joiner, BOM
        case 0x200C:
        case 0x200D:
        case 0x2060:
        case 0xFEFF:
            return true;
        default:
            break;
    }
    if (c >= 0x80 && c <= 0x9F) return true;             // C1 controls
    if (c >= 0x2018 && c <= 0x201F) return true;         // curly quotes
    if (c >= 0x3000 && c <= 0x303F) return true;         // CJK punctuation
    // The range also covers the full-width digits; of all its characters only the full-width
    // hyphen-minus, U+FF0D, may stand in an address.
    if (c >= 0xFF08 && c <= 0xFF1B) return c != 0xFF0D;  // full-width ( ) , . : ;
    return is_text_space(c);
}

// End of the URL whose scheme ends at `from`, before trailing punctuation.
std::size_t url_end(std::string_view text, std::size_t from) {
    std::size_t end = from;
    // The first loop takes everything up to a character that ends an address and counts brackets
    // on the way. A negative count means that more brackets of that kind were closed than opened.
    int round = 0, square = 0, curly = 0;  // opened minus closed
    while (end < text.size()) {
        const CodePoint cp = code_point_at(text, end);
        if (ends_address(cp)) break;
        round += cp.value == '(' ? 1 : cp.value == ')' ? -1 : 0;
        square += cp.value == '[' ? 1 : cp.value == ']' ? -1 : 0;
        curly += cp.value == '{' ? 1 : cp.value == '}' ? -1 : 0;
        end += cp.size;
    }
    while (end > from) {
        const char last = text[end - 1];
        bool drop = false;
        switch (last) {
            case '.':
            case ',':
            case ';':
            case ':':
            case '!':
            case '?':
            case '\'':
            case '*':
                drop = true;
                break;
            case ')':
                drop = round < 0, round += drop;
                break;
            case ']':
                drop = square < 0, square += drop;
                break;
            case '}':
                drop = curly < 0, curly += drop;
                break;
            default:
                break;
        }
        if (!drop) break;
        --end;
    }
    return end;
}

// Length of "http://" or "https://" at `pos`, 0 when neither starts there.
std::size_t scheme_length(std::string_view text, std::size_t pos) {
    const std::string_view rest = text.substr(pos);
    if (starts_with_ascii_folded(rest, "https://")) return 8;
    if (starts_with_ascii_folded(rest, "http://")) return 7;
    return 0;
}

bool is_local_part_char(const CodePoint& cp) {
    if (!cp.valid) return false;
    const char32_t c = cp.value;
    return is_ascii_alnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-' ||
           (c >= 0x80 && is_word_code_point(c));
}

bool is_domain_char(const CodePoint& cp) {
    if (!cp.valid) return false;
    const char32_t c = cp.value;
    return is_ascii_alnum(c) || c == '.' || c == '-' || (c >= 0x80 && is_word_code_point(c));
}

// Whether `domain` is a dotted host name with a top-level domain of letters
// (or an internationalised one, "xn--...").
bool is_mail_domain(std::string_view domain) {
    // The limits here and on each label count bytes, so a name in non-ASCII letters reaches them
    // with fewer characters.
    if (domain.empty() || domain.size() > 253) return false;
    std::size_t labels = 0;
    std::string_view tld;
    while (!domain.empty()) {
        const std::size_t dot = domain.find('.');
        const std::string_view label = domain.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        ++labels;
        tld = label;
        if (dot == std::string_view::npos) break;
        domain.remove_prefix(dot + 1);
        if (domain.empty()) return false;
    }
    if (labels < 2 || tld.size() < 2) return false;
    // Accepted before the letter check, since the encoded form may hold digits and hyphens.
    if (starts_with_ascii_folded(tld, "xn--")) return true;
    for (std::size_t i = 0; i < tld.size();) {
        const CodePoint cp = code_point_at(tld, i);
        if (cp.value < 0x80 ? !((cp.value | 0x20) >= 'a' && (cp.value | 0x20) <= 'z')
                            : !is_word_code_point(cp.value)) {
            return false;
        }
        i += cp.size;
    }
    return true;
}

// The e-mail address around the '@' at `at`, whose local part starts no
// earlier than `floor`, as a byte range; {at, at} when there is none.
std::pair<std::size_t, std::size_t> mail_address_at(std::string_view text, std::size_t at,
                                                    std::size_t floor) {
    std::size_t begin = at;
    while (begin > floor) {
        const CodePoint cp = code_point_before(text, begin);
        if (!is_local_part_char(cp)) break;
        begin -= cp.size;
    }
    while (begin < at && text[begin] == '.') ++begin;
    const std::string_view local = text.substr(begin, at - begin);
    if (local.empty() || local.size() > 64 || local.back() == '.' ||
        local.find("..") != std::string_view::npos) {
        return {at, at};
    }
    std::size_t end = at + 1;
    while (end < text.size()) {
        const CodePoint cp = code_point_at(text, end);
        if (!is_domain_char(cp)) break;
        end += cp.size;
    }
    while (end > at + 1 && (text[end - 1] == '.' || text[end - 1] == '-')) --end;
    if (!is_mail_domain(text.substr(at + 1, end - at - 1))) return {at, at};
    return {begin, end};
}

}  // namespace

std::vector<MessageLink> links_in_html(std::string_view html) noexcept {
    return links_in_html(HtmlDocument(html));
}

std::vector<MessageLink> links_in_html(const HtmlDocument& html) noexcept {
    try {
        LinkCollector collector;
        if (!walk_html(html, collector)) return {};
        return collector.take();
    } catch (...) {
        return {};
    }
}

std::vector<TextAddress> addresses_in_text(std::string_view text) noexcept {
    try {
        std::vector<TextAddress> found;
        std::size_t floor = 0;  // where the last address (or '@') ended
        std::size_t pos = 0;
        while (pos < text.size()) {
            const char c = text[pos];
            if (c == 'h' || c == 'H') {
                const CodePoint before = code_point_before(text, pos);
                const std::size_t scheme =
                    before.valid && is_word_code_point(before.value) ? 0 : scheme_length(text, pos);
                if (scheme > 0) {
                    const CodePoint first = code_point_at(text, pos + scheme);
                    const bool has_host =
                        first.valid && (is_ascii_alnum(first.value) || first.value == '[' ||
                                        (first.value >= 0x80 && is_word_code_point(first.value)));
                    // Without a plausible first host character `end` stays at `pos`, the test
                    // below fails, and only the scheme is skipped.
                    const std::size_t end = has_host ? url_end(text, pos + scheme) : pos;
                    if (end > pos + scheme) {
                        found.push_back({pos, end, std::string(text.substr(pos, end - pos))});
                        pos = floor = end;
                        continue;
                    }
                    pos += scheme;
                    continue;
                }
            } else if (c == '@') {
                const auto [begin, end] = mail_address_at(text, pos, floor);
                if (end > begin) {
                    // The range covers only the address as written; the "mailto:" is added to the
                    // stored URL, so the two differ in length.
                    found.push_back({begin, end, "mailto:" + std::string(text.substr(begin, end - begin))});
                    pos = floor = end;
                    continue;
                }
                floor = pos + 1;
            }
            ++pos;
        }
        return found;
    } catch (...) {
        return {};
    }
}

}  // namespace skorvane
