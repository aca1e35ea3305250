/*
 * Rebuilds HTML from a parsed tree, writing just the elements, attributes and style declarations
 * it knows, and estimates what a text view would spend laying the result out. The walk in
 * sanitize_html keeps its own stack: it sorts an element with keep_of, lets Writer::start read its
 * attributes and write its tag, and sends text through Writer::text. Values pass through small
 * parsers that check, clamp and rewrite them, and note in Facts what matters for layout. Those
 * facts become the Layout handed down to children, and heights are folded back up as stack steps
 * finish. When the work or the height comes out too large, the HTML is thrown away and the result
 * is marked too costly.
 */
#include "text/html_sanitize.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "text/html_parse.h"
#include "text/html_tag_sets.h"

namespace skorvane {

namespace {

// For element, the tag is written and the children are walked. For content_only the tag goes but
// the children stay, and its style still counts for hiding and layout. For nothing, the whole
// subtree is skipped unread.
enum class Keep { element, content_only, nothing };

// The elements kept are a list of their own, not the readers' sets of blocks:
// only what is known to be harmless stays.
Keep keep_of(GumboTag tag) {
    // Headings come from the shared set, so the switch below doesn't name them. is_block asks the
    // same set, which keeps the two in step.
    if (tag_sets::headings.contains(tag)) return Keep::element;
    // A tag added to the first group must also be weighed against void_element, is_block and
    // kept_attribute, which decide on its end tag, its line in the estimate and the attributes it
    // may carry.
    switch (tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_SPAN:
        case GUMBO_TAG_P:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_B:
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_I:
        case GUMBO_TAG_EM:
        case GUMBO_TAG_U:
        case GUMBO_TAG_S:
        case GUMBO_TAG_STRIKE:
        case GUMBO_TAG_SMALL:
        case GUMBO_TAG_BIG:
        case GUMBO_TAG_SUB:
        case GUMBO_TAG_SUP:
        case GUMBO_TAG_FONT:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_CODE:
        case GUMBO_TAG_TT:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_A:
        case GUMBO_TAG_IMG:
            return Keep::element;
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_META:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_AUDIO:
        case GUMBO_TAG_VIDEO:
        case GUMBO_TAG_SOURCE:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_CANVAS:
        case GUMBO_TAG_MAP:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_SVG:
        case GUMBO_TAG_MATH:
            // The text inside goes as well: the source of a script or the options of a select must
            // not turn up as words of the message.
            return Keep::nothing;
        default:
            // A tag not named here, such as section or article, loses its markup but not its text.
            return Keep::content_only;
    }
}

// These have no end tag in HTML, so Writer::start leaves close null for them and the walk writes
// nothing when it leaves them.
bool void_element(GumboTag tag) {
    return tag == GUMBO_TAG_BR || tag == GUMBO_TAG_HR || tag == GUMBO_TAG_IMG;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast matters: std::tolower is undefined for a negative value other than EOF, and bytes
    // of UTF-8 text are negative where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The scheme of `url` in lower case, control characters and spaces that a
// browser would skip left out ("java\tscript:" is "javascript:"); "" when
// there is none.
std::string scheme_of(std::string_view url) {
    // For "java\tscript:x" the tab is skipped, the letters gather, and the colon returns
    // "javascript". For "/a:b" the slash ends the search first, so the colon in the path is not
    // taken for the end of a scheme.
    std::string scheme;
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20) continue;
        if (c == ':') return lower(scheme);
        // A character that cannot stand in a scheme means that a later colon belongs to a path, a
        // query or a fragment.
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
        scheme += c;
    }
    // No colon was found: the URL is relative, or empty.
    return {};
}

bool safe_link(std::string_view url) {
    // This is a list of what may stay, so an unknown scheme is refused, and so is a relative link,
    // whose scheme comes back empty: a message has no base address to resolve it against.
    const std::string scheme = scheme_of(url);
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// A style that can only colour and space: no fetch (url(), @import, image
// functions), no expressions, no escapes that would hide either.
bool safe_style(std::string_view style) {
    // The checks run on a lower-case copy, so "URL(" is found like "url(". The copy is just for
    // searching, and the caller writes its own rebuilt text.
    std::string s = lower(style);
    // "!important" is no import.
    for (std::size_t at = s.find("important"); at != std::string::npos; at = s.find("important", at)) {
        // Steps back over white space between the mark and the word, since CSS allows "!
        // important".
        std::size_t before = at;
        while (before > 0 && std::isspace(static_cast<unsigned char>(s[before - 1]))) --before;
        // Takes out everything from the mark to the end of the nine-letter word: in "color:red
        // !important" the "!important" goes and "color:red " is left. Without the mark the word
        // stays, and the search for "import" below then refuses the style.
        if (before > 0 && s[before - 1] == '!')
            s.erase(before - 1, at + 9 - (before - 1));
        else
            at += 9;
    }
    // These are plain substring searches over the whole style, so one hit anywhere costs every
    // declaration: "background-image:none;color:red" loses its colour too. A backslash is refused
    // because a CSS escape could spell any of the other words.
    for (const char* bad :
         {"url", "import", "expression", "image", "\\", "behavior", "binding", "javascript"}) {
        if (s.find(bad) != std::string::npos) return false;
    }
    // Passing here is not enough for a declaration to be written; it must also get through
    // kept_declaration.
    return true;
}

// ---- values ----------------------------------------------------------------

// The font size that em, rem and percentages of a font size stand for, and the
// width of the page that percentages of a margin stand for.
constexpr double kBaseFontPx = 16;
// Writer::text also divides by this width to turn a length of text into a number of lines.
constexpr double kPageWidthPx = 600;

// Returns a part of the same characters, without copying, so the result is valid just as long as
// the text it was cut from.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Compares exactly, case included, so callers pass a lower-case value where case should not
// matter.
bool one_of(std::string_view value, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), value) != words.end();
}

// A number with its unit ("12.5px", "-3em", "50%", "0"); the unit in lower
// case, "%" for a percentage. Nothing else may follow.
struct Number {
    // The sign is already applied to the value.
    double value = 0;
    // Empty for a bare number, which callers treat in different ways: a length refuses it unless
    // it is zero, while a line height takes it as a ratio.
    std::string unit;
};

