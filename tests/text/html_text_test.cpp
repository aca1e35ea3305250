/*
 * Compares the text drawn from HTML with fixed expected strings, for two readers:
 * extract_text_from_html, and extract_text_without_tree, which works on the same input with no
 * parsed tree. Small cases go through expect_text, which demands one answer from both, while
 * inputs on which the two may differ are listed with an answer for each. Generated input then
 * probes size, depth and broken bytes. The guards around the parser have tests of their own:
 * fits_parser_limits judges the markup, and HtmlParse leaves a null document when it gives up.
 * Markup refused by a guard is also put through text extraction, which must still deliver the
 * text.
 */
#include "text/html_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "text/html_parse.h"
#include "text/nesting_guard.h"
#include "text/text_space.h"

namespace skorvane {
namespace {

// One input and the text expected from it. The input and result are std::string and not C strings
// because a case may hold a NUL byte, which would otherwise end it early. The white space test
// reuses the type for plain strings that are not markup at all.
struct Case {
    const char* what;
    std::string html;
    std::string text;
};

// Whether `s` is well-formed UTF-8: whatever bytes come in, the text that comes
// out can be shown.
bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length of the sequence. A continuation byte
        // (0x80 to 0xBF) or a byte from 0xF8 up matches no pattern and gets 0, which the next
        // check turns into a failure.
        std::size_t len = c < 0x80             ? 1
                          : (c & 0xE0) == 0xC0 ? 2
                          : (c & 0xF0) == 0xE0 ? 3
                          : (c & 0xF8) == 0xF0 ? 4
                                               : 0;
        // The bytes 0xC0 and 0xC1 fit the two-byte pattern but could only spell values below 0x80,
        // so they are refused here. The length check has to come before the loop below, which
        // reads up to s[i + len - 1]: for "x\xE2\x82" the lead at index 1 asks for 3 bytes, and 1
        // + 3 > 3 ends the scan.
        if (len == 0 || (len > 1 && c < 0xC2) || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

// The full size is reserved up front because callers build strings of many megabytes from pieces
// of a few bytes.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out.append(piece);
    return out;
}

// Ordinary markup gives the same lines whether it is read through the tree or
// without one.
void expect_text(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(extract_text_from_html(c.html), c.text) << c.what;
        // Called directly, so that small markup which the parser handles without trouble is read
        // this way too.
        EXPECT_EQ(extract_text_without_tree(c.html), c.text) << c.what << ", without a tree";
    }
}

// Counts one line more than there are line feeds, except that an empty text has none. A line feed
// at the very end therefore counts as opening another line: "a\n" gives 2, and a stray trailing
// break shows up as a wrong count in the tests below.
std::size_t line_count(const std::string& text) {
    if (text.empty()) return 0;
    std::size_t lines = 1;
    for (const char c : text) lines += c == '\n';
    return lines;
}

// The markup of real mail. Every expected text here was checked against a
// browser's innerText of the same markup (chromium-headless-shell, the way
// benchmarks/text/inner_text_yardstick.sh runs it).
TEST(ExtractTextFromHtml, GivesTheTextABrowserLaysOut) {
    // In these results a block asks for one line feed between itself and its neighbours and a
    // paragraph for two, and requests that meet merge instead of adding up: two adjacent
    // paragraphs are two feeds apart, not four. A br is a feed of its own on top of that, so the
    // paragraph ending in "Team" and a br puts three feeds before "next". Cells are separated by a
    // tab even when one is empty, which is why a, an empty cell and b give two tabs in a row.
    const std::vector<Case> cases = {
        {"inline tags inside a sentence",
         "<p>Спасибо за регистрацию на <a href=\"https://kino.example\"><b>Кинотеке</b></a>. Чтобы войти, "
         "<span>подтвердите</span> адрес.</p>",
         "Спасибо за регистрацию на Кинотеке. Чтобы войти, подтвердите адрес."},
        {"white space around inline tags collapses", "<div>  one <b> two </b>  <i>three</i>\n four </div>",
         "one two three four"},
        {"a paragraph has a blank line around it", "before<p>para</p>after", "before\n\npara\n\nafter"},
        {"headings and divisions start and end lines",
         "<h1>Title</h1><div>one</div><div><div>nested</div>two</div><h2>Sub</h2>tail",
         "Title\none\nnested\ntwo\nSub\ntail"},
        {"lists",
         "<p>Steps:</p><ol><li>Open the <b>app</b><li>Sign in</ol><ul><li>one</li> <li>two</li></ul>",
         "Steps:\n\nOpen the app\nSign in\none\ntwo"},
        {"table cells by tabs, rows by line breaks",
         "<table><tr><td>Item</td> "
         "<td>Qty</td><td>Price</td></tr>\n<tr><td>Tea</td><td>2</td><td>$4.00</td></tr></table>",
         "Item\tQty\tPrice\nTea\t2\t$4.00"},
        {"a block inside a cell", "<table><tr><td><div>Total</div></td><td>$4.00</td></tr></table>after",
         "Total\n\t$4.00\nafter"},
        {"nested tables of a layout",
         "<table><tr><td><table><tr><td>Logo</td></tr></table></td></tr><tr><td><table><tr><td>Hi "
         "there</td></tr></table></td></tr></table>",
         "Logo\n\n\nHi there"},
        {"line breaks", "Line one<br>Line two<br/><br>Line four", "Line one\nLine two\n\nLine four"},
        {"a line break ending a paragraph", "<p>Regards,<br>Team<br></p>next", "Regards,\nTeam\n\n\nnext"},
        {"pre keeps its white space", "<pre>\n  code   here\n    indented\n</pre>after",
         "  code   here\n    indented\n\nafter"},
        {"inline white-space: pre",
         "<div style=\"white-space: pre\">  a   b\n c</div><span style='WHITE-SPACE:pre-wrap'>x  y</span>",
         "  a   b\n c\nx  y"},
        {"inline white-space: pre-line",
         "<div style=\"white-space:pre-line\">  first   line\n   second  </div>", "first line\nsecond"},
        {"hidden preheader",
         "<div style=\"display:none;max-height:0;overflow:hidden\">Preview text "
         "&zwnj;&nbsp;&zwnj;</div><p>Body</p>",
         "Body"},
        {"display none in any case, with important",
         "a<span style=\"mso-hide:all; DISPLAY : None !important\">b</span>c", "ac"},
        {"the hidden attribute", "<p>shown</p><p hidden>not shown</p><div hidden=\"\">nor this</div>",
         "shown"},
        {"MSO conditional comments",
         "<!--[if mso]><table><tr><td>Outlook only</td></tr></table><![endif]--><!--[if "
         "!mso]><!--><div>Everyone</div><!--<![endif]-->",
         "Everyone"},
        {"comments", "a<!-- note -->b", "ab"},
        {"entities", "<p>Tom &amp; Jerry &lt;3 &copy; 2024 &mdash; &quot;quoted&quot; &#8212; &#x41;</p>",
         "Tom & Jerry <3 © 2024 \u2014 \"quoted\" \u2014 A"},
        {"non-breaking spaces stay", "<p>a&nbsp;&nbsp;b</p><p>&nbsp;</p><p>c</p>",
         "a\u00A0\u00A0b\n\n\u00A0\n\nc"},
        {"a title differing from the subject",
         "<html><head><title>Newsletter template "
         "v2</title><style>p{color:red}</style></head><body><p>Hello</p></body></html>",
         "Hello"},
        {"script, style and template give nothing",
         "a<script>x()</script><style>p{}</style><template><p>t</p></template>b", "ab"},
        {"images, inputs and textareas give nothing",
         "a<img src=\"x.png\" alt=\"Logo\"><input value=\"v\"><textarea>t</textarea>b", "ab"},
        {"a closed details shows its summary", "<details><summary>More</summary>hidden part</details>",
         "More"},
        {"a button is one piece of its line", "Click <button> here </button> now", "Click here now"},
        {"display:block on an inline element", "<a href=\"#\" style=\"display:block\">Confirm</a>text",
         "Confirm\ntext"},
        {"blockquote and hr", "<blockquote>quoted</blockquote><hr>after", "quoted\nafter"},
        {"the line break right after <pre> is not content", "a<pre>\n\nx</pre>", "a\n\nx"},
        {"empty input", "", ""},
        {"plain text", "plain", "plain"},
        {"white space only", " \n\t <p>  </p>\r\n", ""},
        {"script only", "<script>go(1)</script>", ""},
        {"title later in the body", "<p>x</p><title>T</title>", "x"},
        {"no line break at the end", "<p>a</p><p>b</p>\n", "a\n\nb"},
        {"tab and form feed", "a&#9;b&#12;c", "a b\fc"},
        {"empty cells keep their tabs", "<table><tr><td>a</td><td></td><td>b</td></tr></table>", "a\t\tb"},
        {"rows of one cell", "<table><tr><td>a</td></tr><tr><td>b</td></tr></table>", "a\nb"},
    };
    expect_text(cases);
}

// Checked against a browser's innerText as above.
TEST(ExtractTextFromHtml, DecodesCharacterReferences) {
    // References are decoded after the tags have been recognised, so an escaped bracket stays text
    // and never opens an element. Some old names also work without their semicolon, as &eacute
    // does at the end of the input. A no-break space next to text stays, and a zero-width space
    // counts as text even when it is alone in its paragraph.
    const std::vector<Case> cases = {
        {"named", "Tom &amp; Jerry", "Tom & Jerry"},
        {"angle brackets stay text", "&lt;b&gt;not bold&lt;/b&gt;", "<b>not bold</b>"},
        {"numeric and legacy", "&copy;&#x41;&#66;&eacute", "©ABé"},
        {"unknown stays literal", "a &bogus; b", "a &bogus; b"},
        {"nbsp around", "<p>&nbsp;Hi&nbsp;</p>", "\u00A0Hi\u00A0"},
        {"other space references", "<p>&emsp;&thinsp;x&#x3000;&#x205F;</p>", "\u2003\u2009x　\u205F"},
        {"zero-width space is text", "<p>&#x200B;</p><p>&#x200B;x&#x200B;</p>", "\u200B\n\n\u200Bx\u200B"},
    };
    expect_text(cases);
}

// Checked against a browser's innerText as above (but for the unterminated
// script, which would swallow the browser's probe too).
TEST(ExtractTextFromHtml, LeavesOutWhatIsNotRendered) {
    // The content of a script is raw up to its end tag: the paragraph written inside the quoted
    // string neither shows nor breaks the line, and t and u stay joined. With no end tag, the rest
    // of the input belongs to the script. Outside SVG and MathML a CDATA section is read as a
    // comment that ends at the first closing bracket, so y after it is text.
    const std::vector<Case> cases = {
        {"in head and body",
         "<head><script>a()</script><style>b{}</style></head><body>t<script>c('<p>no</p>')</"
         "script><style>d{}</style>u</body>",
         "tu"},
        {"with attributes and upper case", "<SCRIPT type='x'>a</SCRIPT>b<Style media=all>c</Style>", "b"},
        {"unterminated script swallows the rest", "a<script>b<p>c", "a"},
        {"inside SVG", "<svg><style>x{}</style><script>y()</script><text>z</text></svg>", "z"},
        {"in a fragment without a body", "<style>s{}</style>only", "only"},
        {"doctype", "<!DOCTYPE html><p>x", "x"},
        {"processing instruction", "<?xml version='1.0'?><p>x", "x"},
        {"CDATA in HTML is a comment", "<![CDATA[x]]>y", "y"},
    };
    expect_text(cases);
}

// Checked against a browser's innerText as above (but for the cut-off tag,
// which would swallow the browser's probe too).
TEST(ExtractTextFromHtml, RecoversFromMalformedMarkup) {
    // A "<" opens a tag just when a letter, "/", "!" or "?" follows, so lone brackets come through
    // as typed. A tag that the input cuts off is dropped with its attributes, not shown as text.
    // In the unclosed case the div start tag ends the open paragraph, hence the blank line before
    // "tags".
    const std::vector<Case> cases = {
        {"misnested", "<b><i>one</b>two</i>", "onetwo"},
        {"unclosed", "<p>unclosed <div>tags", "unclosed\n\ntags"},
        {"stray end tags", "</p></div>text</b>", "text"},
        {"table cells without end tags", "<table><tr><td>a<td>b</table>", "a\tb"},
        {"lone brackets", "a < b > c <<>>", "a < b > c <<>>"},
        {"bracket inside a quoted attribute", "<p title='x>y'>z</p>", "z"},
        {"tag cut off by the end", "a<div class='x", "a"},
        {"select options", "<select><option>a<option>b</select>", "a\nb"},
    };
    expect_text(cases);
}

// Where the text departs from innerText: white space that a browser gives at
// the very start or end of the text says nothing to a reader.
TEST(ExtractTextFromHtml, DropsBlankLinesAtTheEnds) {
    // A line holding nothing but white space, no-break spaces included, is dropped at either end
    // of the text, but the first line that is kept keeps its indentation. In the pre case the
    // parser discards the first line feed, the second leaves an empty line that is dropped, and
    // the two spaces before x remain.
    const std::vector<Case> cases = {
        {"a paragraph of a non-breaking space", "<p>&nbsp;</p>", ""},
        {"spacer cells around the text",
         "<table><tr><td>&nbsp;</td></tr><tr><td>x</td></tr><tr><td>&nbsp;</td></tr></table>", "x"},
        {"line breaks around", "<br><br>x<br><br>", "x"},
        {"the indentation of the first line stays", "<pre>\n\n  x\n</pre>", "  x"},
    };
    expect_text(cases);
}

TEST(ExtractTextFromHtml, TurnsInvalidBytesIntoReplacementCharacters) {
    // Bytes that can't belong to a sequence are replaced one by one, so 0xC0 0xAF gives two
    // U+FFFD, while a valid beginning that is cut off, 0xE2 0x82, gives a single one. The literal
    // is split after \xFE because the b would otherwise be read as a further hex digit. The NUL
    // case passes its length of 3, since the constructor would stop at the NUL without it.
    const std::vector<Case> cases = {
        {"stray bytes",
         "<p>a\xFF\xFE"
         "b</p>",
         "a\uFFFD\uFFFDb"},
        {"sequence cut off at the end", "<div>x\xE2\x82", "x\uFFFD"},
        {"NUL in body text is dropped", std::string("a\0b", 3), "ab"},
        {"a reference to NUL becomes U+FFFD", "a&#0;b", "a\uFFFDb"},
        {"overlong encoding", "<p>\xC0\xAFx</p>", "\uFFFD\uFFFDx"},
    };
    expect_text(cases);
    for (const auto& c : cases) EXPECT_TRUE(is_valid_utf8(extract_text_from_html(c.html))) << c.what;

    // Every byte value in every position: the output is always valid UTF-8.
    std::string noise;
    // A fixed seed makes the noise the same on each run, so a failure can be repeated. The
    // multiplication wraps modulo 2^32, which is well defined for unsigned types.
    std::uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat quickly: with an
        // odd factor and an odd addend the lowest bit merely alternates, and the low byte has a
        // period of 256.
        noise.push_back(static_cast<char>(state >> 24));
    }
    EXPECT_TRUE(is_valid_utf8(extract_text_from_html(noise)));
    EXPECT_TRUE(is_valid_utf8(extract_text_without_tree(noise)));
}

