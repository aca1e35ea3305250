// What the reading pane takes out of a loaded message, read with one parse of
// its HTML body.
#include "session/message_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "text/html_parse.h"
#include "text/html_text.h"
#include "text/message_links.h"
#include "text/verification.h"

namespace skorvane {
namespace {

struct ReadingCase {
    const char* name;
    std::string text;
    std::string html;
};
void PrintTo(const ReadingCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kSignUpHtml =
    "<p>Ваш код подтверждения: <b>482913</b></p>"
    "<p><a href=\"https://shop.example/confirm?t=k7\">Подтвердить адрес</a></p>";
// More attributes on one tag than the parser is given: read without a tree.
std::string unparsed_html() {
    std::string tag = "<span";
    for (int i = 0; i < 70; ++i) tag += " a" + std::to_string(i);
    return tag + ">" + kSignUpHtml + "</span>";
}

class ReadMessageTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ReadMessageTest, ParsesTheHtmlBodyOnceForTextCodeAndLinks) {
    Message message;
    message.subject = "Подтвердите адрес";
    message.text = GetParam().text;
    message.html = GetParam().html;
    const std::size_t before = html_parses_begun();
    const MessageReading reading = read_message(message);
    EXPECT_EQ(html_parses_begun() - before, message.html.empty() ? 0u : 1u);

    // What each reading on its own gives.
    if (message.text.empty() && !message.html.empty()) {
        ASSERT_TRUE(reading.html_text.has_value());
        EXPECT_EQ(*reading.html_text, extract_text_from_html(message.html));
    } else {
        EXPECT_FALSE(reading.html_text.has_value());
    }
    const Verification separate = find_verification(*message.subject, message.text, message.html);
    EXPECT_EQ(reading.verification.code, separate.code);
    EXPECT_EQ(reading.verification.link, separate.link);
    EXPECT_EQ(reading.verification.code, "482913");
    const std::vector<MessageLink> html_links = links_in_html(message.html);
    ASSERT_GE(reading.links.size(), html_links.size());
    EXPECT_EQ(std::vector<MessageLink>(reading.links.begin(), reading.links.begin() + html_links.size()),
              html_links);
    // The link of the body is listed once, also where the text writes it too.
    EXPECT_EQ(std::count_if(
                  reading.links.begin(), reading.links.end(),
                  [](const MessageLink& link) { return link.url == "https://shop.example/confirm?t=k7"; }),
              1);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, ReadMessageTest,
    ::testing::Values(
        ReadingCase{"html_only", "", kSignUpHtml},
        ReadingCase{"text_and_html", "Код: 482913, https://shop.example/confirm?t=k7", kSignUpHtml},
        ReadingCase{"text_only", "Ваш код подтверждения: 482913 https://shop.example/confirm?t=k7", ""},
        ReadingCase{"html_without_a_tree", "", unparsed_html()}),
    [](const ::testing::TestParamInfo<ReadingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace skorvane
