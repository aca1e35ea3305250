// Readable text out of a message's HTML body.
#pragma once

#include <string>
#include <string_view>

namespace skorvane {

class HtmlDocument;

// The text a browser gives as the innerText of the body, under its default
// style sheet and the inline style attributes' "display" and "white-space":
// inline content runs on within its line, white space collapses as CSS lays
// it out, block elements begin and end lines, a paragraph has a blank line
// before and after it, <br> breaks the line, the cells of a table row are
// separated by tabs and its rows by line breaks; <pre> and white-space: pre*
// keep their white space. Nothing comes of what is not rendered: the head,
// title, script, style, template, comments, form controls and images,
// elements with the hidden attribute or display: none, the content of a
// closed <details> but for its summary. No style sheet is read. Lines of
// nothing but white space at the start and the end are dropped. Never throws;
// "" when nothing readable is there.
//
// Markup that the parser could not build a tree of in time proportional to its
// size (see HtmlParse) is read by extract_text_without_tree instead.
std::string extract_text_from_html(std::string_view html);

// The same text of a document parsed before (see HtmlDocument).
std::string extract_text_from_html(const HtmlDocument& document);

// The same text read without building a tree, in one linear pass over the
// markup (walk_html_without_tree): for ordinary markup it is the text of
// extract_text_from_html, but where the parser rearranges the tree (text moved
// out in front of a table, a block split by the end of a formatting element).
std::string extract_text_without_tree(std::string_view html);

}  // namespace skorvane
