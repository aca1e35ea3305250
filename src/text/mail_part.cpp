#include "text/mail_part.h"

#include <gumbo.h>

#include <algorithm>
#include <utility>

#include "text/html_document.h"
#include "text/html_walk.h"
#include "text/text_space.h"
#include "text/utf8.h"

namespace skorvane {

namespace {

// Code points that take no room at all: soft hyphens, zero-width spaces and
// joiners, direction marks. Mail puts them inside codes so that nothing turns
// the code into a phone link.
bool is_invisible(char32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

enum class Gap : unsigned char { None, Space, Cell, Line };

// The text of one part of a mail, normalised: every run of white space is one
// space, one tab (between table cells) or one line break; invisible characters
// are gone. For HTML, a flag a byte tells whether that text was emphasised.
class TextBuilder {
public:
    explicit TextBuilder(std::size_t limit) : limit_(limit) {}

    bool full() const { return text_.size() >= limit_; }
    std::size_t size() const { return text_.size(); }
    void gap(Gap gap) { pending_ = std::max(pending_, gap); }

    // `plain`: line ends in `piece` end lines (in HTML they are white space).
    void add(std::string_view piece, bool emphasised, bool plain) {
        std::size_t pos = 0;
        while (pos < piece.size() && !full()) {
            const CodePoint cp = code_point_at(piece, pos);
            const char32_t c = cp.value;
            if (!cp.valid) {
                put("\xEF\xBF\xBD", emphasised);
            } else if (c == '\n' || c == '\r') {
                gap(plain ? Gap::Line : Gap::Space);
            } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || is_text_space(c)) {
                gap(Gap::Space);
            } else if (!is_invisible(c)) {
                put(piece.substr(pos, cp.size), emphasised);
            }
            pos += cp.size;
        }
    }

    std::string take_text() { return std::move(text_); }
    std::vector<unsigned char> take_emphasis() { return std::move(emphasis_); }

private:
    void put(std::string_view bytes, bool emphasised) {
        if (pending_ != Gap::None && !text_.empty()) {
            text_.push_back(pending_ == Gap::Line ? '\n' : pending_ == Gap::Cell ? '\t' : ' ');
            emphasis_.push_back(0);
        }
        pending_ = Gap::None;
        text_.append(bytes);
        emphasis_.insert(emphasis_.end(), bytes.size(), emphasised ? 1 : 0);
    }

    std::size_t limit_;
    Gap pending_ = Gap::None;
    std::string text_;
    std::vector<unsigned char> emphasis_;
};

// Whether a link element is drawn as a button.
bool looks_like_button(const HtmlElement& link) {
    const std::string style = fold_case(attribute_of(link, "style"));
    if (style.find("background") != std::string::npos || style.find("padding") != std::string::npos ||
        style.find("border") != std::string::npos) {
        return true;
    }
    const std::string kind =
        fold_case(std::string(attribute_of(link, "class")) + " " + std::string(attribute_of(link, "role")));
    return kind.find("btn") != std::string::npos || kind.find("button") != std::string::npos;
}

// The value of the CSS property `name` in an inline style (folded), "" when
// it is not set.
std::string_view css_value(std::string_view style, std::string_view name) {
    std::size_t from = 0;
    while ((from = style.find(name, from)) != std::string_view::npos) {
        const std::size_t at = from;
        from += name.size();
        if (at > 0 && style[at - 1] != ';' && style[at - 1] != ' ' && style[at - 1] != '\t' &&
            style[at - 1] != '\n' && style[at - 1] != '"' && style[at - 1] != '{') {
            continue;
        }
        std::size_t pos = from;
        while (pos < style.size() && (style[pos] == ' ' || style[pos] == '\t' || style[pos] == '\n')) ++pos;
        if (pos == style.size() || style[pos] != ':') continue;
        ++pos;
        std::size_t end = style.find(';', pos);
        if (end == std::string_view::npos) end = style.size();
        return trim_text_space(style.substr(pos, end - pos));
    }
    return {};
}

// The number a CSS value starts with and what follows it.
std::pair<double, std::string_view> css_number(std::string_view value) {
    double number = 0;
    double scale = 0;  // 0 before the decimal point
    std::size_t pos = 0;
    bool any = false;
    for (; pos < value.size() && pos < 16; ++pos) {
        const char c = value[pos];
        if (is_ascii_digit(c)) {
            any = true;
            if (scale == 0) {
                number = number * 10 + (c - '0');
            } else {
                number += (c - '0') * scale;
                scale /= 10;
            }
        } else if (c == '.' && scale == 0) {
            scale = 0.1;
        } else {
            break;
        }
    }
    if (!any) return {-1, value};
    return {number, trim_text_space(value.substr(pos))};
}

// Whether the element shows its text the way a code is shown: bold, large,
// spaced out or monospaced, or named for a code.
bool is_emphasised(const HtmlElement& element) {
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
    switch (element.tag) {
        case GUMBO_TAG_B:
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_BIG:
        case GUMBO_TAG_CODE:
        case GUMBO_TAG_KBD:
        case GUMBO_TAG_SAMP:
        case GUMBO_TAG_TT:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_MARK:
            return true;
        case GUMBO_TAG_FONT: {
            const std::string_view size = attribute_of(element, "size");
            if (!size.empty() &&
                (size.front() == '+' || (is_ascii_digit(size.front()) && size.front() >= '4'))) {
                return true;
            }
            break;
        }
        default:
            break;
    }
    for (const char* name : {"class", "id"}) {
        const std::string folded = fold_case(attribute_of(element, name));
        if (folded.find("code") != std::string::npos || folded.find("otp") != std::string::npos ||
            folded.find("verif") != std::string::npos) {
            return true;
        }
    }
    const std::string style = fold_case(attribute_of(element, "style"));
    if (style.empty()) return false;
    if (const std::string_view weight = css_value(style, "font-weight"); !weight.empty()) {
        if (weight.starts_with("bold")) return true;
        if (css_number(weight).first >= 600) return true;
    }
    if (const std::string_view size = css_value(style, "font-size"); !size.empty()) {
        if (size.find("large") != std::string_view::npos) return true;
        const auto [number, unit] = css_number(size);
        if ((unit.starts_with("px") && number >= 18) || (unit.starts_with("pt") && number >= 14) ||
            ((unit.starts_with("em") || unit.starts_with("rem")) && number >= 1.3) ||
            (unit.starts_with("%") && number >= 130)) {
            return true;
        }
    }
    if (const std::string_view spacing = css_value(style, "letter-spacing"); !spacing.empty()) {
        if (css_number(spacing).first > 0) return true;
    }
    const std::string_view family = css_value(style, "font-family");
    return family.find("mono") != std::string_view::npos ||
           family.find("courier") != std::string_view::npos ||
           family.find("consolas") != std::string_view::npos ||
           family.find("menlo") != std::string_view::npos;
}

// Whether the element keeps the line breaks of its text: preformatted
// elements, and white-space: pre, pre-wrap or pre-line.
bool keeps_lines(const HtmlElement& element) {
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
    switch (element.tag) {
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_XMP:
        case GUMBO_TAG_PLAINTEXT:
            return true;
        default:
            break;
    }
    const std::string_view style = attribute_of(element, "style");
    if (style.empty()) return false;
    return css_value(fold_case(style), "white-space").starts_with("pre");
}

// The body's text as it reads: block elements on lines of their own, the
// cells of a row on one line with tabs between them, inline elements run
// together (so a code split over several spans is one word again), with the
// text of each http(s) link noted.
class HtmlFlattener final : public HtmlVisitor {
public:
    explicit HtmlFlattener(TextBuilder& out) : out_(out) {}

