// A message's HTML body parsed once, for everything that is read from it.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "text/html_parse.h"

namespace skorvane {

// The one parse of `html` (see HtmlParse, with html_memory_limit), or, when
// the parser refuses the markup, nothing but the markup itself, for the
// readings without a tree. Its text, its code and link and its links are all
// read from the same document (extract_text_from_html, find_verification,
// links_in_html), so a body is parsed once however much is read from it.
// Refers to `html`, which must outlive it. Not copyable; never throws.
class HtmlDocument {
public:
    explicit HtmlDocument(std::string_view html) noexcept;
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    std::string_view html() const noexcept { return html_; }

    // The document node of the tree; nullptr when there is none (empty input,
    // or markup the parser refused), and the markup is read without one.
    const GumboNode* tree() const noexcept { return parse_ ? parse_->document() : nullptr; }

    // Memory the tree holds (0 without one).
    std::size_t memory_used() const noexcept { return parse_ ? parse_->memory_used() : 0; }

private:
    std::string_view html_;
    std::optional<HtmlParse> parse_;
};

}  // namespace skorvane
