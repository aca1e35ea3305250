/*
 * Feeds raw markup to sanitize_html and checks what comes back: the markup itself, the parsed and
 * too_costly flags, and the image counts. Comparisons of exact markup go through body_of, which
 * cuts out what stands between the body tags; the size checks hand that part on to kept_numbers,
 * which pulls the numbers out again, and the nesting check counts tags with table_depth. Many
 * tests are tables of named cases run in one loop, where EXPECT lets the later cases run after one
 * has failed and the streamed name tells which it was. The tests share no state, so they can run
 * in any order.
 */
#include "text/html_sanitize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace skorvane {
namespace {

// The body part of a sanitised document, the frame gumbo adds taken off.
std::string body_of(const std::string& html) {
    const SanitizedHtml clean = sanitize_html(html);
    // Does not end the test: the caller still gets a string to compare, and this message adds the
    // input that had no formatted form.
    EXPECT_TRUE(clean.parsed) << html;
    const std::string& out = clean.html;
    const std::string open = "<body>", close = "</body>";
    const auto from = out.find(open);
    // Searched from the end, so the span reaches to the last closing tag. In
    // "<body><p>t</p></body>" the opening tag is at 0 and the closing one at 14, which leaves 14 -
    // 0 - 6 = 8 characters from offset 6: "<p>t</p>".
    const auto to = out.rfind(close);
    // Without both tags the whole output is returned, so the failed comparison prints what was
    // really produced.
    if (from == std::string::npos || to == std::string::npos) return out;
    return out.substr(from + open.size(), to - from - open.size());
}

// Compares whole strings, so the expected markup must be in the form the sanitiser writes:
// attribute values in double quotes, the tbody that the parser adds to a table, and attributes in
// the output's order, which need not be the input's (the picture with width and height comes back
// with height first).
TEST(SanitizeHtml, KeepsWhatFormatsAndDropsWhatActs) {
    struct Case {
        const char* name;
        std::string html;
        std::string expected;
    };
    // Some inputs are spelled so that a plain search for the forbidden word would miss them: a tab
    // inside "javascript", a leading space with capitals, "URL" in capitals, and the CSS escape
    // \75, which is the letter u in hexadecimal and ends at the r, so that the value reads
    // "url(x)". The picture cases also fix when a lone width survives: with a cid: source it does,
    // without a usable source it goes unless a height stands beside it.
    const Case cases[] = {
        {"formatting stays", "<h1>Hi</h1><p><b>bold</b> <i>it</i></p><ul><li>one</li></ul>",
         "<h1>Hi</h1><p><b>bold</b> <i>it</i></p><ul><li>one</li></ul>"},
        {"tables stay", "<table border=1><tr><td colspan=2 bgcolor=#fff>x</td></tr></table>",
         "<table border=\"1\"><tbody><tr><td colspan=\"2\" bgcolor=\"#fff\">x</td></tr></tbody></table>"},
        {"script goes with its text", "<p>a<script>alert(1)</script>b</p>", "<p>ab</p>"},
        {"style goes", "<style>body{background:url(http://x/)}</style><p>t</p>", "<p>t</p>"},
        {"form and its controls go", "<form action=http://x><input name=q><button>Go</button></form><p>t</p>",
         "<p>t</p>"},
        {"frames and objects go", "<iframe src=http://x></iframe><object data=x></object><embed src=x>t",
         "t"},
        {"svg goes", "<svg><image href=http://x/></svg>t", "t"},
        {"event attributes go", "<p onclick=\"steal()\" OnMouseOver=x align=center>t</p>",
         "<p align=\"center\">t</p>"},
        {"javascript links lose their target", "<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"a hidden scheme is still seen",
         "<a href=\"java\tscript:alert(1)\">x</a><a href=\" JavaScript:x\">y</a>", "<a>x</a><a>y</a>"},
        {"data and file links go", "<a href=\"data:text/html,x\">a</a><a href=\"file:///etc/passwd\">b</a>",
         "<a>a</a><a>b</a>"},
        {"ordinary links stay", "<a href=\"https://ex.org/?a=1&amp;b=2\" target=_blank>x</a>",
         "<a href=\"https://ex.org/?a=1&amp;b=2\">x</a>"},
        {"mail links stay", "<a href=\"mailto:a@ex.org\">m</a>", "<a href=\"mailto:a@ex.org\">m</a>"},
        {"remote images lose their source", "<img src=\"https://canary.ex/p.gif\" alt=\"logo\">",
         "<img alt=\"logo\">"},
        {"a picture that cannot come keeps no width without a height",
         "<img src=\"https://x/p.png\" width=\"200\"><img width=\"300\" height=\"100\"><img src=\"cid:a\" "
         "width=\"200\">",
         "<img><img height=\"100\" width=\"300\"><img src=\"cid:a\" width=\"200\">"},
        {"inline images keep theirs", "<img src=\"cid:logo@x\">", "<img src=\"cid:logo@x\">"},
        {"styles that fetch go", "<p style=\"background:URL(http://x)\">a</p><p style=\"color:red\">b</p>",
         "<p>a</p><p style=\"color:red\">b</p>"},
        {"escaped styles go", "<p style=\"background:\\75rl(x)\">a</p>", "<p>a</p>"},
        {"unknown elements leave their text", "<custom-tag x=1>in</custom-tag><blink>b</blink>", "inb"},
        {"text is escaped anew", "<p>1 &lt; 2 &amp; &quot;q&quot;</p>",
         "<p>1 &lt; 2 &amp; &quot;q&quot;</p>"},
        {"quotes cannot close a value", "<img alt='a\" onclick=\"x'>",
         "<img alt=\"a&quot; onclick=&quot;x\">"},
        {"titles go: a view shows them as rich tool tips", "<p title=\"<img src=x>\">t</p><a title=x>y</a>",
         "<p>t</p><a>y</a>"},
        {"comments go", "<!-- <img src=http://x> -->t", "t"},
        {"background attributes go", "<table background=\"http://x/bg.png\"><tr><td>x</td></tr></table>",
         "<table><tbody><tr><td>x</td></tr></tbody></table>"},
    };
    for (const Case& c : cases) EXPECT_EQ(body_of(c.html), c.expected) << c.name;
}

// The five images cover each kind of source: http, https, cid:, none at all, and an address that
// starts with // and takes its scheme from the page.
TEST(SanitizeHtml, CountsImagesByWhereTheyComeFrom) {
    const SanitizedHtml clean =
        sanitize_html("<img src=http://a/1><img src='https://b/2'><img src=cid:x><img><img src=\"//c/3\">");
    // The image without a src counts as remote too: a/1, b/2, the bare img and //c/3 make 4, and
    // only cid:x is inline.
    EXPECT_EQ(clean.remote_images, 4u);
    EXPECT_EQ(clean.inline_images, 1u);
    // Looks through the whole document, not just the body, so an address left in any attribute or
    // in the head would fail as well.
    EXPECT_EQ(clean.html.find("http"), std::string::npos);
    EXPECT_EQ(clean.html.find("//c/3"), std::string::npos);
}

TEST(SanitizeHtml, MarkupPastTheParsersLimitsHasNoFormattedForm) {
    std::string deep;
    // The divs are never closed, so each one opens inside the one before and the text would sit
    // 5000 levels down.
    for (int i = 0; i < 5000; ++i) deep += "<div>";
    deep += "x";
    const SanitizedHtml clean = sanitize_html(deep);
    EXPECT_FALSE(clean.parsed);
    // A refusal must leave html empty, so that no half-built markup can be taken for the result.
    EXPECT_TRUE(clean.html.empty());
}

TEST(SanitizeHtml, DeepButAllowedNestingIsWalkedWithoutRecursion) {
    std::string nested;
    // One hundred levels have to stay within the limits that 5000 go past; a lower limit on
    // nesting would break this test.
    for (int i = 0; i < 100; ++i) nested += "<span>";
    nested += "x";
    const SanitizedHtml clean = sanitize_html(nested);
    // ASSERT, because the search below means nothing once the html is empty.
    ASSERT_TRUE(clean.parsed);
    // The input has no closing tags, so finding one right after the text shows that the innermost
    // span was closed on the way out.
    EXPECT_NE(clean.html.find("x</span>"), std::string::npos);
}

// The numbers that `out` keeps for `key`: after key="..." in an attribute, or
// key:... in a style, each number of the value (a shorthand has several). A
// number with a unit other than px or % counts as infinite: the sanitiser
// writes lengths in pixels.
std::vector<double> kept_numbers(const std::string& out, const std::string& key) {
    std::vector<double> numbers;
    // The character before the key keeps longer names from matching: "width" is found after a
    // space as an attribute, or after a quote or semicolon as a style property, but not inside
    // "border-left-width", where a hyphen precedes it. The last form relies on the sanitiser
    // writing no space after a semicolon.
    for (const std::string& lead : {" " + key + "=\"", "\"" + key + ":", ";" + key + ":"}) {
        for (auto at = out.find(lead); at != std::string::npos; at = out.find(lead, at + 1)) {
            std::size_t i = at + lead.size();
            // The value ends at the next semicolon or quote. If there is neither, find_first_of
            // gives npos and min brings it back to the end of the string.
            const std::size_t end = std::min(out.find_first_of(";\"", i), out.size());
            while (i < end) {
                char* stop = nullptr;
                const double value = std::strtod(out.c_str() + i, &stop);
                // No number starts here, as in "auto" or "solid", so move on by one character.
                // Without this step the loop would never end.
                if (stop == out.c_str() + i) {
                    ++i;
                    continue;
                }
                // Continue behind the number. strtod takes "1e9px" as 1e9 and leaves "px", but
                // stops "900em" at 900, because no digits follow the e.
                i = static_cast<std::size_t>(stop - out.c_str());
                // The cast is needed because isalpha is undefined for negative values, which a
                // plain char may hold for bytes above 127.
                std::string unit;
                while (i < end && std::isalpha(static_cast<unsigned char>(out[i]))) unit += out[i++];
                const bool pixels = unit.empty() || unit == "px" || (i < end && out[i] == '%');
                // The sign is dropped so that a large negative margin is measured like a large
                // positive one: -900000px counts as 900000. An infinite entry exceeds every limit
                // in the table, so a length left in cm or em fails its case.
                numbers.push_back(pixels ? std::abs(value) : std::numeric_limits<double>::infinity());
            }
        }
    }
    return numbers;
}

TEST(SanitizeHtml, SizesThatWouldStallTheLayoutAreClamped) {
    struct Case {
        const char* name;
        std::string html;
        std::string key;  // attribute or style property in the output
        double most;      // the largest number it may keep
    };
    // The limit applies to each number kept, so all four values of the margin shorthand must be at
    // most 100. For percentages it is the number before the sign: "50000%" may keep 100 at most.
    // The 216 for a line height in pixels equals the largest font size, 72, times the 300 percent
    // allowed for a factor.
    const Case cases[] = {
        {"cell padding", "<table cellpadding=\"100000000\"><tr><td>x</td></tr></table>", "cellpadding", 50},
        {"cell spacing", "<table cellspacing=\"100000000\"><tr><td>x</td></tr></table>", "cellspacing", 50},
        {"table border", "<table border=\"99999999\"><tr><td>x</td></tr></table>", "border", 10},
        {"image border", "<img border=\"99999999\">", "border", 10},
        {"margin in px", "<p style=\"margin:33554431px\">x</p>", "margin", 100},
        {"margin shorthand", "<div style=\"margin:1px 99999999px 5px 1e9px\">x</div>", "margin", 100},
        {"margin in cm", "<p style=\"margin-top:100000cm\">x</p>", "margin-top", 100},
        {"margin in em", "<p style=\"margin-left:90000em\">x</p>", "margin-left", 100},
        {"margin in inches", "<p style=\"margin-bottom:5000in\">x</p>", "margin-bottom", 100},
        {"negative margin", "<p style=\"margin-top:-900000px\">x</p>", "margin-top", 100},
        {"padding of a cell", "<table><tr><td style=\"padding:99999999px\">x</td></tr></table>", "padding",
         100},
        {"padding in pt", "<div style=\"padding-left:99999pt\">x</div>", "padding-left", 100},
        {"text indent", "<p style=\"text-indent:100000000px\">x</p>", "text-indent", 100},
        {"table width attribute", "<table width=\"100000000\"><tr><td>x</td></tr></table>", "width", 2000},
        {"cell height attribute", "<table><tr><td height=\"9999999\">x</td></tr></table>", "height", 2000},
        {"image size in style", "<img style=\"width:500000px\">", "width", 2000},
        {"width in mm", "<table style=\"width:100000mm\"><tr><td>x</td></tr></table>", "width", 2000},
        {"percent width", "<table width=\"50000%\"><tr><td>x</td></tr></table>", "width", 100},
        {"font size in px", "<p style=\"font-size:10000px\">x</p>", "font-size", 72},
        {"font size in rem", "<p style=\"font-size:900rem\">x</p>", "font-size", 72},
        {"font size in percent", "<p style=\"font-size:90000%\">x</p>", "font-size", 72},
        {"font element size", "<font size=\"+900\">x</font>", "size", 7},
        {"line height factor (kept as a percentage)", "<p style=\"line-height:100000\">x</p>", "line-height",
         300},
        {"line height in px", "<p style=\"line-height:100000px\">x</p>", "line-height", 216},
        {"letter spacing", "<p style=\"letter-spacing:100000px\">x</p>", "letter-spacing", 20},
        {"word spacing", "<p style=\"word-spacing:100000px\">x</p>", "word-spacing", 20},
        {"border width", "<div style=\"border:9999999px solid red\">x</div>", "border", 10},
        {"border side width", "<table style=\"border-left-width:9999em\"><tr><td>x</td></tr></table>",
         "border-left-width", 10},
        {"column span", "<table><tr><td colspan=\"1000000\">x</td></tr></table>", "colspan", 50},
        {"row span", "<table><tr><td rowspan=\"1000000\">x</td></tr></table>", "rowspan", 50},
        {"list start", "<ol start=\"2000000000\"><li>x</li></ol>", "start", 100000},
    };
    for (const Case& c : cases) {
        const std::string out = body_of(c.html);
        const std::vector<double> numbers = kept_numbers(out, c.key);
        // Sizes must be reduced, not removed. Were the attribute or property dropped, the list
        // would be empty and the loop below would pass without checking anything.
        EXPECT_FALSE(numbers.empty()) << c.name << ": " << out;
        for (const double n : numbers) EXPECT_LE(n, c.most) << c.name << ": " << out;
    }
}

TEST(SanitizeHtml, OrdinaryStylesAreKeptAsWritten) {
    struct Case {
        const char* name;
        std::string html;
        std::string expected;
    };
    // "As written" has exceptions that the cases spell out. Spaces between declarations go, and
    // points are converted at 96 pixels to 72 points, so 12pt becomes 16px. A bad declaration is
    // dropped alone while its neighbours stay, and when none is left the style attribute goes with
    // it.
    const Case cases[] = {
        {"colours and spacing", "<div style=\"color:#333333; background-color:#FFF;padding:24px\">x</div>",
         "<div style=\"color:#333333;background-color:#FFF;padding:24px\">x</div>"},
        {"fonts",
         "<p style=\"font-family:'Segoe UI', Arial, sans-serif;font-size:14px;font-weight:bold\">x</p>",
         "<p style=\"font-family:'Segoe UI', Arial, sans-serif;font-size:14px;font-weight:bold\">x</p>"},
        {"points become pixels", "<p style=\"font-size:12pt;margin:0 auto\">x</p>",
         "<p style=\"font-size:16px;margin:0 auto\">x</p>"},
        {"unknown properties and bad values go",
         "<p style=\"position:absolute;color:red;margin:lots;mso-line-height-rule:exactly\">x</p>",
         "<p style=\"color:red\">x</p>"},
        {"malformed colours go", "<p style=\"color:#12345g\"><font color=\"red;x\">y</font></p>",
         "<p><font>y</font></p>"},
        {"rgb colours stay", "<p style=\"color:rgb(10, 20, 30)\">x</p>",
         "<p style=\"color:rgb(10, 20, 30)\">x</p>"},
        {"a plain background becomes its colour", "<div style=\"background:#f2f2f2\">x</div>",
         "<div style=\"background-color:#f2f2f2\">x</div>"},
        {"important is dropped", "<p style=\"color:red !important\">x</p>", "<p style=\"color:red\">x</p>"},
    };
    for (const Case& c : cases) EXPECT_EQ(body_of(c.html), c.expected) << c.name;
}

// How deep <table> elements nest in `out`.
int table_depth(const std::string& out) {
    int depth = 0, most = 0;
    for (std::size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at + 1)) {
        // The pattern leaves out the closing bracket so that tables with attributes count too. It
        // cannot match "<tbody>" or "</table>". For two nested tables followed by a single one the
        // depth runs 1, 2, 1, 0, 1, and the result is 2.
        if (out.compare(at, 6, "<table") == 0) most = std::max(most, ++depth);
        if (out.compare(at, 8, "</table>") == 0) --depth;
    }
    return most;
}