    bool enter(const HtmlElement& element) override {
        if (is_never_shown(element)) return false;
        separate(element);
        unsigned char flags = 0;
        if (is_emphasised(element)) {
            flags |= kEmphasis;
            ++emphasis_;
        }
        if (keeps_lines(element)) {
            flags |= kLines;
            ++lines_;
        }
        if (element.tag == GUMBO_TAG_A && element.tag_namespace == GUMBO_NAMESPACE_HTML) {
            if (std::string href = href_of(element); is_web_url(href)) {
                flags |= kLink;
                open_.push_back(anchors_.size());
                anchors_.push_back({out_.size(), out_.size(), std::move(href), looks_like_button(element)});
            }
        }
        if (element.tag == GUMBO_TAG_IMG && !open_.empty()) {
            // An image button speaks through its alt text.
            anchors_[open_.back()].button = true;
            out_.gap(Gap::Space);
            out_.add(attribute_of(element, "alt"), emphasis_ > 0, false);
            out_.gap(Gap::Space);
        }
        flags_.push_back(flags);
        return true;
    }

    void leave(const HtmlElement& element) override {
        const unsigned char flags = flags_.back();
        flags_.pop_back();
        if (flags & kEmphasis) --emphasis_;
        if (flags & kLines) --lines_;
        if (flags & kLink) {
            anchors_[open_.back()].end = out_.size();
            open_.pop_back();
        }
        separate(element);
    }