// Reads an optional sign, digits, a fraction and an exponent by hand, then takes whatever is left
// as the unit. "-1.5e1px" gives 1.5, then 15, then -15 with the unit "px".
std::optional<Number> number_of(std::string_view text) {
    text = trimmed(text);
    std::size_t i = 0;
    bool negative = false;
    // The sign is remembered, not applied, so that the arithmetic and the caps below work on a
    // value that is never negative.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    double value = 0;
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Past this every length is clamped anyway; the sum stays finite.
        if (value < 1e12) value = value * 10 + (text[i] - '0');
        digits = true;
    }
    // Digits may stand on either side of the point alone: ".5" and "5." are both numbers, while a
    // lone "." fails the digits test below.
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            value += (text[i] - '0') * scale;
            scale /= 10;
            digits = true;
        }
    }
    // Refuses the empty string, a lone sign and words such as "auto", so a result means that at
    // least one digit was read.
    if (!digits) return std::nullopt;
    // An exponent ("1e3px"), which stays within what is clamped anyway.
    if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // Reads ahead with an index of its own, because an "e" can also begin a unit: in "2em" no
        // digit follows it, i stays where it was, and the unit is read as "em".
        std::size_t j = i + 1;
        bool down = false;
        if (text[j] == '+' || text[j] == '-') down = text[j++] == '-';
        int exponent = 0;
        bool exponent_digits = false;
        for (; j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])); ++j) {
            // The cap stops a long row of digits from overflowing the int, and keeps the power of
            // ten below well within what a double holds.
            exponent = std::min(exponent * 10 + (text[j] - '0'), 99);
            exponent_digits = true;
        }
        if (exponent_digits) {
            // With the value near 1e13 at most and the exponent at most 99, the product stays
            // finite before it is cut to 1e12.
            value = std::min(value * std::pow(10.0, down ? -exponent : exponent), 1e12);
            i = j;
        }
    }
    // The rest of the text is taken whole as the unit, so "12px solid" or "12 px" leaves a space
    // in it and fails the letters test that follows.
    Number n{negative ? -value : value, lower(text.substr(i))};
    if (n.unit != "%" &&
        !std::all_of(n.unit.begin(), n.unit.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return std::nullopt;
    // The unit may still be one that nobody knows; pixels_of refuses those.
    return n;
}

// A length in pixels; percentages of `percent_of` pixels (none when that is
// negative). A bare number is a length only when it is zero.
std::optional<double> pixels_of(const Number& n, double percent_of, double em_px = kBaseFontPx) {
    // So "0" is a length while "12" is not. Attributes such as width, where a bare number means
    // pixels, go through kept_value instead.
    if (n.unit.empty()) return n.value == 0 ? std::optional<double>(0) : std::nullopt;
    // Callers pass a negative percent_of where a percentage has no meaning for the estimate or is
    // dealt with before the call.
    if (n.unit == "%")
        return percent_of < 0 ? std::nullopt : std::optional<double>(n.value * percent_of / 100);
    // Pixels per unit; the font-relative ones per pixel of the font.
    static const std::pair<std::string_view, double> absolute[] = {
        {"px", 1},         {"pt", 96.0 / 72}, {"pc", 16},       {"in", 96},
        {"cm", 96 / 2.54}, {"mm", 96 / 25.4}, {"q", 96 / 101.6}};
    static const std::pair<std::string_view, double> relative[] = {
        {"em", 1}, {"rem", 1}, {"ex", 0.5}, {"ch", 0.5}};
    for (const auto& [unit, factor] : absolute) {
        // For example "12pt" is 12 × 96 / 72 = 16 pixels.
        if (n.unit == unit) return n.value * factor;
    }
    for (const auto& [unit, factor] : relative) {
        // The callers leave em_px at its default, so "1.5em" is 24 pixels whatever the size of the
        // text around it.
        if (n.unit == unit) return n.value * factor * em_px;
    }
    // Units that depend on the window, such as "vw", end here, and the declaration that used them
    // is dropped.
    return std::nullopt;
}

// `value` written with at most two decimals; clamped values only, which
// are far from the buffer's length.
std::string number_text(double value) {
    // Not printf: the program's locale may write a decimal comma.
    char buffer[32];
    // Fixed notation gives exactly two decimals, so there is always a point at which the stripping
    // of zeros stops: "12.50" becomes "12.5", and "100.00" becomes "100." and not "1".
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string text(buffer, written.ptr);
    while (text.back() == '0') text.pop_back();
    // Reached by whole numbers, whose decimals have all been stripped.
    if (text.back() == '.') text.pop_back();
    // A small negative value such as -0.001 rounds to "-0.00" and is stripped to "-0"; px_text
    // compares with "0" and would otherwise add a unit.
    if (text == "-0") text = "0";
    return text;
}

// The number of a value the sanitiser wrote itself.
double kept_number(const std::string& text) {
    // Reading the written text back makes the estimate use the clamped and rounded value that the
    // view will see, not the one in the input.
    const std::optional<Number> n = number_of(text);
    return n ? n->value : 0;
}

std::string px_text(double value) {
    // Zero is written without a unit, which is valid for a length and which number_of and
    // pixels_of read back as zero.
    std::string text = number_text(value);
    return text == "0" ? text : text + "px";
}

// The CSS colour names, which text views know too.
constexpr std::array<std::string_view, 149> kColourNames = {"aliceblue",
                                                            "antiquewhite",
                                                            "aqua",
                                                            "aquamarine",
                                                            "azure",
                                                            "beige",
                                                            "bisque",
                                                            "black",
                                                            "blanchedalmond",
                                                            "blue",
                                                            "blueviolet",
                                                            "brown",
                                                            "burlywood",
                                                            "cadetblue",
                                                            "chartreuse",
                                                            "chocolate",
                                                            "coral",
                                                            "cornflowerblue",
                                                            "cornsilk",
                                                            "crimson",
                                                            "cyan",
                                                            "darkblue",
                                                            "darkcyan",
                                                            "darkgoldenrod",
                                                            "darkgray",
                                                            "darkgreen",
                                                            "darkgrey",
                                                            "darkkhaki",
                                                            "darkmagenta",
                                                            "darkolivegreen",
                                                            "darkorange",
                                                            "darkorchid",
                                                            "darkred",
                                                            "darksalmon",
                                                            "darkseagreen",
                                                            "darkslateblue",
                                                            "darkslategray",
                                                            "darkslategrey",
                                                            "darkturquoise",
                                                            "darkviolet",
                                                            "deeppink",
                                                            "deepskyblue",
                                                            "dimgray",
                                                            "dimgrey",
                                                            "dodgerblue",
                                                            "firebrick",
                                                            "floralwhite",
                                                            "forestgreen",
                                                            "fuchsia",
                                                            "gainsboro",
                                                            "ghostwhite",
                                                            "gold",
                                                            "goldenrod",
                                                            "gray",
                                                            "green",
                                                            "greenyellow",
                                                            "grey",
                                                            "honeydew",
                                                            "hotpink",
                                                            "indianred",
                                                            "indigo",
                                                            "ivory",
                                                            "khaki",
                                                            "lavender",
                                                            "lavenderblush",
                                                            "lawngreen",
                                                            "lemonchiffon",
                                                            "lightblue",
                                                            "lightcoral",
                                                            "lightcyan",
                                                            "lightgoldenrodyellow",
                                                            "lightgray",
                                                            "lightgreen",
                                                            "lightgrey",
                                                            "lightpink",
                                                            "lightsalmon",
                                                            "lightseagreen",
                                                            "lightskyblue",
                                                            "lightslategray",
                                                            "lightslategrey",
                                                            "lightsteelblue",
                                                            "lightyellow",
                                                            "lime",
                                                            "limegreen",
                                                            "linen",
                                                            "magenta",
                                                            "maroon",
                                                            "mediumaquamarine",
                                                            "mediumblue",
                                                            "mediumorchid",
                                                            "mediumpurple",
                                                            "mediumseagreen",
                                                            "mediumslateblue",
                                                            "mediumspringgreen",
                                                            "mediumturquoise",
                                                            "mediumvioletred",
                                                            "midnightblue",
                                                            "mintcream",
                                                            "mistyrose",
                                                            "moccasin",
                                                            "navajowhite",
                                                            "navy",
                                                            "oldlace",
                                                            "olive",
                                                            "olivedrab",
                                                            "orange",
                                                            "orangered",
                                                            "orchid",
                                                            "palegoldenrod",
                                                            "palegreen",
                                                            "paleturquoise",
                                                            "palevioletred",
                                                            "papayawhip",
                                                            "peachpuff",
                                                            "peru",
                                                            "pink",
                                                            "plum",
                                                            "powderblue",
                                                            "purple",
                                                            "rebeccapurple",
                                                            "red",
                                                            "rosybrown",
                                                            "royalblue",
                                                            "saddlebrown",
                                                            "salmon",
                                                            "sandybrown",
                                                            "seagreen",
                                                            "seashell",
                                                            "sienna",
                                                            "silver",
                                                            "skyblue",
                                                            "slateblue",
                                                            "slategray",
                                                            "slategrey",
                                                            "snow",
                                                            "springgreen",
                                                            "steelblue",
                                                            "tan",
                                                            "teal",
                                                            "thistle",
                                                            "tomato",
                                                            "turquoise",
                                                            "violet",
                                                            "wheat",
                                                            "white",
                                                            "whitesmoke",
                                                            "yellow",
                                                            "yellowgreen",
                                                            "transparent"};

// A colour as #rgb, #rrggbb, a name, or rgb()/rgba() of numbers.
bool is_colour(std::string_view value) {
    // Accepts one colour and nothing beside it, which is what lets callers write the value out as
    // it came.
    value = trimmed(value);
    if (value.empty()) return false;
    if (value[0] == '#') {
        // Just the three- and six-digit forms pass; the forms with an alpha digit are refused.
        const std::string_view hex = value.substr(1);
        return (hex.size() == 3 || hex.size() == 6) && std::all_of(hex.begin(), hex.end(), [](char c) {
                   return std::isxdigit(static_cast<unsigned char>(c));
               });
    }
    // Function names and colour names are compared in lower case, so "Red" and "RGB(1, 2, 3)" both
    // pass.
    const std::string name = lower(value);
    for (const std::string_view prefix : {std::string_view("rgb("), std::string_view("rgba(")}) {
        // A search from position 0 backwards is a test of the beginning. "rgba(1,2,3,1)" does not
        // match "rgb(", since its fourth character is "a".
        if (name.rfind(prefix, 0) != 0 || name.back() != ')') continue;
        const std::string_view inside =
            std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 1);
        // One more part than there are commas: "1, 2, 3" has two commas and so three parts.
        std::size_t parts = 1;
        for (const char c : inside) {
            if (c == ',')
                ++parts;
            else if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '%' && c != ' ')
                return false;
        }
        // The length of the prefix gives the count wanted: "rgb(" has 4 characters and needs 3
        // parts, "rgba(" has 5 and needs 4. The form with spaces in place of commas has a single
        // part and is refused.
        return parts == prefix.size() - 1;
    }
    return std::find(kColourNames.begin(), kColourNames.end(), name) != kColourNames.end();
}

