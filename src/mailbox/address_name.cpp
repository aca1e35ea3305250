/*
 * Turns typed text into a lower-case name in one pass, or refuses it whole.
 */
#include "mailbox/address_name.h"

namespace skorvane {

std::optional<std::string> address_name(std::string_view typed) {
    // Checking the length first is enough: each accepted character yields exactly one in the
    // result.
    if (typed.size() < shortest_name || typed.size() > longest_name) return std::nullopt;
    std::string name;
    name.reserve(typed.size());
    for (const char c : typed) {
        if (c >= 'A' && c <= 'Z') {
            name.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_') {
            name.push_back(c);
        } else {
            return std::nullopt;
        }
    }
    return name;
}

}  // namespace skorvane
