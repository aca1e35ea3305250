// A message's HTML body made safe to show formatted: only markup that lays out
// text stays, and nothing in it can run, submit or fetch anything.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skorvane {

struct SanitizedHtml {
    // False when the parser refused the markup (too large, too deeply nested):
    // there is no formatted form of it then, and `html` is empty.
    bool parsed = false;
    std::string html;
    // Images whose source is elsewhere than in the message itself: never
    // shown, their source taken out.
    std::size_t remote_images = 0;
    // Images that refer to a part of the message ("cid:"), kept as they are.
    std::size_t inline_images = 0;
};

// Builds the body anew from its parse, keeping what formats text (headings,
// paragraphs, emphasis, lists, tables, links, images) and dropping the rest.
// <script>, <style>, <form> and its controls, <iframe>, <object>, <embed>,
// <svg>, <math>, <template>, <head> and the like go with everything inside
// them; other unknown elements leave their content. Only known harmless
// attributes stay: never an event handler, a link only to http, https or
// mailto, an image's source only as "cid:", a style only without url(),
// imports or expressions. Text and values are escaped anew.
SanitizedHtml sanitize_html(std::string_view html);

}  // namespace skorvane