// Font family names: letters, digits, spaces, quotes, dashes and commas.
bool is_font_family(std::string_view value) {
    // An empty name would write a declaration without a value.
    if (value.empty() || value.size() > 200) return false;
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are let through one by one so that font names in UTF-8 survive.
        // Semicolons, colons, parentheses and backslashes are not in the list, so the value cannot
        // begin another declaration or call a function.
        return u >= 0x80 || std::isalnum(u) ||
               one_of(std::string_view(&c, 1), {" ", "'", "\"", "-", "_", ",", "."});
    });
}

// Words of a value, split at spaces outside parentheses ("1px solid rgb(1, 2, 3)").
std::vector<std::string_view> words_of(std::string_view value) {
    // The words are views into the value and must not outlive it.
    std::vector<std::string_view> words;
    int depth = 0;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        // A space is imagined after the last character, so that the last word is closed by the
        // same code as the others.
        const char c = i < value.size() ? value[i] : ' ';
        if (c == '(') ++depth;
        // The guard keeps a stray closing parenthesis from taking the depth below zero, where no
        // space would split words any more.
        if (c == ')' && depth > 0) --depth;
        const bool space = depth == 0 && std::isspace(static_cast<unsigned char>(c));
        // The start is kept as npos between words, which is why runs of spaces give no empty
        // words.
        if (!space && start == std::string_view::npos) start = i;
        if (space && start != std::string_view::npos) {
            words.push_back(value.substr(start, i - start));
            start = std::string_view::npos;
        }
    }
    return words;
}

// ---- styles ----------------------------------------------------------------

// What an element's style and attributes say about its layout, for the
// estimate of its cost; and whether it is hidden.
struct Facts {
    // Set by whatever hides the element, and read by Writer::start, which then drops it with its
    // whole content.
    bool hidden = false;
    // The optional fields stay empty when the element says nothing, and the value of the element
    // around it then goes on.
    std::optional<double> font_px;
    std::optional<double> line_px;     // a line height in pixels
    std::optional<double> line_ratio;  // or as a multiple of the font size
    std::optional<double> letter_px;
    std::optional<bool> pre;     // white space kept, lines broken only where the text breaks them
    std::optional<bool> nowrap;  // lines broken only where the markup or the text breaks them
    // A sum that the border attribute and several declarations add to, unlike the optional fields,
    // where a later value replaces an earlier one.
    double vertical_px = 0;      // margins, padding and borders above and below
    // A least height: Writer::start carries it to the step, where the content may grow past it.
    std::optional<double> height_px;
};

// Lengths of a property of one to four values ("0 auto", "1px 2px 3px 4px"),
// each clamped to [least, most] pixels; a percentage of the page when
// `percent_of` is not negative. Their sum above and below goes to `vertical`.
std::optional<std::string> clamped_lengths(std::string_view value, double least, double most, bool allow_auto,
                                           double percent_of, double* vertical = nullptr,
                                           bool single = false) {
    const std::vector<std::string_view> words = words_of(value);
    // More values than the property can take drop the whole declaration instead of being cut
    // short.
    if (words.empty() || words.size() > (single ? 1u : 4u)) return std::nullopt;
    std::string out;
    std::vector<double> px;
    for (const std::string_view word : words) {
        if (!out.empty()) out += ' ';
        // Counts as 0 pixels but still takes its place in the list, so that the third value is
        // found where the sum below looks for it.
        if (allow_auto && lower(word) == "auto") {
            out += "auto";
            px.push_back(0);
            continue;
        }
        const std::optional<Number> n = number_of(word);
        const std::optional<double> length = n ? pixels_of(*n, percent_of) : std::nullopt;
        // One word that is no length refuses the whole value, since leaving it out would shift the
        // meaning of the others.
        if (!length) return std::nullopt;
        // Clamped, not refused: with a least of 0 a margin of "-20px" is written as "0", and with
        // a most of 100 a margin of "500px" as "100px".
        const double clamped = std::clamp(*length, least, most);
        out += px_text(clamped);
        px.push_back(clamped);
    }
    // "1px 2px 3px 4px" adds 1 + 3 = 4, and "10px 5px" adds 10 + 10 = 20. A single value is
    // counted twice, as above and below, so callers with a one-sided property halve the sum.
    if (vertical) {
        // top, then bottom: the first value, and the third or the first
        *vertical += px[0] + (px.size() >= 3 ? px[2] : px[0]);
    }
    return out;
}

// Percentages are turned into pixels before the clamp, so "50%" of the 600 pixel page is 300 and
// is written as 100.
constexpr double kMostBoxPx = 100;     // a margin, a padding, an indent
constexpr double kMostBorderPx = 10;   // a border's width
constexpr double kMostSpacingPx = 50;  // a table's cellpadding and cellspacing
constexpr double kMostSizePx = 2000;   // a width or a height
// The least also applies to text made tiny but not zero; a size of exactly zero is marked as
// hidden before the clamp.
constexpr double kLeastFontPx = 6, kMostFontPx = 72;
// Together with the largest font it also bounds a line height given in pixels, at 3 × 72 = 216.
constexpr double kMostLineRatio = 3;
// A little negative spacing is allowed because it is in ordinary use for headings.
constexpr double kMostLetterPx = 20, kLeastLetterPx = -2;
// Bounds the share of one cell in the estimate, which is multiplied by its colspan.
constexpr int kMostSpan = 50;

// A width or height: pixels up to kMostSizePx, a percentage up to 100.
std::optional<std::string> clamped_size(std::string_view value, double* px = nullptr) {
    if (lower(trimmed(value)) == "auto") return std::string("auto");
    const std::optional<Number> n = number_of(value);
    if (!n) return std::nullopt;
    // Percentages stay percentages here, unlike those of margins, since a width relative to its
    // container still has its meaning.
    if (n->unit == "%") return number_text(std::clamp(n->value, 0.0, 100.0)) + "%";
    const std::optional<double> length = pixels_of(*n, -1);
    if (!length) return std::nullopt;
    const double clamped = std::clamp(*length, 0.0, kMostSizePx);
    if (px) *px = clamped;
    return px_text(clamped);
}