TEST(ExtractTextFromHtml, StripsExactlyTheWhiteSpaceCharacters) {
    // General category Zs, or bidirectional class WS, B or S.
    const std::vector<char32_t> spaces = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,
                                          0x1F,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002,
                                          0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                                          0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    // Goes through all code points up to U+10FFF, so a space missing from is_text_space and a
    // character wrongly counted as one both fail. Surrogate values are included, as the function
    // takes bare numbers and nothing is encoded here.
    for (char32_t cp = 0; cp < 0x11000; ++cp) {
        const bool expected = std::find(spaces.begin(), spaces.end(), cp) != spaces.end();
        EXPECT_EQ(is_text_space(cp), expected) << std::hex << static_cast<unsigned>(cp);
    }

    // Trimming has to work on whole characters, not bytes. U+00A0 is 0xC2 0xA0, so a lone 0xA0 in
    // front or a lone 0xC2 at the end is no space and stays. The same holds for 0xE2 0x80, the
    // first two bytes of U+2000 and its neighbours.
    const std::vector<Case> trims = {
        {"ASCII", " \t\r\n\v\f\x1C\x1D\x1E\x1Fx \t\r\n\v\f\x1C\x1D\x1E\x1F", "x"},
        {"two-byte", "\u0085\u00A0x\u00A0\u0085", "x"},
        {"three-byte", "\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000x\u3000\u2029\u1680", "x"},
        {"only spaces", "\u00A0 \u3000", ""},
        {"zero-width space", "\u200Bx\u200B", "\u200Bx\u200B"},
        {"byte order mark and Mongolian vowel separator", "\uFEFFx\u180E", "\uFEFFx\u180E"},
        {"inner spaces", " a \u00A0 b ", "a \u00A0 b"},
        {"invalid bytes are kept", "\xA0x\xC2", "\xA0x\xC2"},
        {"lead byte of a space at the end", "x\xE2\x80", "x\xE2\x80"},
    };
    for (const auto& c : trims) {
        EXPECT_EQ(trim_text_space(c.html), c.text) << c.what;
    }
}

