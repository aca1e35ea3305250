// Tells whether gumbo's work on a piece of markup stays in proportion to its size.
#pragma once

#include <cstddef>
#include <string_view>

namespace skorvane {

// Gumbo searches its stack of open elements and its list of active formatting
// elements for nearly every token, text characters included, and compares each
// attribute of a tag with the ones before it. Within these bounds every token
// costs at most a few hundred steps; past them a small message can keep the
// parser busy for seconds. No real message comes near any of them.
struct ParserLimits {
    // Elements open inside one another. Formatting elements that the parser
    // opens again by itself (<p><b>x</p>y puts y into a new b) count too: they
    // can pile up with every paragraph.
    std::size_t depth = 128;
    // Entries of the list of formatting elements that are open or were closed
    // implicitly (markers of table cells included).
    std::size_t formatting = 64;
    // Formatting elements opened again by the parser, for every KiB of input
    // (beyond a first thousand): each one is a copy with all its attributes.
    std::size_t reopened_per_kib = 256;
    // Attributes of one tag.
    std::size_t attributes_per_tag = 64;
    // Attributes of all <html> and <body> tags together: later ones are merged
    // into the first.
    std::size_t merged_attributes = 256;
};

// Follows `html` in one linear pass with a simplified model of the tree
// builder's stack of open elements and list of active formatting elements, and
// tells whether the markup stays within `limits`. The model errs towards deeper
// nesting and longer lists than the parser would build, so an answer of true
// bounds the parser's work; false means the markup is to be read without a
// tree.
bool fits_parser_limits(std::string_view html, const ParserLimits& limits = {});

}  // namespace skorvane