std::optional<std::string> border_width(std::string_view word) {
    const std::string w = lower(word);
    // The keywords are returned as words and carry no number for the estimate.
    if (one_of(w, {"thin", "medium", "thick"})) return w;
    // Asks for a single value, so a word that is no length gives nothing and the border as a whole
    // is refused.
    return clamped_lengths(word, 0, kMostBorderPx, false, -1, nullptr, true);
}

bool border_style(std::string_view word) {
    // "none" and "hidden" belong here as styles of a border; they do not hide the element.
    return one_of(lower(word), {"none", "hidden", "dotted", "dashed", "solid", "double", "groove", "ridge",
                                "inset", "outset"});
}

// A border shorthand ("1px solid #ccc"): each word a width, a style or a colour.
std::optional<std::string> border_value(std::string_view value, double* width) {
    // The words may come in any order, as CSS allows. With width, style and colour there can be
    // three at most.
    const std::vector<std::string_view> words = words_of(value);
    if (words.empty() || words.size() > 3) return std::nullopt;
    std::string out;
    for (const std::string_view word : words) {
        std::string kept;
        // Style and colour are tried before the width; a word that fits none of the three refuses
        // the whole border.
        if (border_style(word))
            kept = lower(word);
        else if (is_colour(word))
            kept = std::string(word);
        else if (const auto w = border_width(word)) {
            kept = *w;
            // Reads the width after clamping: "20px solid red" is kept as "10px solid red" and
            // reports 10. A keyword such as "thin" has no number and leaves *width alone.
            if (const auto n = number_of(kept)) *width = n->value;
        } else
            return std::nullopt;
        if (!out.empty()) out += ' ';
        out += kept;
    }
    return out;
}

// Each of one to four words passes `check`.
template <typename Check>
bool all_words(std::string_view value, Check check) {
    const std::vector<std::string_view> words = words_of(value);
    // The test for an empty list is needed because all_of is true when there is nothing to check.
    return !words.empty() && words.size() <= 4 && std::all_of(words.begin(), words.end(), check);
}

bool is_zero(std::string_view value) {
    // Any unit will do: "0", "0px" and "0%" are all zero.
    const std::optional<Number> n = number_of(value);
    return n && n->value == 0;
}

// A property of all sides of a box ("margin", "border-width") or of one
// ("margin-top", "border-left-width"), and whether it counts above and below.
struct BoxProperty {
    // False in the default object, which is what box_property returns for a name of another
    // family.
    bool matches = false;
    // Tells the caller to allow one value in place of four and to count it once.
    bool one_side = false;
    // True for the whole box and for top and bottom; left and right add nothing to a height.
    bool vertical = false;
};

// Names are put together and compared whole: "border" with the suffix "-width" matches
// "border-width" and "border-top-width". Without the suffix those names don't match, so the order
// in which the border families are tried does not matter.
BoxProperty box_property(std::string_view name, std::string_view base, std::string_view suffix = {}) {
    const std::string all = std::string(base) + std::string(suffix);
    if (name == all) return {true, false, true};
    for (const std::string_view side : {"top", "bottom", "left", "right"}) {
        if (name == std::string(base) + "-" + std::string(side) + std::string(suffix))
            return {true, true, side == "top" || side == "bottom"};
    }
    return {};
}

struct Declaration {
    // Lower case and trimmed, ready to compare.
    std::string name;
    // Points into the style attribute and keeps its case, which font names need; it must not
    // outlive that text.
    std::string_view value;
};

// The declarations of a style attribute, split at semicolons outside quotes
// and parentheses; "!important" taken off.
std::vector<Declaration> declarations_of(std::string_view style) {
    // A small scanner with two states, inside a quote and inside parentheses. A semicolon there is
    // part of the value, as in font-family:"a;b", and must not cut it.
    std::vector<Declaration> out;
    std::size_t start = 0;
    char quote = 0;
    int depth = 0;
    for (std::size_t i = 0; i <= style.size(); ++i) {
        // A semicolon is imagined at the end, so the last declaration needs none of its own.
        const char c = i < style.size() ? style[i] : ';';
        if (quote) {
            if (c == quote) quote = 0;
            // At the end of the text the scan goes on below even if a quote was never closed, so
            // that the last part is still read and judged.
            if (i < style.size()) continue;
        } else if (c == '"' || c == '\'') {
            quote = c;
            continue;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && depth > 0) {
            --depth;
        }
        // An open parenthesis holds back a semicolon too, except at the end, where what is left is
        // taken in any case.
        if (c != ';' || (depth > 0 && i < style.size())) continue;
        const std::string_view part = style.substr(start, i - start);
        start = i + 1;
        // The first colon divides name from value, so later ones stay in the value. A part with no
        // colon is no declaration and is passed over.
        const std::size_t colon = part.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = trimmed(part.substr(colon + 1));
        // Looks from the end, since the mark comes last: "red ! important" is cut to "red". Any
        // other text after the mark leaves the value whole, for the property's own check to
        // refuse.
        const std::size_t bang = value.rfind('!');
        if (bang != std::string_view::npos && lower(trimmed(value.substr(bang + 1))) == "important")
            value = trimmed(value.substr(0, bang));
        const std::string name = lower(trimmed(part.substr(0, colon)));
        // A value that was nothing but "!important" is empty by now and is dropped here.
        if (!name.empty() && !value.empty()) out.push_back({name, value});
    }
    return out;
}