TEST(ExtractTextFromHtml, HandlesLargeInput) {
    const std::string body = repeat("word ", 2 * 1024 * 1024);  // 10 MB
    const std::string text = extract_text_from_html("<p>" + body + "</p>");
    // The space after the last word falls away at the end of the paragraph; the other spaces stay
    // single, so the result is the input less one byte.
    EXPECT_EQ(text, body.substr(0, body.size() - 1));

    const std::string rows = repeat("<tr><td>cell</td><td>&amp;</td></tr>", 100000);
    const std::string table = extract_text_from_html("<table>" + rows + "</table>");
    // Rows are separated by line feeds with none after the last, so 100000 rows hold 99999 feeds
    // and line_count gives 100000. The first row is 4 + 1 + 1 characters plus its feed, the 7
    // compared below.
    EXPECT_EQ(line_count(table), 100000u);
    EXPECT_EQ(table.substr(0, 7), "cell\t&\n");
}

// Deep nesting must neither overflow the stack nor take the quadratic time of
// the parser's stack scans; the text still comes out whole and in order.
TEST(ExtractTextFromHtml, KeepsEveryTextOfDeeplyNestedMarkup) {
    // The number of lines expected when a tag is opened 100000 times with one x after each: a div
    // starts a new line each time, while the others are inline and leave all the text on one line.
    struct Nesting {
        const char* tag;
        std::size_t lines;
    };
    for (const auto& [tag, lines] : {Nesting{"div", 100000}, Nesting{"span", 1}, Nesting{"b", 1},
                                     Nesting{"svg", 1}, Nesting{"x-custom", 1}}) {
        const std::string html = repeat(std::string("<") + tag + ">x", 100000);
        const std::string text = extract_text_from_html(html);
        EXPECT_EQ(line_count(text), lines) << tag;
        // The line count alone would not notice lost text in the inline cases, where it is 1
        // however many x are left.
        EXPECT_EQ(std::count(text.begin(), text.end(), 'x'), 100000) << tag;
    }

    // Numbers in place of a repeated letter make the order visible: a text that is moved, lost or
    // doubled changes the result, which counting could miss.
    std::string numbered;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        numbered += "<div>" + std::to_string(i);
        if (i > 0) expected += '\n';
        expected += std::to_string(i);
    }
    EXPECT_EQ(extract_text_from_html(numbered), expected);
}

