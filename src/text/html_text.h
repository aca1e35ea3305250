// Readable text out of a message's HTML body.
#pragma once

#include <string>
#include <string_view>

namespace skorvane {

// Every text node of the document in order (the title first), script and style
// left out, each stripped of surrounding white space, empty ones dropped, joined
// with "\n". Never throws; "" when nothing readable is there.
std::string extract_text_from_html(std::string_view html);

}  // namespace skorvane
