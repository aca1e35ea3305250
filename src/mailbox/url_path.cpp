/*
 * Handles the two dot segments itself, because percent-encoding leaves dots as they are.
 */
#include "mailbox/url_path.h"

namespace skorvane {

std::string path_segment(std::string_view text, const std::function<std::string(std::string_view)>& escape) {
    if (text == ".") return "%2E";
    if (text == "..") return "%2E%2E";
    return escape(text);
}

}  // namespace skorvane