// Where the parser rearranges the tree, the reading without one keeps the
// order and the splits of the input.
TEST(ExtractTextWithoutTree, KeepsTheInputOrderWhereTheParserRearranges) {
    struct Pair {
        const char* what;
        std::string html;
        std::string with_tree;
        std::string without_tree;
    };
    // In the first two pairs the parser moves text that stands in a table but outside a cell to a
    // place before the table; without a tree it stays where it was written, joined to the cell's
    // text. In the third the parser keeps 2 and 3 in one paragraph although the b ends between
    // them, while the other reading ends the paragraph there, so 3 gets a blank line before it.
    const std::vector<Pair> pairs = {
        {"text after a cell moves before the table", "<table><tr><td>a</td>x</tr></table>", "x\na", "ax"},
        {"text in a table moves before it", "<table>x<tr><td>a</table>", "x\na", "xa"},
        {"a paragraph split by the end of a formatting element", "<b>1<p>2</b>3</p>", "1\n\n23",
         "1\n\n2\n\n3"},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(extract_text_from_html(p.html), p.with_tree) << p.what;
        EXPECT_EQ(extract_text_without_tree(p.html), p.without_tree) << p.what;
    }
}

// Text without markup is decoded exactly as the parser decodes it: references,
// broken UTF-8, control characters, CR, NUL.
TEST(ExtractTextWithoutTree, DecodesTextLikeTheParser) {
    // Fragments that mean something new when they meet: "&#x" before "F" and ";" makes a
    // reference, and 0xE0, 0xA0, 0x80 in a row make one character. No piece contains "<", so no
    // tag can arise and the two readings can differ in decoding alone. The last piece is 2^32 +
    // 65, which a 32-bit counter that wrapped would turn into "A". The NUL piece needs its
    // explicit length to be more than an empty string.
    const std::vector<std::string> pieces = {"&",
                                             "&amp",
                                             "&amp;",
                                             "&#",
                                             "&#x",
                                             "&#X",
                                             "1",
                                             "9",
                                             "a",
                                             "F",
                                             ";",
                                             "&lt",
                                             "&notin",
                                             "&not",
                                             "&Aacut",
                                             "&ThickSpace;",
                                             "&#128;",
                                             "&#x9F;",
                                             "&#0;",
                                             "&#13;",
                                             "&#xD800;",
                                             "&#65",
                                             "&#x110000;",
                                             "\r",
                                             "\n",
                                             " ",
                                             "\x0B",
                                             "\x01",
                                             "\x7F",
                                             {"\0", 1},
                                             "\xC2",
                                             "\x80",
                                             "\xE0",
                                             "\xED",
                                             "\xA0",
                                             "\xF0",
                                             "\xF4",
                                             "\x90",
                                             "\xFF",
                                             "\xC3\xA9",
                                             "\xE2\x80\x83",
                                             "\xEF\xB7\x90",
                                             "\xF0\x9F\x98\x80",
                                             "\xC2\xA0",
                                             "&nbsp;",
                                             "&#4294967361;"};
    std::uint32_t state = 2024;
    // Captures the state by reference, so each call moves the sequence on. The upper 16 bits are
    // returned, since the lower ones repeat too soon to choose pieces with.
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        // Up to nine pieces are joined, and a draw of 0 leaves the empty text as a case as well.
        for (unsigned k = next() % 10; k > 0; --k) text += pieces[next() % pieces.size()];
        // Stops at the first difference instead of reporting thousands, and prints the text with
        // its control and invalid bytes escaped so that it can be copied into a case.
        ASSERT_EQ(extract_text_without_tree(text), extract_text_from_html(text))
            << testing::PrintToString(text);
    }
}

