// A message's HTML body made safe to show formatted: only markup that lays out
// text stays, and nothing in it can run, submit or fetch anything.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skorvane {

// Tables nested in one another that keep their form; deeper ones are written
// as plain blocks inside the cell that holds them.
inline constexpr int kMostTableDepth = 8;

struct SanitizedHtml {
    // False when there is no formatted form of the markup, and `html` is empty:
    // the parser refused it (too large, too deeply nested), or what would be
    // kept is still too costly for a text view to lay out (`too_costly`).
    bool parsed = false;
    // The markup parsed, but its kept form has too many table cells, too much
    // text in deeply nested tables, words too long to wrap cheaply, or a height
    // that the view's layout cannot reach: the mail is to be shown as text.
    bool too_costly = false;
    std::string html;
    // Images whose source is elsewhere than in the message itself: never
    // shown, their source taken out.
    std::size_t remote_images = 0;
    // Images that refer to a part of the message ("cid:"), kept as they are.
    std::size_t inline_images = 0;
    // The estimated work of laying out what is kept, in units of a character
    // of plain text at the top level; and the estimated height of its layout
    // in pixels. What the cost check weighs.
    double layout_work = 0;
    double layout_height = 0;
};

// Builds the body anew from its parse, keeping what formats text (headings,
// paragraphs, emphasis, lists, tables, links, images) and dropping the rest.
// <script>, <style>, <form> and its controls, <iframe>, <object>, <embed>,
// <svg>, <math>, <template>, <head> and the like go with everything inside
// them; other unknown elements leave their content, and what the mail hides
// from sight (the hidden attribute; display:none, visibility:hidden, opacity:0,
// a zero font size, a zero height with overflow:hidden) goes with its content.
// Only known harmless attributes stay: never an event handler, a link only to
// http, https or mailto, an image's source only as "cid:". A style is rebuilt
// from its declarations of the properties that text views lay out, each value
// checked and every length clamped (see kept_style in the source), and goes
// whole when it holds url(), imports, expressions or escapes. Sizes in
// attributes are clamped alike, colours kept only when well formed, tables
// nested deeper than kMostTableDepth flattened into their parent. Text and
// values are escaped anew.
SanitizedHtml sanitize_html(std::string_view html);

}  // namespace skorvane