// One declaration rebuilt: its name and value as kept, or nothing when the
// property is not one that formats text or its value does not pass.
std::optional<std::pair<std::string, std::string>> kept_declaration(const Declaration& d, Facts& facts) {
    // Goes through the properties by name. Each branch returns either text rebuilt from a checked
    // value or nothing, and those that affect layout also record it in `facts`.
    const std::string& name = d.name;
    const std::string_view value = d.value;
    const std::string word = lower(value);
    using Kept = std::pair<std::string, std::string>;
    // Pairs a checked value with the name of the property and passes on a refusal.
    auto keep = [&](std::optional<std::string> v) -> std::optional<Kept> {
        if (!v) return std::nullopt;
        return Kept{name, *v};
    };
    // For properties whose value is one word of a fixed list; what is written is the lower-case
    // word.
    auto keyword = [&](std::initializer_list<std::string_view> words) -> std::optional<Kept> {
        if (!one_of(word, words)) return std::nullopt;
        return Kept{name, word};
    };

    if (name == "color" || name == "background-color")
        return is_colour(value) ? std::optional<Kept>(Kept{name, std::string(value)}) : std::nullopt;
    // Just the form that is a single colour is kept, and it is written as background-color, so the
    // shorthand with its pictures and positions never reaches the output.
    if (name == "background")
        return is_colour(value) ? std::optional<Kept>(Kept{"background-color", std::string(value)})
                                : std::nullopt;
    if (name == "font-family")
        return is_font_family(value) ? std::optional<Kept>(Kept{name, std::string(value)}) : std::nullopt;
    if (name == "font-size") {
        // The keywords are kept but leave font_px empty, so the estimate goes on with the size of
        // the text around the element.
        if (one_of(word, {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large", "smaller",
                          "larger"}))
            return Kept{name, word};
        const std::optional<Number> n = number_of(value);
        // A percentage is taken of 16 pixels: "150%" is written as "24px".
        const std::optional<double> px = n ? pixels_of(*n, kBaseFontPx) : std::nullopt;
        if (!px) return std::nullopt;
        // Must be asked before the clamp, which would raise the zero to 6 pixels and bring hidden
        // text into view.
        if (*px == 0) facts.hidden = true;
        const double clamped = std::clamp(*px, kLeastFontPx, kMostFontPx);
        facts.font_px = clamped;
        return Kept{name, px_text(clamped)};
    }
    if (name == "font-weight")
        return keyword({"normal", "bold", "bolder", "lighter", "100", "200", "300", "400", "500", "600",
                        "700", "800", "900"});
    if (name == "font-style") return keyword({"normal", "italic", "oblique"});
    if (name == "font-variant") return keyword({"normal", "small-caps"});
    if (name == "text-align") return keyword({"left", "right", "center", "justify", "start", "end"});
    if (name == "text-transform") return keyword({"none", "uppercase", "lowercase", "capitalize"});
    if (name == "vertical-align")
        return keyword({"baseline", "sub", "super", "middle", "top", "bottom", "text-top", "text-bottom"});
    if (name == "float") return keyword({"left", "right", "none"});
    if (name == "border-collapse") return keyword({"collapse", "separate"});
    if (name == "list-style-type")
        return keyword({"none", "disc", "circle", "square", "decimal", "lower-alpha", "upper-alpha",
                        "lower-roman", "upper-roman"});
    if (name == "white-space") {
        // Both facts are set even for "normal", as false, so that an element inside a pre can turn
        // wrapping back on.
        auto kept = keyword({"normal", "pre", "nowrap", "pre-wrap", "pre-line"});
        if (kept) {
            // "pre", "pre-wrap" and "pre-line" all keep the line breaks of the text, so each
            // newline counts as a line. Of these, "pre" alone also stops wrapping.
            facts.pre = word.rfind("pre", 0) == 0;
            facts.nowrap = word == "pre" || word == "nowrap";
        }
        return kept;
    }
    if (name == "text-decoration" || name == "text-decoration-line") {
        if (!all_words(value, [](std::string_view w) {
                return one_of(lower(w), {"none", "underline", "overline", "line-through"});
            }))
            return std::nullopt;
        return Kept{name, word};
    }
    // The two differ in one thing: a margin may be "auto", which centres a block, and a padding
    // may not.
    for (const auto& [base, allow_auto] :
         {std::pair<std::string_view, bool>{"margin", true}, {"padding", false}}) {
        const BoxProperty box = box_property(name, base);
        if (!box.matches) continue;
        double vertical = 0;
        auto kept = clamped_lengths(value, 0, kMostBoxPx, allow_auto, kPageWidthPx, &vertical, box.one_side);
        // "margin:10px" adds 20 to the height. For "margin-top:10px" clamped_lengths also counts
        // 20, and the halving leaves 10. The left and right sides are written but not counted.
        if (kept && box.vertical) facts.vertical_px += box.one_side ? vertical / 2 : vertical;
        return keep(kept);
    }
    if (name == "text-indent")
        return keep(clamped_lengths(value, 0, kMostBoxPx, false, kPageWidthPx, nullptr, true));
    if (name == "width" || name == "min-width" || name == "max-width") return keep(clamped_size(value));
    if (name == "height" || name == "min-height" || name == "max-height") {
        // Stays 0 for "auto" and for percentages, and height_px is then left unset.
        double px = 0;
        auto kept = clamped_size(value, &px);
        if (kept && name == "height" && px > 0) facts.height_px = px;
        return keep(kept);
    }
    if (name == "line-height") {
        // Kept as a word, with no change to the estimate's line height.
        if (word == "normal") return Kept{name, word};
        const std::optional<Number> n = number_of(value);
        if (!n) return std::nullopt;
        // A ratio is written as a percentage, which every reader takes alike.
        double ratio = -1;
        if (n->unit.empty()) ratio = n->value;
        if (n->unit == "%") ratio = n->value / 100;
        if (n->unit == "em") ratio = n->value;
        if (ratio >= 0) {
            // "1.5", "1.5em" and "150%" all give a ratio of 1.5 and are written as "150%"; a ratio
            // of 10 is cut to 3 and written as "300%".
            ratio = std::clamp(ratio, 0.5, kMostLineRatio);
            facts.line_ratio = ratio;
            return Kept{name, number_text(ratio * 100) + "%"};
        }
        const std::optional<double> px = pixels_of(*n, -1);
        // A bare number or a percentage that is negative arrives here too and is refused by
        // pixels_of.
        if (!px) return std::nullopt;
        // The upper bound is 3 × 72 = 216 pixels. The least of 1 keeps a line from having no
        // height at all.
        const double clamped = std::clamp(*px, 1.0, kMostLineRatio * kMostFontPx);
        facts.line_px = clamped;
        return Kept{name, px_text(clamped)};
    }
    if (name == "letter-spacing" || name == "word-spacing") {
        if (word == "normal") return Kept{name, word};
        auto kept = clamped_lengths(value, kLeastLetterPx, kMostLetterPx, false, -1, nullptr, true);
        // The value can be taken without a test, because `kept` was written by px_text and always
        // begins with a number. It is clamped to the range from -2 to 20.
        if (kept && name == "letter-spacing") facts.letter_px = number_of(*kept)->value;
        return keep(kept);
    }
    if (const BoxProperty box = box_property(name, "border"); box.matches) {
        double width = 0;
        auto kept = border_value(value, &width);
        // The width stands for one edge, so a border on all sides counts twice: "1px solid #ccc"
        // adds 2 pixels, and border-top alone adds 1.
        if (kept && box.vertical) facts.vertical_px += box.one_side ? width : 2 * width;
        return keep(kept);
    }
    if (const BoxProperty box = box_property(name, "border", "-width"); box.matches) {
        if (one_of(word, {"thin", "medium", "thick"})) return Kept{name, word};
        double vertical = 0;
        auto kept = clamped_lengths(value, 0, kMostBorderPx, false, -1, &vertical, box.one_side);
        // As for margins, the sum already holds two edges and is halved for a single side.
        if (kept && box.vertical) facts.vertical_px += box.one_side ? vertical / 2 : vertical;
        return keep(kept);
    }
    if (box_property(name, "border", "-style").matches) {
        if (!all_words(value, border_style)) return std::nullopt;
        // The words are written in lower case, up to four of them, one for each side.
        return Kept{name, word};
    }
    if (box_property(name, "border", "-color").matches) {
        if (!all_words(value, is_colour)) return std::nullopt;
        return Kept{name, std::string(value)};
    }
    // Whatever is not named above goes, such as position or z-index. So do display, visibility,
    // opacity and overflow, which kept_style reads itself to find hidden elements.
    return std::nullopt;
}

// The style rebuilt from what it says about text, and what it says about the
// element's layout in `facts`; empty when nothing of it is kept.
std::string kept_style(std::string_view style, Facts& facts) {
    std::string out;
    // Gathered over the whole style, because the two halves of this way of hiding are separate
    // declarations that may come in either order.
    bool collapsed = false, clipped = false;
    for (const Declaration& d : declarations_of(style)) {
        const std::string word = lower(d.value);
        if ((d.name == "display" && word == "none") ||
            (d.name == "visibility" && (word == "hidden" || word == "collapse")))
            facts.hidden = true;
        // "0.04" and "4%" both come out as 0.04 and hide the element; the percentage is divided by
        // 100 first.
        if (d.name == "opacity") {
            const std::optional<Number> n = number_of(d.value);
            if (n && n->value / (n->unit == "%" ? 100 : 1) < 0.05) facts.hidden = true;
        }
        // Zero height hides nothing by itself, since the content spills out; together with a
        // clipped overflow it does, as tested after the loop.
        if ((d.name == "max-height" || d.name == "height") && is_zero(d.value)) collapsed = true;
        if ((d.name == "overflow" || d.name == "overflow-y") && word == "hidden") clipped = true;
        // Called even for a style that safe_style refuses further down, so `facts` can be filled
        // while the returned text is empty.
        const auto kept = kept_declaration(d, facts);
        if (!kept) continue;
        if (!out.empty()) out += ';';
        out += kept->first;
        out += ':';
        out += kept->second;
    }
    if (collapsed && clipped) facts.hidden = true;
    // What hides an element counts even in a style that goes.
    if (!safe_style(style)) return {};
    return out;
}