// <p>, 400 formatting elements, </p>, text: the parser opens all of them again
// before the text, and they stay open, so every repetition makes the tree 400
// levels deeper and the list of formatting elements 400 entries longer.
TEST(ExtractTextFromHtml, ReadsReconstructionStormsWithoutATree) {
    std::string storm;
    for (int r = 0; r < 10; ++r) {
        storm += "<p>";
        // Ids run from 0 to 3999 without repeating. This matters because HTML keeps at most three
        // identical entries in the list of formatting elements; with equal tags the list would
        // stay short and the storm would not build up.
        for (int i = 0; i < 400; ++i) storm += "<b id=" + std::to_string(r * 400 + i) + ">";
        storm += "</p>x";
    }
    // Established before the text is compared, so that the result below is known to come from
    // markup beyond the limits.
    EXPECT_FALSE(fits_parser_limits(storm));
    // The paragraphs hold formatting elements but no text, and still put a blank line between one
    // x and the next.
    EXPECT_EQ(extract_text_from_html(storm), repeat("x\n\n", 9) + "x");

    // The same with one element each time: nothing deep in the markup, yet every
    // "b" lands one level deeper than the one before.
    const std::string sloppy = repeat("<p><font color=red>a</p>b", 2000);
    EXPECT_FALSE(fits_parser_limits(sloppy));
    EXPECT_EQ(extract_text_from_html(sloppy), repeat("a\n\nb\n\n", 1999) + "a\n\nb");
}