TEST(SanitizeHtml, TablesNestedTooDeeplyAreFlattenedIntoTheirParent) {
    std::string html;
    // Each level carries its own text, so a level lost in flattening can be told from the others;
    // level29 is the innermost and "core" follows it in the same cell.
    for (int i = 0; i < 30; ++i) html += "<table><tr><td>level" + std::to_string(i) + " ";
    html += "core";
    for (int i = 0; i < 30; ++i) html += "</td></tr></table>";
    const SanitizedHtml clean = sanitize_html(html);
    ASSERT_TRUE(clean.parsed);
    // Equality catches flattening too much as well as too little. The input must nest deeper than
    // the constant: at 30 this would pass with nothing flattened, and above 30 it would fail.
    EXPECT_EQ(table_depth(clean.html), kMostTableDepth);
    // Nothing of the text is lost.
    EXPECT_NE(clean.html.find("level29"), std::string::npos);
    EXPECT_NE(clean.html.find("core"), std::string::npos);
    // A table beside a deep one keeps its form.
    const SanitizedHtml beside = sanitize_html(html + "<table><tr><td>after</td></tr></table>");
    // The depth must fall back once the deep table ends. If it were carried over, this table,
    // which stands at the top level, would be flattened as well.
    EXPECT_NE(beside.html.find("<table><tbody><tr><td>after</td></tr></tbody></table>"), std::string::npos);
}

