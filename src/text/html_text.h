// Readable text out of a message's HTML body.
#pragma once

#include <string>
#include <string_view>

namespace skorvane {

class HtmlDocument;

// Every text node of the document in order (the title first), script and style
// left out, each stripped of surrounding white space, empty ones dropped, joined
// with "\n". Never throws; "" when nothing readable is there.
//
// Markup that the parser could not build a tree of in time proportional to its
// size (see HtmlParse) is read by extract_text_without_tree instead.
std::string extract_text_from_html(std::string_view html);

// The same text of a document parsed before (see HtmlDocument).
std::string extract_text_from_html(const HtmlDocument& document);

// The same kind of text read without building a tree, in one linear pass: one
// line for every run of text between two pieces of markup, in the order of the
// input, with character references decoded and the content of script and
// style left out. For ordinary markup the lines are those of
// extract_text_from_html but for the parser's rearrangements (text moved out
// of tables, misnested formatting, runs joined across markup it ignores).
std::string extract_text_without_tree(std::string_view html);

}  // namespace skorvane