TEST(FitsParserLimits, AcceptsTheUsualWaysElementsClose) {
    // Each entry repeats a pattern 2000 times whose elements close without piling up, often with
    // no end tag: a new p, li, td, a or heading ends the one before it. In the paragraphs with
    // font left open, the reopened elements land inside the next p and close with it, and since
    // the tags are identical the list keeps three at most.
    const std::vector<std::pair<const char*, std::string>> ordinary = {
        {"closed", repeat("<div><span>x</span></div>", 2000)},
        {"paragraphs", repeat("<p>x", 2000)},
        {"list items", "<ul>" + repeat("<li>x", 2000)},
        {"cells and rows", "<table>" + repeat("<tr><td>a<td>b", 2000)},
        {"links", repeat("<a href=x>y</a> ", 2000)},
        {"links left open", repeat("<a href=x>y", 2000)},
        {"void and self-closed", repeat("<br><img src=x><svg/><hr/>", 2000)},
        {"custom names", repeat("<o:p>x</o:p>", 2000)},
        {"markup in comments and scripts", repeat("<!-- <div> --><script><div></script>", 2000)},
        {"headings", repeat("<h1>a<h2>b", 2000)},
        {"formatting left open in paragraphs", repeat("<p><font color=red>a</p><p>b</p>", 2000)},
        {"formatting left open in cells", "<table><tr>" + repeat("<td><b><i>x</td>", 2000)},
    };
    // These limits are tiny next to 2000 repetitions, so overlooking one implied close per
    // repetition would exceed them within the first few. The limit on reopened elements is left at
    // its default.
    ParserLimits tight;
    tight.depth = 16;
    tight.formatting = 8;
    tight.attributes_per_tag = 8;
    tight.merged_attributes = 16;
    for (const auto& [what, html] : ordinary) {
        EXPECT_TRUE(fits_parser_limits(html, tight)) << what;
    }
}

