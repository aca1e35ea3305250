// One gumbo parse whose memory is bounded and released in one piece.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string_view>

#include "text/gumbo_arena.h"

namespace skorvane {

// Parses `html` leniently into a document tree that lives as long as this
// object. The parse gives up, leaving no tree, when it would need more than
// `memory_limit` bytes (markup can be written to make the parser clone
// elements over and over, and that must not exhaust the machine), and does not
// start when the markup passes the limits of fits_parser_limits (nesting,
// formatting elements, attributes: past them the parser's work grows with the
// square of the input). Either way the cost stays proportional to the input.
class HtmlParse {
public:
    HtmlParse(std::string_view html, std::size_t memory_limit) noexcept;
    HtmlParse(const HtmlParse&) = delete;
    HtmlParse& operator=(const HtmlParse&) = delete;

    // The document node, or nullptr when the parse gave up.
    const GumboNode* document() const noexcept { return output_ ? output_->document : nullptr; }

    // Memory the parse took from the system.
    std::size_t memory_used() const noexcept { return arena_.reserved_bytes(); }

private:
    GumboArena arena_;
    GumboOutput* output_ = nullptr;
};

// The memory limit used for an input of `input_size` bytes: room for a tree
// of ordinary markup, which needs a few tens of bytes per input byte, up to a
// fixed most. Inputs that need more are the ones to read without a tree.
std::size_t html_memory_limit(std::size_t input_size) noexcept;

// How many parses this thread has begun, refused ones included: a parse is the
// costly part of reading a body, and tests and benchmarks count them.
std::size_t html_parses_begun() noexcept;

}  // namespace skorvane
