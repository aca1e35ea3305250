// Keeps markup from nesting elements deeper than the parser copes with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skorvane {

// Deepest nesting of elements that markup keeps. Browsers stop nesting at a
// similar depth; no real message comes near it.
inline constexpr std::size_t kMaxElementDepth = 512;

// Gumbo rescans the stack of open elements for nearly every tag, so each
// level of nesting slows down every later tag: 100,000 unclosed <div> take
// the parser half a minute. This follows the markup with a simplified model of
// the tree builder's stack, and every start tag that would open an element
// deeper than `max_depth` is replaced by "<wbr>", an empty element with no
// content: the text around it stays as it was, split at the same place.
//
// The model errs towards deeper nesting than the parser would build, so it is
// an upper bound for the usual ways of leaving elements open.
//
// Returns "" when no tag had to be replaced (the markup is used as it is),
// otherwise the markup with its replacements.
std::string limit_nesting(std::string_view html, std::size_t max_depth = kMaxElementDepth);

}  // namespace skorvane