TEST(FitsParserLimits, StopsAtEachLimit) {
    ParserLimits limits;
    limits.depth = 6;
    limits.formatting = 4;
    limits.attributes_per_tag = 4;
    limits.merged_attributes = 8;
    // Distinct ids again, because identical tags would be capped at three in the list and could
    // not reach a limit of four.
    const auto formatting = [](int count) {
        std::string html;
        for (int i = 0; i < count; ++i) html += "<b id=" + std::to_string(i) + ">";
        return html;
    };
    // Each row differs from its limit by as little as its pattern allows. An x end tag can't close
    // past the open div and is ignored, so that pattern adds two levels each time: three make 6,
    // four make 8. For the reopened i, the fifth repetition has four left open plus its own p and
    // i, which is 6, and the sixth reaches 7. In the formatting row, five b inside a p are just 6
    // deep, so the limit of four formatting elements is what refuses them.
    const std::vector<std::tuple<const char*, std::string, std::string>> at_and_past = {
        {"nesting", repeat("<div>", 6), repeat("<div>", 7)},
        {"nesting that an end tag cannot reach", repeat("<x><div></x>", 3), repeat("<x><div></x>", 4)},
        // Each b reopens the i closed by the </p> before it, and that one stays open.
        {"elements reopened before text", repeat("<p><i>a</p>b", 5), repeat("<p><i>a</p>b", 6)},
        {"formatting elements", "<p>" + formatting(4) + "</p>", "<p>" + formatting(5) + "</p>"},
        {"attributes", "<p a b c d>", "<p a b c d e>"},
        {"attributes of an end tag", "</p a b c=1 d>", "</p a b c=1 d e>"},
        {"attributes merged into body", "<body a b c d><body e f g h>", "<body a b c d><body e f g h i>"},
    };
    for (const auto& [what, at, past] : at_and_past) {
        EXPECT_TRUE(fits_parser_limits(at, limits)) << what;
        EXPECT_FALSE(fits_parser_limits(past, limits)) << what;
    }

    // Three formatting elements reopened in each of n paragraphs, against a
    // budget of 1000 plus 100 per KiB: 900 of 1200, then 1800 of 1400.
    ParserLimits reopening;
    // The other limits keep their defaults. Each paragraph closes its three reopened elements
    // again, so the tree stays shallow and just the running total of reopenings grows.
    reopening.reopened_per_kib = 100;
    const auto paragraphs = [](int n) { return "<p><b><i><u></p>" + repeat("<p>x</p>", n); };
    EXPECT_TRUE(fits_parser_limits(paragraphs(300), reopening));
    EXPECT_FALSE(fits_parser_limits(paragraphs(600), reopening));
}

