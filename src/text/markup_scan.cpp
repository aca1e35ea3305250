#include "text/markup_scan.h"

#include <cstring>

namespace skorvane {

namespace {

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

// Whether the content of an HTML element `tag` is raw text, and of which kind.
bool has_raw_text(GumboTag tag, MarkupToken::RawKind& kind) {
    switch (tag) {
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_TEXTAREA:
            kind = MarkupToken::RawKind::kEscapable;
            return true;
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_XMP:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_PLAINTEXT:
            kind = MarkupToken::RawKind::kLiteral;
            return true;
        default:
            return false;
    }
}

}  // namespace

bool MarkupScanner::next(bool foreign, MarkupToken& token) {
    while (pos_ < html_.size()) {
        if (raw_pending_) {
            raw_pending_ = false;
            const std::size_t begin = pos_;
            pos_ = raw_tag_ == GUMBO_TAG_PLAINTEXT ? html_.size() : raw_text_end(pos_, raw_name_);
            if (pos_ == begin) continue;
            token = MarkupToken{};
            token.kind = MarkupToken::Kind::kRawText;
            has_raw_text(raw_tag_, token.raw);
            token.tag = raw_tag_;
            token.text = html_.substr(begin, pos_ - begin);
            return true;
        }

        // A text run goes on up to the first '<' that starts markup.
        const std::size_t begin = pos_;
        std::size_t at = begin;
        while (true) {
            const void* found = std::memchr(html_.data() + at, '<', html_.size() - at);
            if (!found) {
                at = html_.size();
                break;
            }
            at = static_cast<std::size_t>(static_cast<const char*>(found) - html_.data());
            if (at + 1 < html_.size()) {
                const char next = html_[at + 1];
                if (is_ascii_alpha(next) || next == '!' || next == '?') break;
                if (next == '/' && at + 2 < html_.size()) break;  // "</" at the very end is text
            }
            ++at;
        }
        if (at > begin) {
            token = MarkupToken{};
            token.text = html_.substr(begin, at - begin);
            pos_ = at;
            return true;
        }
        bool produced = false;
        pos_ = markup_end(at, foreign, token, produced);
        if (produced) return true;
    }
    return false;
}

// Reads the markup that starts with the '<' at `pos`; returns where the input
// goes on. `produced` is set when `token` was filled.
std::size_t MarkupScanner::markup_end(std::size_t pos, bool foreign, MarkupToken& token, bool& produced) {
    const char next = html_[pos + 1];
    if (is_ascii_alpha(next)) {
        token = MarkupToken{};
        token.kind = MarkupToken::Kind::kStartTag;
        const std::size_t end = read_tag(pos + 1, token);
        if (end == 0) return html_.size();  // a tag cut off by the end of input is dropped
        produced = true;
        MarkupToken::RawKind kind;
        if (!foreign && has_raw_text(token.tag, kind)) {
            raw_pending_ = true;
            raw_tag_ = token.tag;
            raw_name_ = gumbo_normalized_tagname(token.tag);
        }
        return end;
    }
    if (next == '/') {
        const char after = html_[pos + 2];
        if (after == '>') return pos + 3;                            // "</>" is dropped
        if (!is_ascii_alpha(after)) return skip_past(pos + 2, ">");  // a bogus comment
        token = MarkupToken{};
        token.kind = MarkupToken::Kind::kEndTag;
        const std::size_t end = read_tag(pos + 2, token);
        if (end == 0) return html_.size();
        produced = true;
        return end;
    }
    if (next == '!') {
        const std::string_view rest = html_.substr(pos + 2);
        if (rest.substr(0, 2) == "--") return comment_end(pos + 4);
        if (foreign && rest.substr(0, 7) == "[CDATA[") {
            const std::size_t begin = pos + 9;
            const std::size_t close = html_.find("]]>", begin);
            const std::size_t end = close == std::string_view::npos ? html_.size() : close;
            if (end > begin) {
                token = MarkupToken{};
                token.kind = MarkupToken::Kind::kRawText;
                token.text = html_.substr(begin, end - begin);
                produced = true;
            }
            return close == std::string_view::npos ? html_.size() : close + 3;
        }
        return skip_past(pos + 2, ">");  // a document type declaration or a bogus comment
    }
    return skip_past(pos + 1, ">");  // "<?": a processing instruction, read as a bogus comment
}

std::size_t MarkupScanner::skip_past(std::size_t pos, std::string_view terminator) const {
    const std::size_t end = html_.find(terminator, pos);
    return end == std::string_view::npos ? html_.size() : end + terminator.size();
}

std::size_t MarkupScanner::comment_end(std::size_t pos) const {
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

// Reads the tag whose name starts at `name_start` up to its '>', the way the
// tokenizer's tag and attribute states do. Returns the position after the '>',
// 0 when the input ends first.
std::size_t MarkupScanner::read_tag(std::size_t name_start, MarkupToken& token) const {
    const std::size_t n = html_.size();
    std::size_t i = name_start;
    while (i < n && !is_tag_space(html_[i]) && html_[i] != '/' && html_[i] != '>') ++i;
    token.text = html_.substr(name_start, i - name_start);
    token.tag = gumbo_tagn_enum(token.text.data(), static_cast<unsigned>(token.text.size()));
    const std::size_t attributes_start = i;

    enum class State { kBeforeName, kAfterName, kBeforeValue } state = State::kBeforeName;
    while (i < n) {
        const char c = html_[i];
        if (is_tag_space(c)) {
            ++i;
            continue;
        }
        if (state == State::kBeforeValue) {
            if (c == '>') break;
            if (c == '"' || c == '\'') {
                const std::size_t close = html_.find(c, i + 1);
                if (close == std::string_view::npos) return 0;
                i = close + 1;
            } else {
                while (i < n && !is_tag_space(html_[i]) && html_[i] != '>') ++i;
            }
            state = State::kBeforeName;
            continue;
        }
        if (c == '>') break;
        if (c == '/') {
            ++i;
            if (i < n && html_[i] == '>') {
                token.self_closing = true;
                break;
            }
            state = State::kBeforeName;
            continue;
        }
        if (c == '=' && state == State::kAfterName) {
            state = State::kBeforeValue;
            ++i;
            continue;
        }
        // A new attribute name; its first character may be '='.
        ++token.attribute_count;
        ++i;
        while (i < n && !is_tag_space(html_[i]) && html_[i] != '/' && html_[i] != '>' && html_[i] != '=') ++i;
        state = State::kAfterName;
    }
    if (i >= n) return 0;
    token.attributes = html_.substr(attributes_start, i - attributes_start);
    return i + 1;
}

// Where the raw text that starts at `pos` ends: at the end tag "</name" followed
// by white space, '/' or '>', or at the end of the input.
std::size_t MarkupScanner::raw_text_end(std::size_t pos, std::string_view name) const {
    while (true) {
        const std::size_t close = html_.find("</", pos);
        if (close == std::string_view::npos) return html_.size();
        const std::size_t stop = close + 2 + name.size();
        if (stop < html_.size() && starts_with_nocase(html_.substr(close + 2), name)) {
            const char c = html_[stop];
            if (is_tag_space(c) || c == '/' || c == '>') return close;
        }
        pos = close + 2;
    }
}

}  // namespace skorvane
