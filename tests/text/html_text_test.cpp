#include "text/html_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/html_parse.h"
#include "text/nesting_guard.h"
#include "text/text_space.h"

namespace skorvane {
namespace {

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
        std::size_t len = c < 0x80             ? 1
                          : (c & 0xE0) == 0xC0 ? 2
                          : (c & 0xF0) == 0xE0 ? 3
                          : (c & 0xF8) == 0xF0 ? 4
                                               : 0;
        if (len == 0 || (len > 1 && c < 0xC2) || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out.append(piece);
    return out;
}

std::size_t line_count(const std::string& text) {
    if (text.empty()) return 0;
    std::size_t lines = 1;
    for (const char c : text) lines += c == '\n';
    return lines;
}

TEST(ExtractTextFromHtml, GivesEveryTextNodeOnItsOwnLine) {
    const std::vector<Case> cases = {
        {"empty input", "", ""},
        {"inline markup splits a sentence", "<p>Hello <b>big</b> world</p>", "Hello\nbig\nworld"},
        {"title first, style and script dropped",
         "<html><head><title>T</title><style>p{}</style></head><body><p> A </p>"
         "<script>x()</script></body></html>",
         "T\nA"},
        {"plain text", "plain", "plain"},
        {"white space only", " \n\t <p>  </p>\r\n", ""},
        {"script only", "<script>alert(1)</script>", ""},
        {"title later in the body keeps its place", "<p>x</p><title>T</title>", "x\nT"},
        {"inner white space stays", "<p>a \n b</p>", "a \n b"},
        {"pre keeps its inner lines", "<pre>\nline1\nline2\n</pre>", "line1\nline2"},
        {"no newline at the end", "<p>a</p><p>b</p>\n", "a\nb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extract_text_from_html(c.html), c.text) << c.what;
    }
}

TEST(ExtractTextFromHtml, DecodesCharacterReferences) {
    const std::vector<Case> cases = {
        {"named", "Tom &amp; Jerry", "Tom & Jerry"},
        {"angle brackets stay text", "&lt;b&gt;not bold&lt;/b&gt;", "<b>not bold</b>"},
        {"numeric and legacy", "&copy;&#x41;&#66;&eacute", "\u00A9AB\u00E9"},
        {"unknown stays literal", "a &bogus; b", "a &bogus; b"},
        {"nbsp only", "<p>&nbsp;</p>", ""},
        {"nbsp around", "<p>&nbsp;Hi&nbsp;</p>", "Hi"},
        {"nbsp between words stays", "<p>a&nbsp;b</p>", "a\u00A0b"},
        {"other space references", "<p>&emsp;&thinsp;x&#x3000;&#x205F;</p>", "x"},
        {"zero-width space is text", "<p>&#x200B;</p><p>&#x200B;x&#x200B;</p>", "\u200B\n\u200Bx\u200B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extract_text_from_html(c.html), c.text) << c.what;
    }
}

TEST(ExtractTextFromHtml, LeavesOutScriptAndStyleEverywhere) {
    const std::vector<Case> cases = {
        {"in head and body",
         "<head><script>a()</script><style>b{}</style></head>"
         "<body>t<script>c('<p>no</p>')</script><style>d{}</style>u</body>",
         "t\nu"},
        {"with attributes and upper case", "<SCRIPT type='x'>a</SCRIPT>b<Style media=all>c</Style>", "b"},
        {"unterminated script swallows the rest", "a<script>b<p>c", "a"},
        {"inside SVG", "<svg><style>x{}</style><script>y()</script><text>z</text></svg>", "z"},
        {"in a fragment without a body", "<style>s{}</style>only", "only"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extract_text_from_html(c.html), c.text) << c.what;
    }
}

// Comments, the doctype and processing instructions are not text; CDATA in
// SVG and MathML is.
TEST(ExtractTextFromHtml, ReadsTextNodesAndCdataOnly) {
    const std::vector<Case> cases = {
        {"comment", "a<!-- hidden -->b", "a\nb"},
        {"doctype", "<!DOCTYPE html><p>x", "x"},
        {"processing instruction", "<?xml version='1.0'?><p>x", "x"},
        {"CDATA in SVG", "<svg><![CDATA[raw <text>]]></svg>", "raw <text>"},
        {"CDATA in HTML is a comment", "<![CDATA[x]]>y", "y"},
        {"template content", "<template><p>t</p></template>", "t"},
        {"textarea and noscript", "<textarea>a<b>c</textarea><noscript>ns</noscript>", "a<b>c\nns"},
        {"plaintext", "<plaintext><b>x</b>", "<b>x</b>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extract_text_from_html(c.html), c.text) << c.what;
    }
}

TEST(ExtractTextFromHtml, RecoversFromMalformedMarkup) {
    const std::vector<Case> cases = {
        {"misnested", "<b><i>one</b>two</i>", "one\ntwo"},
        {"unclosed", "<p>unclosed <div>tags", "unclosed\ntags"},
        {"stray end tags", "</p></div>text</b>", "text"},
        {"table cells without end tags", "<table><tr><td>a<td>b</table>", "a\nb"},
        {"text in a table moves before it", "<table>x<tr><td>a</table>", "x\na"},
        {"lone brackets", "a < b > c <<>>", "a < b > c <<>>"},
        {"bracket inside a quoted attribute", "<p title='x>y'>z</p>", "z"},
        {"tag cut off by the end", "a<div class='x", "a"},
        {"select options", "<select><option>a<option>b</select>", "a\nb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extract_text_from_html(c.html), c.text) << c.what;
    }
}

TEST(ExtractTextFromHtml, TurnsInvalidBytesIntoReplacementCharacters) {
    const std::vector<Case> cases = {
        {"stray bytes",
         "<p>a\xFF\xFE"
         "b</p>",
         "a\uFFFD\uFFFDb"},
        {"sequence cut off at the end", "<div>x\xE2\x82", "x\uFFFD"},
        {"NUL in body text is dropped", std::string("a\0b", 3), "ab"},
        {"NUL in a textarea becomes U+FFFD", std::string("<textarea>a\0b</textarea>", 25), "a\uFFFDb"},
        {"overlong encoding", "<p>\xC0\xAFx</p>", "\uFFFD\uFFFDx"},
    };
    for (const auto& c : cases) {
        const std::string text = extract_text_from_html(c.html);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_TRUE(is_valid_utf8(text)) << c.what;
    }

    // Every byte value in every position: the output is always valid UTF-8.
    std::string noise;
    std::uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(state >> 24));
    }
    EXPECT_TRUE(is_valid_utf8(extract_text_from_html(noise)));
}

TEST(ExtractTextFromHtml, StripsExactlyTheWhiteSpaceCharacters) {
    // General category Zs, or bidirectional class WS, B or S.
    const std::vector<char32_t> spaces = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,
                                          0x1F,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002,
                                          0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                                          0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t cp = 0; cp < 0x11000; ++cp) {
        const bool expected = std::find(spaces.begin(), spaces.end(), cp) != spaces.end();
        EXPECT_EQ(is_text_space(cp), expected) << std::hex << static_cast<unsigned>(cp);
    }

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
    EXPECT_EQ(text, body.substr(0, body.size() - 1));

    const std::string rows = repeat("<tr><td>cell</td><td>&amp;</td></tr>", 100000);
    const std::string table = extract_text_from_html("<table>" + rows + "</table>");
    EXPECT_EQ(line_count(table), 200000u);
    EXPECT_EQ(table.substr(0, 7), "cell\n&\n");
}

// Deep nesting must neither overflow the stack nor take the quadratic time of
// the parser's stack scans; the text still comes out whole and in order.
TEST(ExtractTextFromHtml, KeepsEveryTextOfDeeplyNestedMarkup) {
    for (const char* tag : {"div", "span", "b", "table", "svg", "x-custom"}) {
        const std::string html = repeat(std::string("<") + tag + ">x", 100000);
        const std::string text = extract_text_from_html(html);
        EXPECT_EQ(line_count(text), 100000u) << tag;
        EXPECT_EQ(text.substr(0, 4), "x\nx\n") << tag;
    }

    std::string numbered;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        numbered += "<span>" + std::to_string(i);
        if (i > 0) expected += '\n';
        expected += std::to_string(i);
    }
    EXPECT_EQ(extract_text_from_html(numbered), expected);
}

TEST(LimitNesting, ReplacesOnlyStartTagsBeyondTheLimit) {
    EXPECT_EQ(limit_nesting(repeat("<div>", 4), 4), "");
    EXPECT_EQ(limit_nesting(repeat("<div>", 6), 4), "<div><div><div><div><wbr><wbr>");
    EXPECT_EQ(limit_nesting("<b id='a>b'><i>x<u>y", 2), "<b id='a>b'><i>x<wbr>y");
}

TEST(LimitNesting, FollowsTheUsualWaysElementsClose) {
    const std::vector<Case> shallow = {
        {"closed", repeat("<div><span>x</span></div>", 2000), ""},
        {"paragraphs", repeat("<p>x", 2000), ""},
        {"list items", "<ul>" + repeat("<li>x", 2000), ""},
        {"cells and rows", "<table>" + repeat("<tr><td>a<td>b", 2000), ""},
        {"anchors", repeat("<a href=x>y", 2000), ""},
        {"void and self-closed", repeat("<br><img src=x><svg/><hr/>", 2000), ""},
        {"custom names", repeat("<o:p>x</o:p>", 2000), ""},
        {"markup in comments and scripts", repeat("<!-- <div> --><script><div></script>", 2000), ""},
        {"headings", repeat("<h1>a<h2>b", 2000), ""},
    };
    for (const auto& c : shallow) {
        EXPECT_EQ(limit_nesting(c.html, 16), c.text) << c.what;
    }

    const std::vector<std::string> deep = {
        repeat("<div>", 20),
        repeat("<x><div></x>", 20),             // the end tag cannot reach past the div
        "<body>" + repeat("<div></body>", 20),  // </body> closes nothing
        repeat("<div/>", 20),                   // self-closing means nothing in HTML
        "<svg>" + repeat("<g>", 20),
    };
    for (const auto& html : deep) {
        EXPECT_NE(limit_nesting(html, 16), "") << html;
    }
}

TEST(HtmlParse, GivesUpWhenTheTreeWouldPassTheMemoryLimit) {
    // Formatting elements closed by their parent are cloned again for every later
    // text: a few kilobytes would build a tree of millions of nodes.
    std::string html = "<div>";
    for (int i = 0; i < 1000; ++i) html += "<b id=" + std::to_string(i) + ">";
    html += "</div>" + repeat("<div>x</div>", 1000);

    const HtmlParse bounded(html, html_memory_limit(html.size()));
    EXPECT_EQ(bounded.document(), nullptr);
    EXPECT_LE(bounded.memory_used(), html_memory_limit(html.size()));
    EXPECT_EQ(extract_text_from_html(html), "");

    const HtmlParse ordinary("<p>fine</p>", html_memory_limit(11));
    ASSERT_NE(ordinary.document(), nullptr);
    EXPECT_GT(ordinary.memory_used(), 0u);
}

}  // namespace
}  // namespace skorvane
