#include "text/html_document.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "text/html_parse.h"
#include "text/html_text.h"
#include "text/message_links.h"
#include "text/nesting_guard.h"
#include "text/verification.h"

namespace skorvane {

// Shown by GoogleTest when a comparison fails (message_links_test.cpp).
void PrintTo(const MessageLink& link, std::ostream* os);

namespace {

std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

std::string bold_with_ids(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "<b id=" + std::to_string(i) + ">";
    return out;
}

// What a sign-up mail says, in a paragraph of its own.
const std::string kSignUp =
    "<p>Ваш код подтверждения: <b>482913</b></p>"
    "<p><a href=\"https://shop.example/confirm?t=k7&amp;u=1\">Подтвердить адрес</a> или "
    "<a href=\"mailto:help@shop.example\">напишите нам</a></p>";

struct DocumentCase {
    const char* name;
    std::string html;
    bool tree;  // read through the parser's tree
};
void PrintTo(const DocumentCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<DocumentCase> document_cases() {
    return {
        {"empty", "", false},
        {"ordinary", "<html><head><title>Подтвердите адрес</title></head><body>" + kSignUp + "</body></html>",
         true},
        {"misnested_and_fostered",
         "<table><b>Ваш код</b><tr><td>подтверждения:</td><td><i>482913</td></tr></table>" + kSignUp, true},
        {"invalid_utf8_and_nul",
         std::string("<p>a\xff\xfe\0b</p>", 10) + kSignUp + std::string("<p>\0</p>", 8), true},
        // More attributes on one tag than the parser is given.
        {"past_the_parser_limits", "<span" + repeat(" a", 70) + ">" + kSignUp + "</span>", false},
        // Formatting elements that every paragraph opens again.
        {"reconstruction", kSignUp + repeat("<p>" + bold_with_ids(70) + "</p>x", 20), false},
        // Ordinary markup whose tree takes more memory than its budget: about
        // 70 bytes for each byte of "<p>".
        {"past_the_memory_limit", kSignUp + repeat("<p>", 350000) + "<p>конец</p>", false},
    };
}

class HtmlDocumentTest : public ::testing::TestWithParam<DocumentCase> {};

// One parse, and every reading of it gives what the separate functions give,
// with a tree and without one.
TEST_P(HtmlDocumentTest, ReadsWhatTheSeparateFunctionsRead) {
    const std::string& html = GetParam().html;
    const std::size_t before = html_parses_begun();
    const HtmlDocument document(html);
    EXPECT_EQ(html_parses_begun() - before, html.empty() ? 0u : 1u);
    EXPECT_EQ(document.tree() != nullptr, GetParam().tree);
    // A parse that gave up keeps none of its memory.
    if (!document.tree()) {
        EXPECT_EQ(document.memory_used(), 0u);
    }

    const std::size_t parsed = html_parses_begun();
    const std::string text = extract_text_from_html(document);
    const Verification verification = find_verification("Подтвердите адрес", "", document);
    const std::vector<MessageLink> links = links_in_html(document);
    EXPECT_EQ(html_parses_begun(), parsed) << "a reading of the document parsed again";

    EXPECT_EQ(text, extract_text_from_html(html));
    const Verification separate = find_verification("Подтвердите адрес", "", html);
    EXPECT_EQ(verification.code, separate.code);
    EXPECT_EQ(verification.link, separate.link);
    EXPECT_EQ(links, links_in_html(html));
    if (!html.empty()) {
        // Not only empty readings alike: the mail's code and links are found.
        EXPECT_EQ(verification.code, "482913");
        EXPECT_EQ(verification.link, "https://shop.example/confirm?t=k7&u=1");
        ASSERT_GE(links.size(), 2u);
        EXPECT_EQ(links[0].url, "https://shop.example/confirm?t=k7&u=1");
        EXPECT_EQ(links[1].url, "mailto:help@shop.example");
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HtmlDocumentTest, ::testing::ValuesIn(document_cases()),
                         [](const ::testing::TestParamInfo<DocumentCase>& info) { return info.param.name; });

TEST(HtmlParse, BudgetGrowsWithTheInputUpToAFixedMost) {
    EXPECT_LT(html_memory_limit(1024), html_memory_limit(1024 * 1024));
    const std::size_t most = html_memory_limit(std::size_t{32} << 20);
    EXPECT_LE(most, std::size_t{128} << 20);
    EXPECT_EQ(html_memory_limit(std::size_t{8} << 20), most);
    EXPECT_EQ(html_memory_limit(static_cast<std::size_t>(-1)), most);
}

}  // namespace
}  // namespace skorvane
