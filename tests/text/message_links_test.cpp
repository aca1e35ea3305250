/*
 * Checks how links are collected from a message: links_in_html for markup, addresses_in_text for
 * plain text. Each markup case runs twice, the second time with a tail from past_parser_limits
 * that makes the guard refuse the document, so the reading without a tree has to give the same
 * links. For plain text the byte ranges are checked along with the URLs, because a result points
 * back into the text it was found in. Large generated inputs then test both functions for size,
 * depth and runaway scanning. PrintTo stands outside the unnamed namespace so that GoogleTest can
 * find it through the namespace of MessageLink.
 */
#include "text/message_links.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "text/nesting_guard.h"

namespace skorvane {

// Shown by GoogleTest when a comparison fails.
void PrintTo(const MessageLink& link, std::ostream* os) {
    *os << "{\"" << link.text << "\", \"" << link.url << "\"}";
}

namespace {

// Markup that means nothing, with more attributes on one tag than the parser
// is given: what it ends is read without a tree.
std::string past_parser_limits() {
    std::string tag = "<span";
    // The names a0 to a64 are all different, so none can be discarded as a repeat of another. The
    // span is empty and therefore adds neither a link nor text, even when it lands inside a link
    // that was left open.
    for (int i = 0; i < 65; ++i) tag += " a" + std::to_string(i);
    return tag + "></span>";
}

// One document and its links in order. They are compared whole, text and url together, so an
// extra, missing or swapped link fails the case.
struct LinksCase {
    const char* what;
    std::string html;
    std::vector<MessageLink> links;
};

TEST(LinksInHtml, GivesEveryOpenableLinkInDocumentOrder) {
    // In the href with white space, the line feed and the tab from &#9; vanish but the space
    // before cd stays, giving "ab cdef". Among the references, &copy stays literal before "=", and
    // &notit; because a letter follows &not, while &lt is decoded since "&" comes next. The
    // unclosed link yields two entries with one URL: the second paragraph ends the first, and the
    // parser opens the link again inside it.
    const std::vector<LinksCase> cases = {
        {"nothing", "", {}},
        {"no links", "<p>Привет</p>", {}},
        {"text and href",
         "<p>Для подтверждения <a href=\"https://example.ru/activate?key=3f9a&amp;uid=7\">Нажмите\n   "
         "<b>сюда</b></a></p>",
         {{"Нажмите сюда", "https://example.ru/activate?key=3f9a&uid=7"}}},
        {"document order, every scheme that opens",
         "<a href='http://a.example/'>A</a><div><a href='mailto:help@example.com'>Пишите</a></div>"
         "<a href='HTTPS://B.example/x'>B</a>",
         {{"A", "http://a.example/"}, {"Пишите", "mailto:help@example.com"}, {"B", "HTTPS://B.example/x"}}},
        {"links that do not open are left out",
         "<a href='/relative'>r</a><a href='#top'>t</a><a href='javascript:alert(1)'>j</a>"
         "<a href='tel:+74951234567'>p</a><a>none</a><a href=''>empty</a><a href='https://'>bare</a>"
         "<a href='https://ok.example/'>ok</a>",
         {{"ok", "https://ok.example/"}}},
        {"white space around the href and line breaks inside it are dropped",
         "<a href=\"  https://a.example/p?token=ab\n cd&#9;ef \n\">x</a>",
         {{"x", "https://a.example/p?token=ab cdef"}}},
        {"references in the href read as in attributes: a legacy name before '=' or a letter stays",
         "<a href='https://a.example/?a=1&copy=2&reg;x&amp;y&notit;&lt&gt=3&#x41;&#66'>x</a>",
         {{"x", "https://a.example/?a=1&copy=2\u00AEx&y&notit;<&gt=3AB"}}},
        {"the first of repeated attributes counts, names in any case",
         "<A HREF=https://a.example/Q?X=1 href=https://b.example/>x</A>",
         {{"x", "https://a.example/Q?X=1"}}},
        {"image button speaks through its alt",
         "<a href='https://a.example/confirm'><img src='b.png' alt='Подтвердить'></a>",
         {{"Подтвердить", "https://a.example/confirm"}}},
        {"text wins over alt",
         "<a href='https://a.example/'><img alt='logo'> Войти </a>",
         {{"Войти", "https://a.example/"}}},
        {"blocks inside a link are words apart",
         "<a href='https://a.example/'><div>Confirm</div><div>email</div></a>",
         {{"Confirm email", "https://a.example/"}}},
        {"link without text",
         "<a href='https://a.example/'><img src='x.gif'></a>",
         {{"", "https://a.example/"}}},
        {"no-break spaces are trimmed",
         "<a href='https://a.example/'>&nbsp;Go&nbsp;</a>",
         {{"Go", "https://a.example/"}}},
        {"scripts and styles are not text",
         "<a href='https://a.example/'>A<script>var x='B'</script><style>p{}</style></a>",
         {{"A", "https://a.example/"}}},
        {"an unclosed link ends where the parser ends it",
         "<p><a href='https://a.example/'>one<p>two</p><a href='https://b.example/'>three",
         {{"one", "https://a.example/"}, {"two", "https://a.example/"}, {"three", "https://b.example/"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(links_in_html(c.html), c.links) << c.what;
        // The same links when the markup is read without a tree.
        const std::string without_tree = c.html + past_parser_limits();
        // If the guard accepted this markup, the comparison below would merely repeat the one
        // above, so the test stops here instead.
        ASSERT_FALSE(fits_parser_limits(without_tree));
        EXPECT_EQ(links_in_html(without_tree), c.links) << c.what << " (without a tree)";
    }
}

TEST(LinksInHtml, HandlesHugeAndDeepMarkup) {
    std::string html;
    for (int i = 0; i < 50000; ++i)
        html += "<a href='https://a.example/" + std::to_string(i) + "'>" + "x</a>";
    const std::vector<MessageLink> links = links_in_html(html);
    // The size is asserted first because back() on an empty vector is undefined.
    ASSERT_EQ(links.size(), 50000u);
    EXPECT_EQ(links.back().url, "https://a.example/49999");

    // Neither the link nor the 100000 spans in it are ever closed, so the end of the input has to
    // complete the link.
    std::string deep = "<a href='https://deep.example/'>";
    for (int i = 0; i < 100000; ++i) deep += "<span>";
    deep += "end";
    const std::vector<MessageLink> deep_links = links_in_html(deep);
    ASSERT_EQ(deep_links.size(), 1u);
    EXPECT_EQ(deep_links[0].url, "https://deep.example/");
}

// An address as the text shows it (its first occurrence there) and its URL.
struct Found {
    std::string shown;
    // Equal to the shown text for a web address; for a mail address it has "mailto:" in front.
    std::string url;
};

struct AddressCase {
    const char* what;
    std::string text;
    std::vector<Found> found;
};

TEST(AddressesInText, FindsUrlsAndMailAddressesWithTheirRanges) {
    const std::vector<AddressCase> cases = {
        {"nothing", "Здравствуйте! Код: 4829.", {}},
        {"plain url",
         "Go to https://example.com/a?b=c&d=e now",
         {{"https://example.com/a?b=c&d=e", "https://example.com/a?b=c&d=e"}}},
        {"sentence end", "Ссылка: http://example.ru/x.", {{"http://example.ru/x", "http://example.ru/x"}}},
        {"comma, colon and quote behind",
         "see https://a.io/p, https://b.io/q: 'https://c.io/r'",
         {{"https://a.io/p", "https://a.io/p"},
          {"https://b.io/q", "https://b.io/q"},
          {"https://c.io/r", "https://c.io/r"}}},
        {"in brackets",
         "(https://a.io/p) [https://b.io/q]",
         {{"https://a.io/p", "https://a.io/p"}, {"https://b.io/q", "https://b.io/q"}}},
        {"balanced brackets stay",
         "(see https://en.wikipedia.org/wiki/Foo_(bar)).",
         {{"https://en.wikipedia.org/wiki/Foo_(bar)", "https://en.wikipedia.org/wiki/Foo_(bar)"}}},
        {"angle brackets and quotes end it",
         "<https://a.io/p>\"https://b.io/q\"",
         {{"https://a.io/p", "https://a.io/p"}, {"https://b.io/q", "https://b.io/q"}}},
        {"Russian quotes end it", "«https://a.ru/p»", {{"https://a.ru/p", "https://a.ru/p"}}},
        {"case of the scheme", "HTTPS://A.IO/X", {{"HTTPS://A.IO/X", "HTTPS://A.IO/X"}}},
        {"no host", "http:// and https://?q and http://", {}},
        {"glued to a word", "xhttps://a.io/p", {}},
        {"no-break space ends it", "https://a.io/p\xC2\xA0next", {{"https://a.io/p", "https://a.io/p"}}},
        {"Cyrillic path", "https://пример.рф/путь.", {{"https://пример.рф/путь", "https://пример.рф/путь"}}},
        {"invalid UTF-8 ends it", "https://a.io/p\xFFq", {{"https://a.io/p", "https://a.io/p"}}},
        {"e-mail address", "Пишите: help@example.com.", {{"help@example.com", "mailto:help@example.com"}}},
        {"e-mail with tags and dots",
         "(first.last+tag@mail.example.co.uk)",
         {{"first.last+tag@mail.example.co.uk", "mailto:first.last+tag@mail.example.co.uk"}}},
        {"e-mail after mailto:", "mailto:a@b.ru", {{"a@b.ru", "mailto:a@b.ru"}}},
        {"not e-mail addresses", "user@localhost, @example.com, a@b.c, a..b@c.com, a@-b.com, a@b.123", {}},
        {"Cyrillic e-mail", "почта@пример.рф", {{"почта@пример.рф", "mailto:почта@пример.рф"}}},
        {"address inside a URL is the URL's",
         "https://a.io/?to=x@y.com",
         {{"https://a.io/?to=x@y.com", "https://a.io/?to=x@y.com"}}},
        {"url and e-mail side by side",
         "https://a.io,b@c.de x@y.org",
         {{"https://a.io,b@c.de", "https://a.io,b@c.de"}, {"x@y.org", "mailto:x@y.org"}}},
    };
    for (const auto& c : cases) {
        const std::vector<TextAddress> got = addresses_in_text(c.text);
        // Asserted, because the loop uses the index into the results for the expected list as
        // well.
        ASSERT_EQ(got.size(), c.found.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const std::size_t begin = c.text.find(c.found[i].shown);
            EXPECT_EQ(got[i].begin, begin) << c.what;
            EXPECT_EQ(got[i].end, begin + c.found[i].shown.size()) << c.what;
            EXPECT_EQ(got[i].url, c.found[i].url) << c.what;
        }
    }
}

TEST(AddressesInText, StaysLinearOnHostileText) {
    // Patterns that make a careless scanner go back over the same bytes.
    const std::size_t size = 2 << 20;
    // No time is measured. At 2 MiB of each pattern, a scanner that rereads the text from every
    // start would need trillions of steps, and the test would in effect never finish.
    for (const std::string_view unit : {"a@", "a.", "@a.", "http://", "https://a(", "x"}) {
        std::string text;
        while (text.size() < size) text.append(unit);
        const std::vector<TextAddress> got = addresses_in_text(text);
        // What is found in such text is left open; the ranges just have to be ordered and lie
        // within it, so that a caller can cut them out.
        for (const TextAddress& address : got) {
            ASSERT_LE(address.begin, address.end);
            ASSERT_LE(address.end, text.size());
        }
    }
    // The opposite extreme, a single address that fills the whole text. It must come back in one
    // piece and uncut, 13 bytes of prefix plus 2097152 letters.
    std::string long_url = "https://a.io/";
    long_url.append(size, 'z');
    const std::vector<TextAddress> got = addresses_in_text(long_url);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].end, long_url.size());
}

}  // namespace
}  // namespace skorvane
