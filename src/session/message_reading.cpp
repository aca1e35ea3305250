#include "session/message_reading.h"

#include <unordered_set>

#include "text/gumbo_arena.h"
#include "text/html_document.h"
#include "text/html_text.h"

namespace skorvane {

MessageReading read_message(const Message& message) {
    MessageReading reading;
    // The HTML body is parsed once, for its text, its code and its links alike.
    const HtmlDocument html(message.html);
    // Work nobody wants any more (see ParseStop) ends between the steps; what
    // it returns then is dropped.
    if (ParseStop::now()) return reading;
    if (message.text.empty() && !message.html.empty()) reading.html_text = extract_text_from_html(html);
    const std::string& body = message.text.empty() ? reading.html_text.value_or(std::string{}) : message.text;
    if (ParseStop::now()) return reading;
    reading.verification = find_verification(message.subject.value_or(std::string{}), message.text, html);

    if (ParseStop::now()) return reading;
    reading.links = links_in_html(html);
    std::unordered_set<std::string> listed;
    for (const MessageLink& link : reading.links) listed.insert(link.url);
    for (const TextAddress& address : addresses_in_text(body)) {
        if (!listed.insert(address.url).second) continue;
        reading.links.push_back({body.substr(address.begin, address.end - address.begin), address.url});
    }
    return reading;
}

}  // namespace skorvane
