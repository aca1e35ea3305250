// The table of HTML's named character references.
#pragma once

#include <cstddef>
#include <string_view>

namespace skorvane {

struct NamedReference {
    std::string_view name;        // without the '&'; with its ';', except for the legacy names
    std::string_view characters;  // UTF-8
};

// Every named reference, sorted by the bytes of its name.
extern const NamedReference kNamedReferences[];
extern const std::size_t kNamedReferenceCount;

// The length of the longest name, and of the longest legacy name (one that
// also counts without its ';').
inline constexpr std::size_t kLongestReferenceName = 32;
inline constexpr std::size_t kLongestLegacyName = 6;

}  // namespace skorvane