// ---- attributes --------------------------------------------------------------

// An integer attribute ("3", "50px") clamped to [least, most].
std::optional<std::string> clamped_integer(std::string_view value, double least, double most) {
    const std::optional<Number> n = number_of(value);
    // "50px" passes and is written as "50". A percentage or another unit is refused, since these
    // attributes hold plain numbers.
    if (!n || (!n->unit.empty() && n->unit != "px")) return std::nullopt;
    // Rounded after clamping; as the limits passed in are whole numbers, rounding cannot step over
    // them.
    return number_text(std::round(std::clamp(n->value, least, most)));
}

// Expects the name in lower case. Attributes are listed by what may stay, so event handlers, ids
// and classes are left out simply by not being named.
bool kept_attribute(GumboTag tag, std::string_view name) {
    static const char* const anywhere[] = {"align", "valign", "dir", "width", "height", "bgcolor", "style"};
    // These are allowed on any element that is written; the switch adds those that belong to one
    // tag.
    if (std::find(std::begin(anywhere), std::end(anywhere), name) != std::end(anywhere)) return true;
    switch (tag) {
        case GUMBO_TAG_A:
            return name == "href";
        case GUMBO_TAG_IMG:
            return name == "src" || name == "alt" || name == "border";
        case GUMBO_TAG_FONT:
            return name == "color" || name == "size" || name == "face";
        case GUMBO_TAG_TABLE:
            return name == "border" || name == "cellpadding" || name == "cellspacing";
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            return name == "colspan" || name == "rowspan" || name == "nowrap";
        case GUMBO_TAG_OL:
            return name == "start" || name == "type";
        case GUMBO_TAG_UL:
        case GUMBO_TAG_LI:
            return name == "type";
        default:
            return false;
    }
}

// The value an attribute keeps, checked and clamped; nothing when it goes.
std::optional<std::string> kept_value(const std::string& name, std::string_view value, Facts& facts) {
    const std::string word = lower(trimmed(value));
    if (name == "align")
        return one_of(word, {"left", "right", "center", "justify", "top", "middle", "bottom"})
                   ? std::optional(word)
                   : std::nullopt;
    if (name == "valign")
        return one_of(word, {"top", "middle", "bottom", "baseline"}) ? std::optional(word) : std::nullopt;
    if (name == "dir") return one_of(word, {"ltr", "rtl", "auto"}) ? std::optional(word) : std::nullopt;
    if (name == "width" || name == "height") {
        const std::optional<Number> n = number_of(value);
        if (!n) return std::nullopt;
        // A percentage stays one and says nothing about the height in pixels.
        if (n->unit == "%") return number_text(std::round(std::clamp(n->value, 0.0, 100.0))) + "%";
        if (!n->unit.empty() && n->unit != "px") return std::nullopt;
        const double px = std::round(std::clamp(n->value, 0.0, kMostSizePx));
        // Writer::start uses this as the least height of the element, and doubles it for a
        // picture.
        if (name == "height") facts.height_px = px;
        return number_text(px);
    }
    if (name == "bgcolor" || name == "color")
        return is_colour(value) ? std::optional<std::string>(trimmed(value)) : std::nullopt;
    if (name == "face") return is_font_family(value) ? std::optional<std::string>(value) : std::nullopt;
    if (name == "border") {
        // The attribute without a value stands for a border of one pixel.
        if (word.empty()) return std::string("1");
        const auto kept = clamped_integer(value, 0, kMostBorderPx);
        // Above and below: border="2" adds 4 pixels.
        if (kept) facts.vertical_px += 2 * kept_number(*kept);
        return kept;
    }
    if (name == "cellpadding" || name == "cellspacing") return clamped_integer(value, 0, kMostSpacingPx);
    // The least is 1, because a cell always takes up at least one row and one column.
    if (name == "colspan" || name == "rowspan") return clamped_integer(value, 1, kMostSpan);
    if (name == "size") {
        // 1 to 7, or relative to the usual 3.
        const std::optional<Number> n = number_of(value);
        if (!n || !n->unit.empty()) return std::nullopt;
        // There is a first character to look at, because number_of has already found a digit in
        // the same text.
        const bool relative = word[0] == '+' || word[0] == '-';
        // "+1" is 3 + 1 = 4, and "-4" is 3 - 4 = -1, raised to 1. The clamp is also what keeps the
        // index into the table below between 0 and 6.
        const double size = std::clamp(std::round(relative ? 3 + n->value : n->value), 1.0, 7.0);
        static const double px[] = {10, 13, 16, 18, 24, 32, 48};
        facts.font_px = px[static_cast<int>(size) - 1];
        // Written as the absolute size, so "+1" becomes "4".
        return number_text(size);
    }
    if (name == "start") return clamped_integer(value, 0, 100000);
    if (name == "type") {
        if (word.size() > 16 || !std::all_of(word.begin(), word.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
            }))
            return std::nullopt;
        // Checked in lower case but written as it came: for an ordered list "a" and "A" are
        // different numberings.
        return std::string(trimmed(value));
    }
    // Reached by href, src, alt and nowrap. The text is free, and add_attribute escapes it when it
    // is written.
    return std::string(value);
}

// Serves both for text and for attribute values in double quotes, which is why the double quote is
// escaped and the single one is not. The parser has already decoded entities, so leaving this out
// would turn a written "&lt;" into real markup.
void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\0':
                break;
            default:
                out += c;
        }
    }
}

// ---- the walk ---------------------------------------------------------------

bool is_table_part(GumboTag tag) {
    // Inside a table that is written flat these become a div, or vanish for the three kinds of row
    // group.
    return tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TFOOT ||
           tag == GUMBO_TAG_TR || tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH || tag == GUMBO_TAG_CAPTION;
}

// Elements that begin a line of their own.
bool is_block(GumboTag tag) {
    // Matters in two places of the walk: a block ends the word being counted, and it adds one line
    // of its own to the estimated height.
    if (tag_sets::headings.contains(tag)) return true;
    switch (tag) {
        case GUMBO_TAG_P:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_CAPTION:
            return true;
        default:
            return false;
    }
}

// The estimate of the layout's cost. A text view lays out the content of a
// table cell again for each table around it (to learn its narrowest and widest
// form, then at its width), so work doubles with every level of nesting; a
// cell costs about as much as a hundred characters; a word too long for a line
// is broken by trying each of its characters, which grows with its square.
// Heights add up block after block, the cells of a row side by side.
constexpr double kCellWork = 128;
constexpr std::size_t kLongWord = 1000;
// A word of 2,800 characters costs 2800 × 2800 / 2800 = 2,800 units, and one ten times as long
// costs a hundred times as much.
constexpr double kLongWordWork = 1.0 / 2800;  // times its length squared

// The most work for an input of `size` bytes: the measured cost of an
// ordinary newsletter of that size, a little more, and a floor for short mail.
constexpr double kWorkPerByte = 4;
// The floor holds for inputs up to 256 KiB, where four units per byte reach the same 1,048,576.
constexpr double kLeastWork = 1024 * 1024;
// A text view's layout stops working past 2^23 pixels of height (its positions
// lose their fraction); an estimate of half of that is the most.
constexpr double kMostHeightPx = 4'000'000;

