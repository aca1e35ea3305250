// Sets of HTML elements the tree builder treats alike, shared by the readers
// that follow its rules without building a tree.
#pragma once

#include <gumbo.h>

#include <array>
#include <cstddef>

namespace skorvane::tag_sets {

// Which tags belong to a set, asked in constant time.
class TagSet {
public:
    // Takes the list by reference and deduces its length N, so one constructor serves every array
    // in this header whatever its size. The list is only read while the table is filled and no
    // reference to it is kept, so later lookups never go back to it. The order of the tags doesn't
    // matter, and a tag listed twice sets the same flag twice. Being constexpr, it lets the sets
    // below be filled during compilation, so they are ready before any code that runs at startup
    // could ask them. It is explicit so that a plain array never turns into a set unnoticed.
    template <std::size_t N>
    constexpr explicit TagSet(const std::array<GumboTag, N>& tags) {
        // The enum value itself is the index, so a tag numbered 7 sets slot 7 and no other. There
        // is no range check here, unlike in contains(): each listed tag must lie between 0 and
        // GUMBO_TAG_LAST. For a set declared constexpr the compiler enforces this, because an
        // index outside the array is not a constant expression and the build stops. A set filled
        // at run time would have no such guard.
        for (const GumboTag tag : tags) marked_[tag] = true;
    }

