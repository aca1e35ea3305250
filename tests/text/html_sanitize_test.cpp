/*
 * Checks sanitize_html by its output: which markup survives, how images are counted, and what
 * happens with very deep nesting. The fragment cases go through body_of, which compares only what
 * lies inside the body element. The other tests look at the whole result, including its parsed
 * flag and image counters.
 */
#include "text/html_sanitize.h"

#include <gtest/gtest.h>

#include <string>

namespace skorvane {
namespace {

// The body part of a sanitised document, the frame gumbo adds taken off.
std::string body_of(const std::string& html) {
    // A failed parse is reported with its input but does not end the test, so the remaining cases
    // still run.
    const SanitizedHtml clean = sanitize_html(html);
    EXPECT_TRUE(clean.parsed) << html;
    const std::string& out = clean.html;
    const std::string open = "<body>", close = "</body>";
    const auto from = out.find(open);
    // The last closing tag is taken, so the slice reaches the end of the body. Without both tags
    // the output is returned whole, and the comparison then shows it.
    const auto to = out.rfind(close);
    if (from == std::string::npos || to == std::string::npos) return out;
    return out.substr(from + open.size(), to - from - open.size());
}

TEST(SanitizeHtml, KeepsWhatFormatsAndDropsWhatActs) {
    struct Case {
        const char* name;
        std::string html;
        std::string expected;
    };
    // Expected strings are in the serialiser's form, not the input's: attribute values gain double
    // quotes, and the parser adds the tbody a table left out. Some elements vanish with their
    // content, as script does, while unknown ones leave their text. Links are judged after the
    // scheme is normalised, so a tab inside "javascript" or a leading space changes nothing. In
    // the escaped style, \75 is the CSS escape for "u", which spells url(x). In the title case the
    // inner quotes come out as &quot;, so onclick stays part of the value.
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
        {"inline images keep theirs", "<img src=\"cid:logo@x\">", "<img src=\"cid:logo@x\">"},
        {"styles that fetch go", "<p style=\"background:URL(http://x)\">a</p><p style=\"color:red\">b</p>",
         "<p>a</p><p style=\"color:red\">b</p>"},
        {"escaped styles go", "<p style=\"background:\\75rl(x)\">a</p>", "<p>a</p>"},
        {"unknown elements leave their text", "<custom-tag x=1>in</custom-tag><blink>b</blink>", "inb"},
        {"text is escaped anew", "<p>1 &lt; 2 &amp; &quot;q&quot;</p>",
         "<p>1 &lt; 2 &amp; &quot;q&quot;</p>"},
        {"quotes cannot close a value", "<p title='a\" onclick=\"x'>t</p>",
         "<p title=\"a&quot; onclick=&quot;x\">t</p>"},
        {"comments go", "<!-- <img src=http://x> -->t", "t"},
        {"background attributes go", "<table background=\"http://x/bg.png\"><tr><td>x</td></tr></table>",
         "<table><tbody><tr><td>x</td></tr></tbody></table>"},
    };
    for (const Case& c : cases) EXPECT_EQ(body_of(c.html), c.expected) << c.name;
}

TEST(SanitizeHtml, CountsImagesByWhereTheyComeFrom) {
    const SanitizedHtml clean =
        sanitize_html("<img src=http://a/1><img src='https://b/2'><img src=cid:x><img><img src=\"//c/3\">");
    // Four of the five images count as remote: http, https, the scheme-relative //c/3, and the one
    // with no src at all. Only cid:x counts as inline.
    EXPECT_EQ(clean.remote_images, 4u);
    EXPECT_EQ(clean.inline_images, 1u);
    // Counting is not enough: the remote addresses must also be gone from the output.
    EXPECT_EQ(clean.html.find("http"), std::string::npos);
    EXPECT_EQ(clean.html.find("//c/3"), std::string::npos);
}

// With 5000 open divs the parse is refused, and the caller gets an empty string rather than a
// partial document.
TEST(SanitizeHtml, MarkupPastTheParsersLimitsHasNoFormattedForm) {
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<div>";
    deep += "x";
    const SanitizedHtml clean = sanitize_html(deep);
    EXPECT_FALSE(clean.parsed);
    EXPECT_TRUE(clean.html.empty());
}

// A hundred open spans are still accepted, unlike the 5000 divs above.
TEST(SanitizeHtml, DeepButAllowedNestingIsWalkedWithoutRecursion) {
    std::string nested;
    for (int i = 0; i < 100; ++i) nested += "<span>";
    nested += "x";
    const SanitizedHtml clean = sanitize_html(nested);
    ASSERT_TRUE(clean.parsed);
    // The input closes no span, so finding x</span> shows that the innermost element was reached
    // and its end tag written.
    EXPECT_NE(clean.html.find("x</span>"), std::string::npos);
}

}  // namespace
}  // namespace skorvane