    void text(std::string_view text) override { out_.add(text, emphasis_ > 0, lines_ > 0); }

    bool done() const override { return out_.full(); }

    std::vector<MailAnchor> take_anchors() {
        for (const std::size_t index : open_) anchors_[index].end = out_.size();
        return std::move(anchors_);
    }

private:
    static constexpr unsigned char kEmphasis = 1;
    static constexpr unsigned char kLink = 2;
    static constexpr unsigned char kLines = 4;

    void separate(const HtmlElement& element) {
        switch (flow_of(element)) {
            case Flow::Block:
                out_.gap(Gap::Line);
                break;
            case Flow::Cell:
                out_.gap(Gap::Cell);
                break;
            case Flow::Inline:
                break;
        }
    }

    TextBuilder& out_;
    int emphasis_ = 0;
    int lines_ = 0;                     // elements open that keep the line breaks of their text
    std::vector<unsigned char> flags_;  // one for every element entered and not yet left
    std::vector<MailAnchor> anchors_;
    std::vector<std::size_t> open_;  // the links the walk is inside
};

void index_part(MailPart& part) {
    part.folded = fold_case(part.text);
    part.addresses = addresses_in_text(part.text);
    std::size_t address = 0;
    for (const WordHit& hit : find_words(part.folded)) {
        while (address < part.addresses.size() && part.addresses[address].end <= hit.begin) ++address;
        if (address < part.addresses.size() && part.addresses[address].begin < hit.end) continue;
        part.hits.push_back(hit);
    }
    part.line_starts.push_back(0);
    for (std::size_t i = 0; i < part.text.size(); ++i) {
        if (part.text[i] == '\n') part.line_starts.push_back(i + 1);
    }
    part.promo_lines.assign(part.line_starts.size(), 0);
    for (const WordHit& hit : part.hits) {
        if (hit.kind == WordKind::Promo) part.promo_lines[part.line_of(hit.begin)] = 1;
    }
}

}  // namespace

std::size_t MailPart::line_of(std::size_t pos) const {
    const auto after = std::upper_bound(line_starts.begin(), line_starts.end(), pos);
    return static_cast<std::size_t>(after - line_starts.begin()) - 1;
}

std::size_t MailPart::line_end(std::size_t line) const {
    return line + 1 < line_starts.size() ? line_starts[line + 1] - 1 : text.size();
}

bool MailPart::emphasised(std::size_t begin, std::size_t end) const {
    return !emphasis.empty() && end > begin && emphasis[begin] && emphasis[end - 1];
}

bool MailPart::has_positive_word() const {
    return std::any_of(hits.begin(), hits.end(), [](const WordHit& hit) { return is_positive(hit.kind); });
}

bool MailPart::has_negative_word() const {
    return std::any_of(hits.begin(), hits.end(), [](const WordHit& hit) { return is_negative(hit.kind); });
}

std::size_t MailPart::first_hit_from(std::size_t pos) const {
    const auto first = std::lower_bound(hits.begin(), hits.end(), pos,
                                        [](const WordHit& hit, std::size_t at) { return hit.begin < at; });
    return static_cast<std::size_t>(first - hits.begin());
}

MailPart read_plain_part(std::string_view text, std::size_t limit) {
    TextBuilder builder(limit);
    builder.add(text, false, true);
    MailPart part;
    part.text = builder.take_text();
    index_part(part);
    return part;
}

MailPart read_html_part(std::string_view html, std::size_t limit) {
    return read_html_part(HtmlDocument(html), limit);
}

MailPart read_html_part(const HtmlDocument& html, std::size_t limit) {
    TextBuilder builder(limit);
    HtmlFlattener flattener(builder);
    MailPart part;
    if (walk_html(html, flattener)) {
        part.anchors = flattener.take_anchors();
        part.text = builder.take_text();
        part.emphasis = builder.take_emphasis();
    }
    index_part(part);
    return part;
}

bool is_web_url(std::string_view url) noexcept {
    return (url.size() > 7 && starts_with_ascii_folded(url, "http://")) ||
           (url.size() > 8 && starts_with_ascii_folded(url, "https://"));
}

}  // namespace skorvane