    // The range test has to come first: && stops there, so a value past the table answers false
    // instead of reading beyond it. The cast to an unsigned type covers negative values too, since
    // they become very large numbers and fail the same test. A tag that is in range but was not
    // listed also answers false. Only the tag is looked at, never its namespace, so an SVG or
    // MathML element gets the same answer as an HTML element with the same tag. Callers for whom
    // that matters must check the namespace before asking, as default_display does.
    constexpr bool contains(GumboTag tag) const {
        return static_cast<std::size_t>(tag) < marked_.size() && marked_[tag];
    }

private:
    // One flag for each tag value, with one slot more than GUMBO_TAG_LAST because that value is
    // itself a valid index: if it were 5, the slots would be 0 to 5, six in all. The empty braces
    // set every flag to false, and the constructor relies on this, as it only ever writes true.
    // Without them, unlisted tags would hold indeterminate values and the table could not be used
    // as a compile-time constant. The size follows the enum in gumbo.h, so the table grows with it
    // when the code is rebuilt.
    std::array<bool, GUMBO_TAG_LAST + 1> marked_{};
};

// Elements that never have content (void elements).
inline constexpr std::array<GumboTag, 21> void_elements = {
    GUMBO_TAG_AREA,   GUMBO_TAG_BASE,  GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR,
    GUMBO_TAG_COL,    GUMBO_TAG_EMBED, GUMBO_TAG_FRAME,    GUMBO_TAG_HR,      GUMBO_TAG_IMAGE,
    GUMBO_TAG_IMG,    GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN,   GUMBO_TAG_LINK,    GUMBO_TAG_MENUITEM,
    GUMBO_TAG_META,   GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE,   GUMBO_TAG_TRACK,   GUMBO_TAG_WBR,
    GUMBO_TAG_ISINDEX};

// The "special" elements of the HTML tree builder: an ordinary end tag's
// search of the stack of open elements stops at them.
inline constexpr std::array<GumboTag, 90> special_elements = {GUMBO_TAG_ADDRESS,
                                                              GUMBO_TAG_APPLET,
                                                              GUMBO_TAG_AREA,
                                                              GUMBO_TAG_ARTICLE,
                                                              GUMBO_TAG_ASIDE,
                                                              GUMBO_TAG_BASE,
                                                              GUMBO_TAG_BASEFONT,
                                                              GUMBO_TAG_BGSOUND,
                                                              GUMBO_TAG_BLOCKQUOTE,
                                                              GUMBO_TAG_BODY,
                                                              GUMBO_TAG_BR,
                                                              GUMBO_TAG_BUTTON,
                                                              GUMBO_TAG_CAPTION,
                                                              GUMBO_TAG_CENTER,
                                                              GUMBO_TAG_COL,
                                                              GUMBO_TAG_COLGROUP,
                                                              GUMBO_TAG_DD,
                                                              GUMBO_TAG_DETAILS,
                                                              GUMBO_TAG_DIR,
                                                              GUMBO_TAG_DIV,
                                                              GUMBO_TAG_DL,
                                                              GUMBO_TAG_DT,
                                                              GUMBO_TAG_EMBED,
                                                              GUMBO_TAG_FIELDSET,
                                                              GUMBO_TAG_FIGCAPTION,
                                                              GUMBO_TAG_FIGURE,
                                                              GUMBO_TAG_FOOTER,
                                                              GUMBO_TAG_FORM,
                                                              GUMBO_TAG_FRAME,
                                                              GUMBO_TAG_FRAMESET,
                                                              GUMBO_TAG_H1,
                                                              GUMBO_TAG_H2,
                                                              GUMBO_TAG_H3,
                                                              GUMBO_TAG_H4,
                                                              GUMBO_TAG_H5,
                                                              GUMBO_TAG_H6,
                                                              GUMBO_TAG_HEAD,
                                                              GUMBO_TAG_HEADER,
                                                              GUMBO_TAG_HGROUP,
                                                              GUMBO_TAG_HR,
                                                              GUMBO_TAG_HTML,
                                                              GUMBO_TAG_IFRAME,
                                                              GUMBO_TAG_IMG,
                                                              GUMBO_TAG_INPUT,
                                                              GUMBO_TAG_KEYGEN,
                                                              GUMBO_TAG_LI,
                                                              GUMBO_TAG_LINK,
                                                              GUMBO_TAG_LISTING,
                                                              GUMBO_TAG_MAIN,
                                                              GUMBO_TAG_MARQUEE,
                                                              GUMBO_TAG_MENU,
                                                              GUMBO_TAG_META,
                                                              GUMBO_TAG_NAV,
                                                              GUMBO_TAG_NOEMBED,
                                                              GUMBO_TAG_NOFRAMES,
                                                              GUMBO_TAG_NOSCRIPT,
                                                              GUMBO_TAG_OBJECT,
                                                              GUMBO_TAG_OL,
                                                              GUMBO_TAG_P,
                                                              GUMBO_TAG_PARAM,
                                                              GUMBO_TAG_PLAINTEXT,
                                                              GUMBO_TAG_PRE,
                                                              GUMBO_TAG_SCRIPT,
                                                              GUMBO_TAG_SECTION,
                                                              GUMBO_TAG_SELECT,
                                                              GUMBO_TAG_SOURCE,
                                                              GUMBO_TAG_STYLE,
                                                              GUMBO_TAG_SUMMARY,
                                                              GUMBO_TAG_TABLE,
                                                              GUMBO_TAG_TBODY,
                                                              GUMBO_TAG_TD,
                                                              GUMBO_TAG_TEMPLATE,
                                                              GUMBO_TAG_TEXTAREA,
                                                              GUMBO_TAG_TFOOT,
                                                              GUMBO_TAG_TH,
                                                              GUMBO_TAG_THEAD,
                                                              GUMBO_TAG_TITLE,
                                                              GUMBO_TAG_TR,
                                                              GUMBO_TAG_TRACK,
                                                              GUMBO_TAG_UL,
                                                              GUMBO_TAG_WBR,
                                                              GUMBO_TAG_XMP,
                                                              GUMBO_TAG_MI,
                                                              GUMBO_TAG_MO,
                                                              GUMBO_TAG_MN,
                                                              GUMBO_TAG_MS,
                                                              GUMBO_TAG_MTEXT,
                                                              GUMBO_TAG_ANNOTATION_XML,
                                                              GUMBO_TAG_FOREIGNOBJECT,
                                                              GUMBO_TAG_DESC};

// The elements that bound the search for an element "in scope", SVG's title
// left out: a table over tags cannot tell it from HTML's.
inline constexpr std::array<GumboTag, 17> scope_elements = {GUMBO_TAG_APPLET,
                                                            GUMBO_TAG_CAPTION,
                                                            GUMBO_TAG_HTML,
                                                            GUMBO_TAG_TABLE,
                                                            GUMBO_TAG_TD,
                                                            GUMBO_TAG_TH,
                                                            GUMBO_TAG_MARQUEE,
                                                            GUMBO_TAG_OBJECT,
                                                            GUMBO_TAG_TEMPLATE,
                                                            GUMBO_TAG_MI,
                                                            GUMBO_TAG_MO,
                                                            GUMBO_TAG_MN,
                                                            GUMBO_TAG_MS,
                                                            GUMBO_TAG_MTEXT,
                                                            GUMBO_TAG_ANNOTATION_XML,
                                                            GUMBO_TAG_FOREIGNOBJECT,
                                                            GUMBO_TAG_DESC};

// Start tags that close an open p and then open a block of their own without
// rebuilding the formatting elements: blocks, headings, lists, pre, form.
inline constexpr std::array<GumboTag, 35> closes_p_elements = {
    GUMBO_TAG_ADDRESS,    GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,  GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,
    GUMBO_TAG_DETAILS,    GUMBO_TAG_DIR,     GUMBO_TAG_DIV,    GUMBO_TAG_DL,         GUMBO_TAG_FIELDSET,
    GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER, GUMBO_TAG_HEADER,     GUMBO_TAG_HGROUP,
    GUMBO_TAG_MAIN,       GUMBO_TAG_MENU,    GUMBO_TAG_NAV,    GUMBO_TAG_OL,         GUMBO_TAG_P,
    GUMBO_TAG_SECTION,    GUMBO_TAG_SUMMARY, GUMBO_TAG_UL,     GUMBO_TAG_H1,         GUMBO_TAG_H2,
    GUMBO_TAG_H3,         GUMBO_TAG_H4,      GUMBO_TAG_H5,     GUMBO_TAG_H6,         GUMBO_TAG_PRE,
    GUMBO_TAG_LISTING,    GUMBO_TAG_FORM,    GUMBO_TAG_LI,     GUMBO_TAG_DD,         GUMBO_TAG_DT};

// The formatting elements, kept in the tree builder's list of active
// formatting elements and reopened by it.
inline constexpr std::array<GumboTag, 14> formatting_elements = {
    GUMBO_TAG_A,      GUMBO_TAG_B,      GUMBO_TAG_BIG,  GUMBO_TAG_CODE, GUMBO_TAG_EM,
    GUMBO_TAG_FONT,   GUMBO_TAG_I,      GUMBO_TAG_NOBR, GUMBO_TAG_S,    GUMBO_TAG_SMALL,
    GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_TT,   GUMBO_TAG_U};

// h1 to h6.
inline constexpr std::array<GumboTag, 6> heading_elements = {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3,
                                                             GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6};

// The lookup form of the list above, which must be declared first because its contents are read
// here during compilation. Asking for GUMBO_TAG_H3 reads one flag and gives true, while
// GUMBO_TAG_P gives false. Being inline, it is one shared object however many source files include
// this header. The six headings are also in block_elements below, so the sets overlap, and code
// that asks both must choose which answer goes first.
inline constexpr TagSet headings{heading_elements};

// The elements the browser's default style sheet puts on lines of their own
// (display block, list-item, table or table-caption). Each reader of text
// makes its own exceptions next to where it asks.
inline constexpr std::array<GumboTag, 45> block_elements = {
    GUMBO_TAG_ADDRESS,  GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,
    GUMBO_TAG_CAPTION,  GUMBO_TAG_CENTER,  GUMBO_TAG_DD,    GUMBO_TAG_DETAILS,    GUMBO_TAG_DIR,
    GUMBO_TAG_DIV,      GUMBO_TAG_DL,      GUMBO_TAG_DT,    GUMBO_TAG_FIELDSET,   GUMBO_TAG_FIGCAPTION,
    GUMBO_TAG_FIGURE,   GUMBO_TAG_FOOTER,  GUMBO_TAG_FORM,  GUMBO_TAG_H1,         GUMBO_TAG_H2,
    GUMBO_TAG_H3,       GUMBO_TAG_H4,      GUMBO_TAG_H5,    GUMBO_TAG_H6,         GUMBO_TAG_HEADER,
    GUMBO_TAG_HGROUP,   GUMBO_TAG_HR,      GUMBO_TAG_HTML,  GUMBO_TAG_LEGEND,     GUMBO_TAG_LI,
    GUMBO_TAG_LISTING,  GUMBO_TAG_MAIN,    GUMBO_TAG_MENU,  GUMBO_TAG_NAV,        GUMBO_TAG_OL,
    GUMBO_TAG_OPTGROUP, GUMBO_TAG_OPTION,  GUMBO_TAG_P,     GUMBO_TAG_PLAINTEXT,  GUMBO_TAG_PRE,
    GUMBO_TAG_SECTION,  GUMBO_TAG_SUMMARY, GUMBO_TAG_TABLE, GUMBO_TAG_UL,         GUMBO_TAG_XMP};

// The text extractor's default_display asks this set last, for HTML elements that no earlier case
// has settled. GUMBO_TAG_P is listed but is caught before that as a paragraph with a blank line
// around it, and rows and cells are absent because they have cases of their own. A tag found here
// gets a line break before and after its text, unless its inline style gives another display:
// "a<div>b</div>c" becomes a, b and c on three lines, and would read "abc" if GUMBO_TAG_DIV were
// taken out. Changing the list therefore changes the extracted text.
inline constexpr TagSet blocks{block_elements};

// Start tags that leave SVG or MathML content.
inline constexpr std::array<GumboTag, 45> breakout_elements = {
    GUMBO_TAG_B,      GUMBO_TAG_BIG,    GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,  GUMBO_TAG_BR,
    GUMBO_TAG_CENTER, GUMBO_TAG_CODE,   GUMBO_TAG_DD,         GUMBO_TAG_DIV,   GUMBO_TAG_DL,
    GUMBO_TAG_DT,     GUMBO_TAG_EM,     GUMBO_TAG_EMBED,      GUMBO_TAG_H1,    GUMBO_TAG_H2,
    GUMBO_TAG_H3,     GUMBO_TAG_H4,     GUMBO_TAG_H5,         GUMBO_TAG_H6,    GUMBO_TAG_HEAD,
    GUMBO_TAG_HR,     GUMBO_TAG_I,      GUMBO_TAG_IMG,        GUMBO_TAG_LI,    GUMBO_TAG_LISTING,
    GUMBO_TAG_MENU,   GUMBO_TAG_META,   GUMBO_TAG_NOBR,       GUMBO_TAG_OL,    GUMBO_TAG_P,
    GUMBO_TAG_PRE,    GUMBO_TAG_RUBY,   GUMBO_TAG_S,          GUMBO_TAG_SMALL, GUMBO_TAG_SPAN,
    GUMBO_TAG_STRONG, GUMBO_TAG_STRIKE, GUMBO_TAG_SUB,        GUMBO_TAG_SUP,   GUMBO_TAG_TABLE,
    GUMBO_TAG_TT,     GUMBO_TAG_U,      GUMBO_TAG_UL,         GUMBO_TAG_VAR,   GUMBO_TAG_FONT};

}  // namespace skorvane::tag_sets
