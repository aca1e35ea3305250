#include "text/html_document.h"

namespace skorvane {

HtmlDocument::HtmlDocument(std::string_view html) noexcept : html_(html) {
    if (html.empty()) return;
    parse_.emplace(html, html_memory_limit(html.size()));
    // A parse that gave up may have taken its whole budget: that goes back at
    // once rather than staying while the markup is read without a tree.
    if (!parse_->document()) parse_.reset();
}

}  // namespace skorvane
