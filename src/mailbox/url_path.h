// Building URL paths from opaque texts.
#pragma once

#include <string>
#include <string_view>

namespace skorvane {

// `text` as exactly one path segment: every byte except the unreserved
// A-Z a-z 0-9 - . _ ~ is percent-encoded, and a segment that would read "." or
// ".." has its dots encoded too, so it can never act as a dot-segment.
std::string path_segment(std::string_view text);

}  // namespace skorvane
