// Text prepared for a view that lays out long lines quickly: where break
// opportunities and block breaks are added, and that nothing else changes.
#include <cctype>

#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "ui/line_breaks.h"

namespace skorvane::testing {
namespace {

constexpr qsizetype R = kMostUnbrokenRun;
constexpr qsizetype B = kMostBlockChars;

const QString zwsp = QString(QChar(0x200B));
const QString cut = QString(QChar::ParagraphSeparator);

QString times(const QString& piece, qsizetype count) {
    return piece.repeated(count);
}

struct Case {
    const char* name;
    QString text;
    QString prepared;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const QString word = QStringLiteral("abcd ");
// The words a block is cut after: the first space at or past its limit.
constexpr qsizetype words_per_block = (B + 4) / 5;
QString words(qsizetype units) {
    return times(word, units / 5);
}

// `units` letters with a zero width space after every run of R.
QString broken(qsizetype units) {
    QString out;
    for (qsizetype i = 0; i < units; ++i) {
        if (i > 0 && i % R == 0) out += zwsp;
        out += u'a';
    }
    return out;
}
// A line without spaces is cut where the first break past its limit is added.
constexpr qsizetype run_block = R * ((kMostBlockCharsWithAddedBreaks + R - 1) / R);

const Case cases[] = {
    {"empty", "", ""},
    {"short", "Привет, мир", "Привет, мир"},
    {"run at the limit", times("a", R), times("a", R)},
    {"run one past the limit", times("a", R + 1), times("a", R) + zwsp + "a"},
    {"run of twice the limit and one", times("a", 2 * R + 1), times(times("a", R) + zwsp, 2) + "a"},
    {"space resets the run", times("a", R - 1) + " " + times("a", R),
     times("a", R - 1) + " " + times("a", R)},
    {"tab resets the run", times("a", R) + "\t" + times("a", R), times("a", R) + "\t" + times("a", R)},
    {"line break resets the run", times("a", R) + "\n" + times("a", R), times("a", R) + "\n" + times("a", R)},
    {"crlf resets the run", times("a", R) + "\r\n" + times("a", R + 1),
     times("a", R) + "\r\n" + times("a", R) + zwsp + "a"},
    {"zero width space of its own resets the run", times("a", R) + zwsp + times("a", R),
     times("a", R) + zwsp + times("a", R)},
    {"no-break space does not", times("a", R - 1) + QChar(0x00A0) + "b",
     times("a", R - 1) + QChar(0x00A0) + zwsp + "b"},
    {"narrow no-break space does not", times("a", R - 1) + QChar(0x202F) + "b",
     times("a", R - 1) + QChar(0x202F) + zwsp + "b"},
    {"ideographic space does", times("a", R - 1) + QChar(0x3000) + times("b", R),
     times("a", R - 1) + QChar(0x3000) + times("b", R)},
    {"surrogate pair kept whole", times("a", R - 1) + "😀" + "b", times("a", R - 1) + "😀" + zwsp + "b"},
    {"combining accent kept on its letter", times("a", R) + QChar(0x0301) + "b",
     times("a", R) + QChar(0x0301) + zwsp + "b"},
    {"emoji sequence kept whole", times("a", R - 1) + "👩‍💻" + "b",
     times("a", R - 1) + "👩‍💻" + zwsp + "b"},
    {"flag kept whole", times("a", R - 2) + "🇷🇺" + "b", times("a", R - 2) + "🇷🇺" + zwsp + "b"},
    {"cluster longer than the run left whole", "a" + times(QString(QChar(0x0301)), R + 10) + "b",
     "a" + times(QString(QChar(0x0301)), R + 10) + zwsp + "b"},
    {"run of pairs broken between pairs", times("😀", R), times("😀", R / 2) + zwsp + times("😀", R / 2)},
    {"long line cut after the first space past the limit", times(word, 2 * words_per_block + 1),
     times(word, words_per_block) + cut + times(word, words_per_block) + cut + word},
    {"long line without spaces cut where a break is added", times("a", 2 * run_block + R + 1),
     broken(run_block) + cut + broken(run_block) + cut + broken(R + 1)},
    {"long run in a line of words cut where a break is added",
     words(kMostBlockCharsWithAddedBreaks) + times("a", 2 * R + 1),
     words(kMostBlockCharsWithAddedBreaks) + times("a", R) + cut + times("a", R) + zwsp + "a"},
    {"line break begins a new count for the block", words(B - 5) + "\n" + words(B - 5),
     words(B - 5) + "\n" + words(B - 5)},
};

class BreakableTest : public ::testing::TestWithParam<Case> {};

TEST_P(BreakableTest, AddsBreaksOnlyWhereNeeded) {
    const Case& c = GetParam();
    const BreakableText out = breakable(c.text);
    EXPECT_EQ(out.text, c.prepared);

    // What was added is exactly what `added` lists: without it, the text is
    // the original.
    QString original;
    auto added = out.added.cbegin();
    for (qsizetype i = 0; i < out.text.size(); ++i) {
        if (added != out.added.cend() && *added == i) {
            EXPECT_TRUE(out.text[i] == zwsp[0] || out.text[i] == cut[0]) << "at " << i;
            ++added;
            continue;
        }
        original += out.text[i];
    }
    EXPECT_EQ(added, out.added.cend()) << "not ascending or out of the text";
    EXPECT_EQ(original, c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, BreakableTest, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

}  // namespace
}  // namespace skorvane::testing