TEST(HtmlParse, GivesUpPastTheLimits) {
    // Formatting elements closed by their parent are cloned again for every later
    // text: a few kilobytes would build a tree of millions of nodes.
    std::string html = "<div>";
    // The closing div ends these 1000 elements but leaves them on the formatting list, so each of
    // the 1000 later texts would have them all cloned around it: a million elements from a small
    // input.
    for (int i = 0; i < 1000; ++i) html += "<b id=" + std::to_string(i) + ">";
    html += "</div>" + repeat("<div>x</div>", 1000);

    const HtmlParse refused(html, html_memory_limit(html.size()));
    EXPECT_EQ(refused.document(), nullptr);
    // The bound must hold for a parse that was given up too, not just for one that succeeds.
    EXPECT_LE(refused.memory_used(), html_memory_limit(html.size()));
    // A refused parse costs no text: all 1000 lines arrive, in order.
    EXPECT_EQ(extract_text_from_html(html), repeat("x\n", 999) + "x");

    // Ordinary markup whose tree needs more than the memory it is given.
    const std::string cells = "<table>" + repeat("<tr><td>cell</td></tr>", 5000) + "</table>";
    // The markup itself is about 110 KB and fits into this, so it is the tree of 5000 rows that
    // runs out of room.
    const std::size_t tight = 256 * 1024;
    const HtmlParse bounded(cells, tight);
    EXPECT_EQ(bounded.document(), nullptr);
    EXPECT_LE(bounded.memory_used(), tight);

    // The 11 is the length of the markup passed beside it. This is the counterpart to the refusals
    // above: with the regular allowance a small document does parse, and its memory is counted.
    const HtmlParse ordinary("<p>fine</p>", html_memory_limit(11));
    ASSERT_NE(ordinary.document(), nullptr);
    EXPECT_GT(ordinary.memory_used(), 0u);
}

}  // namespace
}  // namespace skorvane
