// Outside text on its way into a widget: fields bounded and on one line,
// direction controls gone, tool tips that show exactly what they were given.
#include <gtest/gtest.h>

#include "rendered_text.h"
#include "support/qt_print.h"
#include "ui/failure_words.h"
#include "ui/outside_text.h"

namespace skorvane::testing {
namespace {

TEST(OutsideTextTest, FieldsLoseDirectionControlsAndLineBreaks) {
    struct Case {
        QString in, out;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {QString::fromUtf8("ab\u202Edc\u202C"), "abdc"},
        {QString::fromUtf8("\u2066x\u2069\u200E\u200F\u061Cy"), "xy"},
        {"two\nlines\r\tand", "two lines  and"},
        {QString::fromUtf8("a\u2028b\u2029c"), "a b c"},
        // Joiners and the Arabic letters around them stay.
        {QString::fromUtf8("\u0645\u0631\u062D\u0628\u0627 \u200D"), QString::fromUtf8("\u0645\u0631\u062D\u0628\u0627 \u200D")},
    };
    for (const Case& c : cases) EXPECT_EQ(field_text(c.in), c.out) << c.in.toStdString();
}

TEST(OutsideTextTest, LongFieldsEndWithAnEllipsisAndKeepSurrogatePairsWhole) {
    const QString fits(kMostFieldChars, u'x');
    EXPECT_EQ(field_text(fits), fits);
    const QString longer = fits + u'y';
    const QString cut = field_text(longer);
    EXPECT_EQ(cut.size(), kMostFieldChars);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));

    // An emoji (two UTF-16 units) across the cut is left out whole.
    QString emoji(kMostFieldChars - 2, u'x');
    emoji += QString::fromUtf8("\U0001F600\U0001F600");
    const QString emoji_cut = field_text(emoji);
    EXPECT_LE(emoji_cut.size(), kMostFieldChars);
    EXPECT_FALSE(emoji_cut.chopped(1).back().isHighSurrogate());

    const QString pair = QString(9, u'x') + QString::fromUtf8("\U0001F600");
    EXPECT_EQ(bounded(pair, 10), QString(9, u'x'));
    EXPECT_EQ(bounded(pair, 11), pair);
    // Direction controls are not counted against the bound.
    EXPECT_EQ(field_text(QString(5000, QChar(0x202E)) + "ok"), "ok");
}

TEST(OutsideTextTest, ToolTipsShowTheirTextAsWrittenWhateverItLooksLike) {
    for (const QString& text :
         {QString(R"(<img src="/dev/zero">)"), QString("<b>bold</b> &amp; <font size=7>big</font>"),
          QString("<qt>rich?"), QString("line one\nline two"), QString("a < b > c & d"), QString("plain")}) {
        const QString tip = tip_text(text);
        EXPECT_EQ(rendered_tip(tip), text) << tip.toStdString();
    }
    EXPECT_EQ(tip_text(QString()), QString());
}

TEST(OutsideTextTest, AFailuresDetailJoinsItsWordsAsAField) {
    // A reply that could not be read is quoted in the detail; the create
    // form's note shows these words as they are.
    Failure failure{FailureKind::bad_reply, 200, std::chrono::seconds(0),
                    "last read: '\u202Egnp.exe\n" + std::string(5000, 'x') + "'"};
    const QString words = failure_words(failure);
    EXPECT_TRUE(words.startsWith(QStringLiteral("сервис прислал непонятный ответ (last read: 'gnp.exe x")))
        << words.toStdString();
    EXPECT_FALSE(words.contains(QChar(0x202E)));
    EXPECT_FALSE(words.contains('\n'));
    EXPECT_LE(words.size(), QStringLiteral("сервис прислал непонятный ответ ()").size() + kMostFieldChars);
}

}  // namespace
}  // namespace skorvane::testing