TEST(SanitizeHtml, WhatTheMailHidesIsLeftOut) {
    struct Case {
        const char* name;
        std::string html;
    };
    const Case cases[] = {
        {"display none", "<div style=\"display:none\">SECRET <b>x</b></div>"},
        {"display none among others", "<span style=\"color:red; DISPLAY : none !important\">SECRET</span>"},
        {"visibility hidden", "<p style=\"visibility:hidden\">SECRET</p>"},
        {"collapsed preheader", "<div style=\"max-height:0px;overflow:hidden\">SECRET</div>"},
        {"zero font size", "<span style=\"font-size:0\">SECRET</span>"},
        {"zero font size in em", "<table><tr><td style=\"font-size:0em\">SECRET</td></tr></table>"},
        {"transparent", "<div style=\"opacity:0\">SECRET</div>"},
        {"hidden attribute", "<div hidden>SECRET</div>"},
        {"hidden unknown element", "<custom-tag style=\"display:none\">SECRET</custom-tag>"},
    };
    for (const Case& c : cases) {
        // The visible paragraphs on both sides show that just the hidden element is left out, and
        // that what follows it is not swallowed.
        const std::string out = body_of("<p>shown</p>" + c.html + "<p>after</p>");
        EXPECT_EQ(out.find("SECRET"), std::string::npos) << c.name << ": " << out;
        EXPECT_NE(out.find("shown"), std::string::npos) << c.name;
        EXPECT_NE(out.find("after"), std::string::npos) << c.name;
    }
    // Not hidden: a height that only limits, a small font, a faint colour.
    EXPECT_NE(body_of("<div style=\"max-height:0;overflow:visible\">seen</div>").find("seen"),
              std::string::npos);
    // Both values lie near the hiding ones: 0.5 also begins with a zero, so the number has to be
    // read whole.
    EXPECT_NE(body_of("<div style=\"opacity:0.5;font-size:9px\">seen</div>").find("seen"), std::string::npos);
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(SanitizeHtml, MarkupTooCostlyToLayOutHasNoFormattedForm) {
    struct Case {
        const char* name;
        std::string html;
    };
    const std::string binary_leaf = "<table><tr><td>a</td><td>b</td></tr></table>";
    std::string binary = binary_leaf;
    // Each round puts two copies into a new table, so the count goes from n to 2n + 1: 1, 3, 7 and
    // so on up to 255 tables, nested 8 deep, after seven rounds.
    for (int i = 0; i < 7; ++i)
        binary = "<table><tr><td>" + binary + "</td><td>" + binary + "</td></tr></table>";
    // Each case is large in a different way: 10000 rows of 10 cells, 255 nested tables, 250000
    // characters inside 8 tables, 30000 lines of 72 x 3 = 216 pixels (about 6.5 million in
    // height), and 300000 letters with no place to break.
    const Case cases[] = {
        {"100000 cells",
         "<table>" + repeated("<tr>" + repeated("<td>x</td>", 10) + "</tr>", 10000) + "</table>"},
        {"a wide tree of nested tables", binary},
        {"much text deep in tables",
         repeated("<table><tr><td>", 8) + repeated("word ", 50000) + repeated("</td></tr></table>", 8)},
        {"a height past the layout's reach",
         "<p style=\"font-size:72px;line-height:3\">" + repeated("w<br>", 30000) + "</p>"},
        {"a word too long to wrap cheaply", "<p>" + std::string(300000, 'w') + "</p>"},
    };
    for (const Case& c : cases) {
        const SanitizedHtml clean = sanitize_html(c.html);
        EXPECT_TRUE(clean.too_costly)
            << c.name << ": work " << clean.layout_work << ", height " << clean.layout_height;
        // So parsed is not just the parser's verdict: markup given up for its layout cost reports
        // false here as well.
        EXPECT_FALSE(clean.parsed) << c.name;
        EXPECT_TRUE(clean.html.empty()) << c.name;
    }
}

// The counterpart to the test above: it keeps the cost limits from being tightened until ordinary
// mail loses its formatted form.
TEST(SanitizeHtml, OrdinaryLargeMailKeepsItsFormattedForm) {
    struct Case {
        const char* name;
        std::string html;
    };
    // A table row, so it is valid only inside a table; each copy brings one more nested table of
    // its own.
    const std::string article =
        "<tr><td style=\"padding:24px;font-family:Arial;font-size:16px;line-height:1.5\">"
        "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td width=\"200\">"
        "<img src=\"cid:pic\" width=\"200\" height=\"120\"></td><td style=\"padding-left:16px\">"
        "<h2 style=\"margin:0 0 8px;font-size:20px\">A headline</h2><p>Some words of the article that "
        "go on for a while, as articles do.</p><a href=\"https://ex.org/\">Read more</a>"
        "</td></tr></table></td></tr>\n";
    // The newsletter has 802 tables, more than the 255 refused above, but nests them only 3 deep,
    // so a plain limit on the number of tables would not do. The report has 2400 cells against the
    // 100000 refused.
    const Case cases[] = {
        {"a long newsletter", "<table width=\"100%\"><tr><td align=\"center\"><table width=\"600\">" +
                                  repeated(article, 800) + "</table></td></tr></table>"},
        {"a long letter",
         repeated("<p>A paragraph of an ordinary letter, with <b>some</b> words.</p>\n", 10000)},
        {"a report table", "<table border=\"1\">" +
                               repeated("<tr>" + repeated("<td>12.5</td>", 8) + "</tr>", 300) + "</table>"},
    };
    for (const Case& c : cases) {
        const SanitizedHtml clean = sanitize_html(c.html);
        // The message shows the measured work and height, which tell how far a failing case is
        // from passing when the limits are changed.
        EXPECT_TRUE(clean.parsed) << c.name << ": work " << clean.layout_work << ", height "
                                  << clean.layout_height;
        EXPECT_FALSE(clean.too_costly) << c.name;
        EXPECT_FALSE(clean.html.empty()) << c.name;
    }
}

}  // namespace
}  // namespace skorvane
