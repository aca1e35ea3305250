// The view of long outside text: what it shows of a text, the note when the
// text is cut, and that copying gives the text's own characters only.
#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>

#include "support/qt_print.h"
#include "ui/line_breaks.h"
#include "ui/outside_text.h"
#include "ui/outside_text_view.h"

namespace skorvane::testing {
namespace {

// Short name for the run limit, so the expected positions and sizes below follow the constant; the
// worked positions in this file take it as 200.
constexpr qsizetype R = kMostUnbrokenRun;

QString times(const QString& piece, qsizetype count) {
    return piece.repeated(count);
}

// What the clipboard holds after the user selects all and copies.
QString copied_all(OutsideTextView& view) {
    // Emptied first, so a copy that does nothing reads back as "" and not as the text of the case
    // before.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
}

// Positions count every character of the document, including the zero width spaces put in for
// display; the character at `to` is left out.
QString copied_between(OutsideTextView& view, int from, int to) {
    QTextCursor cursor(view.document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    QGuiApplication::clipboard()->clear();
    view.copy();
    return QGuiApplication::clipboard()->text();
}

// Comparing megabytes, without printing them.
::testing::AssertionResult same(const QString& got, const QString& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    // When one text is a prefix of the other, the walk stops at the shorter size and that side
    // prints as empty.
    qsizetype at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    return ::testing::AssertionFailure()
           << "sizes " << got.size() << " and " << expected.size() << ", first difference at " << at << ": "
           << got.mid(at, 20).toStdString() << " | " << expected.mid(at, 20).toStdString();
}

class OutsideTextViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(500, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    OutsideTextView view;
};

TEST_F(OutsideTextViewTest, CopyingGivesTheTextsOwnCharacters) {
    struct Case {
        const char* name;
        QString text;
        QString copied;  // "" for `text` itself
    };
    // The emoji is two UTF-16 units, so the last case is one unit over the limit, which falls
    // between its halves; the whole pair goes and kMostViewChars - 1 characters stay.
    const std::vector<Case> cases = {
        {"short", "Привет,\nмир", ""},
        {"line without spaces", times("x", 10'000), ""},
        {"long words and pairs", times("слово", 3000) + "\n" + times("😀", 3000) + " конец", ""},
        {"zero width spaces of its own kept", times("a", R) + QChar(0x200B) + times("b", 2 * R), ""},
        {"crlf as one line break", times("a", 300) + "\r\n" + times("b", 5000),
         times("a", 300) + "\n" + times("b", 5000)},
        {"too long for the view", times("y", kMostViewChars + 1000), times("y", kMostViewChars)},
        {"cut before a pair, never inside it", times("y", kMostViewChars - 1) + "😀",
         times("y", kMostViewChars - 1)},
    };
    // One view serves all cases, so each show_text must fully replace the text before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.show_text(c.text);
        // From the second case on, the select-all of the case before had moved the cursor, so this
        // also checks that show_text puts it back.
        EXPECT_EQ(view.textCursor().position(), 0) << "shown from the start";
        const QString expected = c.copied.isEmpty() ? c.text : c.copied;
        EXPECT_TRUE(same(copied_all(view), expected));
        EXPECT_TRUE(same(view.shown_text(), expected));
    }
}

TEST_F(OutsideTextViewTest, LongLinesAreCutIntoBlocks) {
    view.show_text(times("x", 100'000));
    EXPECT_GE(view.blockCount(), 100'000 / (kMostBlockChars + R));
    // length() counts the block separator and any zero width spaces as well as the text, hence the
    // wider slack here than in the count above.
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        EXPECT_LE(block.length(), kMostBlockChars + 2 * R) << "block " << block.blockNumber();
}

TEST_F(OutsideTextViewTest, PartOfASelectionCopiesOnlyTheTextBetween) {
    // Shown as 200 "a", a zero width space, 200 "b", a zero width space, "c".
    view.show_text(times("a", R) + times("b", R) + "c");
    // The first space sits at 200 and the "b" run starts at 201, so 150 to 260 holds 50 "a", the
    // space and 59 "b".
    EXPECT_EQ(copied_between(view, 150, 260), times("a", 50) + times("b", 59));
    // Selects the inserted space alone, which must add nothing to the clipboard.
    EXPECT_EQ(copied_between(view, R, R + 1), "");
    EXPECT_EQ(copied_between(view, R, 2 * R + 3), times("b", R) + "c");
}

TEST_F(OutsideTextViewTest, NoteOfACutTextIsShownButNotCopied) {
    const QString note_tail = " — остальное в другом месте";
    view.show_text(times("y", kMostViewChars + (qsizetype{29} << 20)), note_tail);
    EXPECT_EQ(view.document()->lastBlock().text(), "Показано 2 МБ из 31 МБ" + note_tail);
    EXPECT_TRUE(same(copied_all(view), times("y", kMostViewChars)));

    // Exactly at the limit: the note must start only one character later.
    view.show_text(times("y", kMostViewChars), note_tail);
    EXPECT_FALSE(view.toPlainText().contains("Показано")) << "a text that fits has no note";
}

TEST(CutNote, SaysHowMuchOfHowMuchInUtf8) {
    struct Case {
        QString shown, whole, note;
    };
    // Sizes count UTF-8 bytes while times() counts pieces: "ж" takes 2 bytes, so mb of them make 2
    // МБ, and "😀" takes 4, so mb / 2 do. Ten bytes over 2 МБ read as 2,1, so a cut text is not
    // noted as 2 of 2.
    const qsizetype mb = qsizetype{1} << 20;
    const std::vector<Case> cases = {
        {times("y", 2 * mb), times("y", 31 * mb), "Показано 2 МБ из 31 МБ"},
        {times("y", 2 * mb), times("y", 2 * mb + mb / 2), "Показано 2 МБ из 2,5 МБ"},
        {times("y", 2 * mb), times("y", 2 * mb + 10), "Показано 2 МБ из 2,1 МБ"},
        {times("ж", mb), times("ж", 7 * mb), "Показано 2 МБ из 14 МБ"},
        {times("😀", mb / 2), times("😀", mb), "Показано 2 МБ из 4 МБ"},
        {times("y", 700 << 10), times("y", 3 * mb), "Показано 700 КБ из 3 МБ"},
    };
    for (const Case& c : cases) EXPECT_EQ(cut_note(c.shown, c.whole), c.note);
}

// show_text runs first so that anything the view remembers about its own inserted spaces could
// wrongly touch the later text; the space that came with that text must survive the copy.
TEST_F(OutsideTextViewTest, TextPutInByOtherMeansIsCopiedAsItIs) {
    view.show_text(times("a", 2 * R));
    view.clear();
    view.insertPlainText(times("a", 2 * R) + QChar(0x200B));
    EXPECT_EQ(copied_all(view), times("a", 2 * R) + QChar(0x200B));
}

}  // namespace
}  // namespace skorvane::testing
