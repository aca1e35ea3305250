// The texts of a new-mail notification.
#include <vector>

#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "ui/desktop_notifier.h"

namespace skorvane {
namespace {

// The fields are sender, subject and code; an empty code leaves the body without its code line.
NewMail alice(QString code = {}) {
    return {QStringLiteral("alice@example.org"), QStringLiteral("Подтвердите адрес"), std::move(code)};
}

// `count` mails, the newest (Alice's) first.
std::vector<NewMail> mails(int count, QString code = {}) {
    // The list starts with Alice's mail whatever the count, so mails(0) would still hold one. The
    // "none" case passes {} for that reason.
    std::vector<NewMail> list{alice(std::move(code))};
    // The older mails have another sender, numbered subjects and no code, so a body built from the
    // wrong mail would not match the expected text.
    for (int i = 1; i < count; ++i)
        list.push_back({QStringLiteral("bob@example.org"), QStringLiteral("Старое %1").arg(i), {}});
    return list;
}

// The name also becomes the test's name in the instantiation below, so it must be unique there and
// hold only letters, digits and underscores.
struct TextCase {
    const char* name;
    std::vector<NewMail> mails;
    QString summary;
    QString body;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

class NewMailTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NewMailTextTest, SummaryAndBody) {
    const NotificationText text = new_mail_text(GetParam().mails);
    EXPECT_EQ(text.summary, GetParam().summary);
    EXPECT_EQ(text.body, GetParam().body);
}

const QString kAlice = QStringLiteral("alice@example.org\nПодтвердите адрес");
const QString kAliceWithCode = QStringLiteral("alice@example.org\nПодтвердите адрес\nКод: 482913");

// Counts 1, 2 and 5 take different Russian forms, and 11 and 21 show that the last digit alone
// does not decide. A single mail gets no number, while 21 keeps it. The body tells of the first
// mail only. In headers_on_one_line the outer whitespace goes, the newline and tab inside the
// subject become spaces, and the \x01 disappears; the code loses its outer spaces but keeps the
// inner one, giving "4829 13". A blank sender leaves no empty line behind, and a blank subject is
// replaced by words.
INSTANTIATE_TEST_SUITE_P(
    Mail, NewMailTextTest,
    ::testing::Values(TextCase{"one", mails(1), "Новое письмо", kAlice},
                      TextCase{"one_with_code", mails(1, "482913"), "Новое письмо", kAliceWithCode},
                      TextCase{"two", mails(2), "2 новых письма", kAlice},
                      TextCase{"five_with_code", mails(5, "482913"), "5 новых писем", kAliceWithCode},
                      TextCase{"eleven", mails(11), "11 новых писем", kAlice},
                      TextCase{"twenty_one", mails(21), "21 новое письмо", kAlice},
                      TextCase{"twenty_two_with_code", mails(22, "482913"), "22 новых письма",
                               kAliceWithCode},
                      TextCase{"none", {}, "", ""},
                      // Markup stays as it came: the notifier escapes it for servers that read markup.
                      TextCase{"markup_kept_plain",
                               {{"\"Tom & Jerry\" <tom@example.org>", "<b>Скидки</b> & подарки", ""}},
                               "Новое письмо",
                               "\"Tom & Jerry\" <tom@example.org>\n<b>Скидки</b> & подарки"},
                      // A header cannot add lines of its own or look like a code line.
                      TextCase{"headers_on_one_line",
                               {{" alice@example.org\r\n", "Ваш\nкод:\t123\x01", " 4829 13 "}},
                               "Новое письмо",
                               "alice@example.org\nВаш код: 123\nКод: 4829 13"},
                      TextCase{"no_sender_no_subject", {{"", "  ", ""}}, "Новое письмо", "(без темы)"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

struct PluralCase {
    long long n;
    const char* word;
};
// These cases get no names of their own, only index numbers, so the printed count is what
// identifies a failing one.
void PrintTo(const PluralCase& c, std::ostream* out) {
    *out << c.n;
}

class RussianPluralTest : public ::testing::TestWithParam<PluralCase> {};

TEST_P(RussianPluralTest, PicksTheFormOfTheCount) {
    EXPECT_EQ(russian_plural(GetParam().n, QStringLiteral("письмо"), QStringLiteral("письма"),
                             QStringLiteral("писем")),
              QString::fromUtf8(GetParam().word))
        << GetParam().n;
}

// The last two digits are looked at first: 11 to 14 take the third form, so 111 and 112 give
// "писем". Otherwise a last digit of 1 takes the first form, 2 to 4 the second and the rest the
// third: 121 gives "письмо" and 1004 "письма". The sign does not matter, so -3 counts as 3.
INSTANTIATE_TEST_SUITE_P(
    Counts, RussianPluralTest,
    ::testing::Values(PluralCase{0, "писем"}, PluralCase{1, "письмо"}, PluralCase{2, "письма"},
                      PluralCase{4, "письма"}, PluralCase{5, "писем"}, PluralCase{10, "писем"},
                      PluralCase{11, "писем"}, PluralCase{12, "писем"}, PluralCase{14, "писем"},
                      PluralCase{15, "писем"}, PluralCase{21, "письмо"}, PluralCase{22, "письма"},
                      PluralCase{25, "писем"}, PluralCase{100, "писем"}, PluralCase{101, "письмо"},
                      PluralCase{111, "писем"}, PluralCase{112, "писем"}, PluralCase{121, "письмо"},
                      PluralCase{1004, "письма"}, PluralCase{-3, "письма"}));

struct EscapeCase {
    const char* plain;
    const char* markup;
};
void PrintTo(const EscapeCase& c, std::ostream* out) {
    *out << c.plain;
}

class BodyMarkupTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(BodyMarkupTest, EscapesWhatMarkupWouldRead) {
    EXPECT_EQ(escape_body_markup(QString::fromUtf8(GetParam().plain)), QString::fromUtf8(GetParam().markup));
}

// Only &, < and > are replaced; quotes and line breaks pass through. The input is taken as plain
// text even if it looks escaped, so "&amp;" becomes "&amp;amp;" and escaping the same text twice
// would change what the reader sees.
INSTANTIATE_TEST_SUITE_P(
    Texts, BodyMarkupTest,
    ::testing::Values(EscapeCase{"Tom & Jerry <tom@example.org>", "Tom &amp; Jerry &lt;tom@example.org&gt;"},
                      EscapeCase{"<b>жирный</b>", "&lt;b&gt;жирный&lt;/b&gt;"},
                      EscapeCase{"&amp; already", "&amp;amp; already"},
                      EscapeCase{"\"кавычки\" и 'апострофы'\nстрока", "\"кавычки\" и 'апострофы'\nстрока"}));

}  // namespace
}  // namespace skorvane
