// The addresses a message points to, for the reading pane to make clickable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace skorvane {

class HtmlDocument;

struct MessageLink {
    std::string text;  // what the message shows for the link
    std::string url;   // where it leads

    bool operator==(const MessageLink&) const = default;
};

// Every link of a message's HTML body in document order: each <a> whose href
// is an http:, https: or mailto: address (the scheme in any case, something
// after it). `url` is the href with entities decoded, without the white space
// around it and the tabs and line breaks inside it, as a browser follows it;
// `text` is the visible text of the link with each run of white space shown as
// one space, trimmed, or the alt text of its images when it has no text. Other
// links (relative, javascript:, tel:, fragments) are left out. Never throws;
// empty when there are none or the HTML cannot be read.
std::vector<MessageLink> links_in_html(std::string_view html) noexcept;

// The same links of a body parsed before (see HtmlDocument).
std::vector<MessageLink> links_in_html(const HtmlDocument& html) noexcept;

struct TextAddress {
    std::size_t begin = 0;  // byte range of the address in the text
    std::size_t end = 0;
    std::string url;  // the address itself, or "mailto:" and the address for an e-mail address
};

// The http:// and https:// addresses and the e-mail addresses written in plain
// text, in order, none overlapping. An address ends at white space, at quotes
// and angle brackets, and before punctuation that closes the sentence around
// it: trailing . , ; : ! ? ' * are left out, and so is a trailing ), ] or }
// that has no partner inside the address. Bytes that are not UTF-8 end an
// address. Never throws; linear in the size of the text.
std::vector<TextAddress> addresses_in_text(std::string_view text) noexcept;

}  // namespace skorvane
