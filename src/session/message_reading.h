// Everything the reading pane takes out of a loaded message, worked out once,
// off the GUI thread: its readable text, its code and link, and its links.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mailbox/mailbox_types.h"
#include "text/message_links.h"
#include "text/verification.h"

namespace skorvane {

struct MessageReading {
    // The text taken from the HTML body when there is no plain text; absent
    // when it was not needed ("" when the HTML held nothing readable).
    std::optional<std::string> html_text;
    Verification verification;
    // The links of the HTML body, then the addresses written in the text that
    // are not among them, each address once.
    std::vector<MessageLink> links;
};

// Pure and bounded in cost for any message; may take a while for a large one.
// The HTML body is parsed once for all of it. Under a ParseStop that says stop
// it ends early with what it has.
MessageReading read_message(const Message& message);

}  // namespace skorvane
