// Building URL paths from opaque texts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace skorvane {

// `text` as exactly one path segment: `escape` percent-encodes every byte but
// the unreserved A-Z a-z 0-9 - . _ ~ (libcurl's curl_easy_escape does), and a
// segment that would read "." or ".." has its dots encoded too, so it can
// never act as a dot-segment.
std::string path_segment(std::string_view text, const std::function<std::string(std::string_view)>& escape);

}  // namespace skorvane