// Appends the HTML to the result and adds to its work and picture counts as it goes, while the
// height of the text is gathered here and fetched at the end. It keeps no stack: the caller holds
// the Layout and the end tag for each open element, and must call start, text and end in document
// order. The result must outlive it.
class Writer {
public:
    explicit Writer(SanitizedHtml& result) : result_(result) {}

    // Copied from parent to child, so what an element changes holds for its content and is gone
    // when its step leaves the stack.
    struct Layout {
        // Flat tables are not counted, because the view does not lay them out as tables.
        int table_depth = 0;  // tables kept as tables around it
        bool flat = false;    // the nearest table around it is written flat
        bool pre = false;
        bool nowrap = false;
        double font_px = kBaseFontPx;
        std::optional<double> line_px;
        // With the base font this gives a line of 16 × 1.25 = 20 pixels.
        double line_ratio = 1.25;
        double letter_px = 0;
        double cell_px = 0;  // what a cell of the nearest table adds above and below
        // A height in pixels wins over the ratio, which is why start clears line_px when an
        // element sets a ratio.
        double line() const { return line_px.value_or(font_px * line_ratio); }
    };

    // What is written for an element: the tag whose end closes it (none when
    // only its content is written), or that it goes whole, hidden.
    struct Opened {
        bool hidden = false;
        // Points to the library's tag name or to a literal, so nothing has to be freed and the
        // pointer can wait on the stack.
        const char* close = nullptr;
        Layout layout;
        double own_px = 0;    // its own height beside its content's
        double least_px = 0;  // the height it asks for, which its content may pass
    };

    // Reads all attributes before writing anything, because a later one may hide the element or
    // decide whether a picture's width can stay. With `written` false it works out facts and
    // layout just the same but adds nothing to the HTML.
    Opened start(const GumboElement& element, const Layout& outer, bool written) {
        Opened opened;
        opened.layout = outer;
        Facts facts;
        std::string attributes;
        bool image_source = false;
        const bool table = element.tag == GUMBO_TAG_TABLE;
        // Flat is either a table with too many kept tables around it, or a row, cell or other part
        // whose nearest table is flat. A flat table does not raise the depth, so tables inside it
        // come out flat as well.
        const bool flat = written && ((table && outer.table_depth >= kMostTableDepth) ||
                                      (is_table_part(element.tag) && outer.flat));
        double spacing = 0, padding = 0;
        std::optional<std::string> image_width;
        bool image_height = false;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            const std::string name = lower(attribute->name);
            const std::string_view value = attribute->value;
            // The presence of the attribute is enough, whatever its value.
            if (name == "hidden") facts.hidden = true;
            if (name == "style") {
                // Read even for elements whose tag is not written and for flat tables, since their
                // style can still hide the content or change its font.
                const std::string style = kept_style(value, facts);
                if (!style.empty() && written && !flat) add_attribute(attributes, name, style);
                continue;
            }
            // Stands after the tests for hiding, which must see every element; from here on just
            // the attributes to be written matter.
            if (!written || flat || !kept_attribute(element.tag, name)) continue;
            if (name == "href" && !safe_link(value)) continue;
            if (name == "src") {
                // Pictures carried in the message itself are named by "cid:" links. Any other
                // source is left out, and the img is still written without it and counted as
                // remote.
                if (scheme_of(value) != "cid") continue;
                image_source = true;
            }
            const std::optional<std::string> kept = kept_value(name, value, facts);
            if (!kept) continue;
            if (name == "nowrap") facts.nowrap = true;
            if (name == "cellspacing") spacing = kept_number(*kept);
            if (name == "cellpadding") padding = kept_number(*kept);
            if (element.tag == GUMBO_TAG_IMG && name == "width") {
                // Held back until the loop is over, since the height or the source that allows it
                // may come later in the list.
                image_width = *kept;
                continue;
            }
            if (element.tag == GUMBO_TAG_IMG && name == "height") image_height = true;
            add_attribute(attributes, name, *kept);
        }
        // A width without a height is scaled by the picture's proportions, and a
        // picture that is not there has none: a text view then lays it out
        // 2^25 pixels high. Only a picture of the message itself can come.
        if (image_width && (image_height || image_source)) add_attribute(attributes, "width", *image_width);
        // Returns before the work, the picture counts or the HTML are touched, so a hidden element
        // leaves no trace in the result.
        if (facts.hidden) {
            opened.hidden = true;
            return opened;
        }
        Layout& layout = opened.layout;
        // From here the element's own facts replace what it inherited; those it does not mention
        // stay as copied from outer.
        if (facts.font_px) layout.font_px = *facts.font_px;
        if (facts.line_px) layout.line_px = facts.line_px;
        if (facts.line_ratio) {
            layout.line_ratio = *facts.line_ratio;
            // An inherited height in pixels would otherwise still win in Layout::line and make the
            // new ratio useless.
            layout.line_px.reset();
        }
        if (facts.letter_px) layout.letter_px = *facts.letter_px;
        // The tag's own behaviour is set first, so that a white-space style on the same element
        // can override it in the two lines that follow.
        if (element.tag == GUMBO_TAG_PRE) layout.pre = layout.nowrap = true;
        if (facts.pre) layout.pre = *facts.pre;
        if (facts.nowrap) layout.nowrap = *facts.nowrap;
        opened.own_px = facts.vertical_px;
        opened.least_px = facts.height_px.value_or(0);
        if (table) {
            layout.flat = flat;
            if (!flat) {
                ++layout.table_depth;
                // Padding lies above and below the content and the spacing on one side: a padding
                // of 5 and a spacing of 2 add 12 pixels to each cell. The table itself adds the
                // one spacing that remains at its edge.
                layout.cell_px = 2 * padding + spacing;
                opened.own_px += spacing;
            }
        }
        if ((element.tag == GUMBO_TAG_TD || element.tag == GUMBO_TAG_TH) && !flat) {
            // Taken from outer, which carries the value of the table around the cell.
            opened.own_px += outer.cell_px;
            double span = 1;
            // Reads colspan again, as the first loop keeps just its text among the attributes; the
            // same clamp gives the same number.
            for (unsigned i = 0; i < element.attributes.length; ++i) {
                const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
                if (lower(attribute->name) != "colspan") continue;
                if (const auto kept = clamped_integer(attribute->value, 1, kMostSpan))
                    span = kept_number(*kept);
            }
            // A cell with colspan 3 inside two kept tables adds 128 × 3 × 2 = 768. The depth of
            // outer already includes the cell's own table.
            result_.layout_work += kCellWork * span * depth_weight(outer.table_depth);
        }
        // A picture too wide for what is left of a line takes one of its own,
        // and the line before it can be as high: twice its height at the most.
        if (element.tag == GUMBO_TAG_IMG) opened.least_px = 2 * facts.height_px.value_or(16);
        // Content-only elements leave here with close still null, so the walk writes no end tag
        // for them either.
        if (!written) return opened;
        if (element.tag == GUMBO_TAG_IMG) ++(image_source ? result_.inline_images : result_.remote_images);

