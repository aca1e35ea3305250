// One part of a mail (its subject, its plain text or its HTML body) as the
// search for its confirmation code and link reads it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/message_links.h"
#include "text/verification_words.h"

namespace skorvane {

class HtmlDocument;

// A link of the HTML body.
struct MailAnchor {
    std::size_t begin = 0;  // its text in MailPart::text
    std::size_t end = 0;
    std::string href;     // http or https, entities decoded
    bool button = false;  // drawn as a button: a styled box or an image
};

struct MailPart {
    std::string text;                     // see read_plain_part() and read_html_part()
    std::string folded;                   // fold_case(text)
    std::vector<unsigned char> emphasis;  // one flag a byte of text; empty for plain text
    std::vector<MailAnchor> anchors;
    std::vector<TextAddress> addresses;  // the URLs and e-mail addresses written in the text
    std::vector<WordHit> hits;           // the known words of the text outside those addresses
    std::vector<std::size_t> line_starts;
    std::vector<char> promo_lines;  // per line: whether it advertises

    // The line that byte `pos` is in, and where that line ends (its '\n' or the end).
    std::size_t line_of(std::size_t pos) const;
    std::size_t line_end(std::size_t line) const;
    // Whether [begin, end) is emphasised from end to end.
    bool emphasised(std::size_t begin, std::size_t end) const;
    bool has_positive_word() const;
    bool has_negative_word() const;
    // Index of the first hit that begins at or after `pos`.
    std::size_t first_hit_from(std::size_t pos) const;
};

// Plain text as it reads: each run of white space one space, line ends kept,
// invisible characters dropped. At most about `limit` bytes of it.
MailPart read_plain_part(std::string_view text, std::size_t limit);

// The text an HTML body shows, in the same form: block elements on lines of
// their own, the cells of a table row on one line with tabs between them,
// the line breaks of preformatted text kept, inline elements run together (so a code split over several spans is one
// word again); with the emphasis of every byte and the http(s) links. At most
// about `limit` bytes of it; empty when the HTML cannot be read.
MailPart read_html_part(std::string_view html, std::size_t limit);
MailPart read_html_part(const HtmlDocument& html, std::size_t limit);

// Whether `url` is an http:// or https:// address with something after the scheme.
bool is_web_url(std::string_view url) noexcept;

}  // namespace skorvane