        const char* tag = gumbo_normalized_tagname(element.tag);
        // The attributes string is empty in this case, because the loop above passed over them
        // all, so the div comes out bare.
        if (flat) {
            // A table too deep, and its rows and cells, become plain blocks.
            if (element.tag == GUMBO_TAG_TBODY || element.tag == GUMBO_TAG_THEAD ||
                element.tag == GUMBO_TAG_TFOOT)
                return opened;
            // Used for the table, its rows, its cells and its caption, so each still begins a
            // line.
            tag = "div";
        }
        std::string& out = result_.html;
        out += '<';
        out += tag;
        out += attributes;
        out += '>';
        // The tag kept here is the one that was written, "div" for a flat cell, so the end tag
        // matches.
        if (!void_element(element.tag)) opened.close = tag;
        return opened;
    }

    // Takes the close pointer that start returned for the same element; the walk calls it once the
    // last child is done.
    void end(const char* tag) {
        result_.html += "</";
        result_.html += tag;
        result_.html += '>';
    }

    // Text, and its share of the estimate: its lines at the width of the page,
    // its work weighed by the tables around it, its long words.
    void text(std::string_view text, const Layout& layout) {
        append_escaped(result_.html, text);
        // Counts a full font size for each byte, more than most letters take, so the number of
        // lines errs on the high side.
        const double width = layout.font_px + layout.letter_px;
        result_.layout_work += static_cast<double>(text.size()) * depth_weight(layout.table_depth);
        // 600 bytes at 16 pixels on the 600 pixel page make 16 lines, or 320 pixels at a line of
        // 20. Without wrapping, length adds no lines. The least width of 1 keeps negative spacing
        // from shrinking the sum below zero.
        if (!layout.nowrap)
            text_px_ +=
                static_cast<double>(text.size()) * std::max(width, 1.0) / kPageWidthPx * layout.line();
        for (const char c : text) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                end_word();
                // Where white space is kept a newline really breaks the line; elsewhere it is just
                // a space.
                if (c == '\n' && layout.pre) text_px_ += layout.line();
            } else {
                // The count goes on from one piece of text to the next, so a long word cut up by
                // inline tags is still counted as one.
                ++word_;
            }
        }
    }

    // A block begins or ends: a word cannot go on across it.
    void end_word() {
        // The square is added just past the threshold; shorter words are covered by the cost per
        // character. The count starts again either way, so calling this twice in a row does no
        // harm.
        if (word_ > kLongWord) {
            const double length = static_cast<double>(word_);
            result_.layout_work += length * length * kLongWordWork;
        }
        word_ = 0;
    }

    double text_px() const { return text_px_; }

private:
    // Gives 1 for no table and for one, 2 for two, 4 for three: the doubling for each level of
    // nesting.
    static double depth_weight(int table_depth) { return std::ldexp(1.0, std::max(table_depth - 1, 0)); }

    static void add_attribute(std::string& out, const std::string& name, std::string_view value) {
        out += ' ';
        out += name;
        out += "=\"";
        // The escaping keeps a quote inside a value from ending the attribute.
        append_escaped(out, value);
        out += '"';
    }

    SanitizedHtml& result_;
    // Text of the whole document, kept apart from the heights of the blocks.
    double text_px_ = 0;
    // Length in bytes of the word being read, which may have begun in an earlier element.
    std::size_t word_ = 0;
};

}  // namespace

// Parses, walks the tree once and then judges the estimate. A result with parsed false holds no
// HTML; too_costly tells a layout judged too expensive from a parse that gave up.
SanitizedHtml sanitize_html(std::string_view html) {
    SanitizedHtml result;
    // Must live until the walk is over, since the nodes and their strings belong to it.
    const HtmlParse parse(html, html_memory_limit(html.size()));
    const GumboNode* document = parse.document();
    if (!document) return result;
    result.parsed = true;
    // The output is usually of about the input's size, so this saves most of the regrowing; it is
    // no limit.
    result.html.reserve(html.size());
    Writer writer(result);

    // The walk keeps its own stack: nesting never reaches the call stack.
    struct Step {
        const GumboNode* node = nullptr;
        // The place to go on from when the walk comes back to this node.
        unsigned next_child = 0;
        const char* close = nullptr;  // the end tag written for it, if any
        Writer::Layout layout;
        bool block = false;     // it begins a line of its own
        bool row = false;       // a table row: its cells lie side by side
        double own_px = 0;      // its own height in the estimate
        double least_px = 0;    // the height it asks for
        // Filled by children as they finish; text is not in it, but in the writer's own sum.
        double content_px = 0;  // the height of its content
    };
    std::vector<Step> stack;
    // The document node is the root: it has no tag to close and begins with the default layout.
    stack.emplace_back().node = document;
    while (!stack.empty()) {
        // This reference is lost as soon as the stack grows or shrinks, so a push must be the last
        // thing done with it, and the height is worked out before the pop.
        Step& step = stack.back();
        const GumboNode* node = step.node;
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) children = &node->v.document.children;
        if (node->type == GUMBO_NODE_ELEMENT) children = &node->v.element.children;
        // Takes one child per turn. The index moves on before the child is pushed, so the walk
        // finds the next sibling when it returns.
        if (children && step.next_child < children->length) {
            const auto* child = static_cast<const GumboNode*>(children->data[step.next_child++]);
            switch (child->type) {
                case GUMBO_NODE_TEXT:
                case GUMBO_NODE_WHITESPACE:
                case GUMBO_NODE_CDATA:
                    // Spaces between elements go the same way as words, as they separate words and
                    // are part of the text in a pre.
                    writer.text(child->v.text.text, step.layout);
                    break;
                case GUMBO_NODE_ELEMENT: {
                    const GumboElement& element = child->v.element;
                    const Keep keep =
                        element.tag_namespace == GUMBO_NAMESPACE_HTML ? keep_of(element.tag) : Keep::nothing;
                    if (keep == Keep::nothing) break;
                    Writer::Opened opened = writer.start(element, step.layout, keep == Keep::element);
                    // Nothing was written or pushed, so the content of the hidden element is never
                    // visited.
                    if (opened.hidden) break;
                    const bool block = is_block(element.tag);
                    // The text before a block and the text inside it stand on different lines and
                    // cannot form one word.
                    if (block) writer.end_word();
                    Step next;
                    next.node = child;
                    next.close = opened.close;
                    next.layout = opened.layout;
                    next.block = block;
                    // The row of a flat table is a div with its cells stacked below each other, so
                    // their heights add up like those of other blocks.
                    next.row = element.tag == GUMBO_TAG_TR && !opened.layout.flat;
                    next.own_px = opened.own_px;
                    next.least_px = opened.least_px;
                    stack.push_back(next);
                    break;
                }
                // These are neither written nor walked into.
                default:  // comments, the doctype, templates
                    break;
            }
            continue;
        }
        // All children are done, or the node cannot have any: close the tag, then pass the height
        // up.
        if (step.close) writer.end(step.close);
        if (step.block) writer.end_word();
        // An empty paragraph with 16 pixels of margins counts 20 + 16 = 36. A div with a height of
        // 300 and 50 pixels of content counts 300, since 50 + 20 is less, and its margins and
        // borders come on top.
        const double height =
            std::max(step.content_px + (step.block ? step.layout.line() : 0), step.least_px) + step.own_px;
        stack.pop_back();
        if (stack.empty()) {
            result.layout_height = height;
        } else if (stack.back().row) {
            // Two cells of 40 and 90 pixels make a row of 90.
            stack.back().content_px = std::max(stack.back().content_px, height);
        } else {
            stack.back().content_px += height;
        }
    }
    // The text may end in the middle of a long word that no space or block has closed.
    writer.end_word();
    // The text's height is added once for the whole document, with cells side by side counted as
    // if they stood one below the other.
    result.layout_height += writer.text_px();

    // An input of 100,000 bytes gets the floor of 1,048,576 units, and one of a million bytes gets
    // 4,000,000.
    const double most_work = std::max(kLeastWork, kWorkPerByte * static_cast<double>(html.size()));
    if (result.layout_work > most_work || result.layout_height > kMostHeightPx) {
        result.parsed = false;
        result.too_costly = true;
        // The half-million-pixel or slow-to-lay-out markup must not be shown, so the caller gets
        // none; the figures of the estimate stay in the result.
        result.html.clear();
        result.html.shrink_to_fit();
    }
    return result;
}

}  // namespace skorvane
