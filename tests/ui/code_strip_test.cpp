// The strip of codes that came to other mailboxes: the newest fresh one, as
// plain text, copied with one click or key, gone once used or stale.
#include "ui/code_strip.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace skorvane {
namespace {

using namespace std::chrono_literals;

QLabel* label_of(CodeStrip& strip) {
    return strip.findChild<QLabel*>(QStringLiteral("code_strip_label"));
}

TEST(CodeStripTest, ShowsTheNewestCodeAndCopiesThemInTurn) {
    QWidget window;
    auto* strip = new CodeStrip(&window);
    window.show();
    EXPECT_TRUE(strip->isHidden());

    strip->offer("1", "Книжная полка", "m1", "583016");
    strip->offer("2", "x9@example.test", "m7", "K7PQ2X");
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(label_of(*strip)->text(), "🔑 Код K7PQ2X · ящик «x9@example.test» · только что");

    QString told;
    QObject::connect(strip, &CodeStrip::copied, [&](const QString& code, const QString&) { told = code; });
    QTest::mouseClick(strip->findChild<QPushButton*>(QStringLiteral("code_strip_copy")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "K7PQ2X");
    EXPECT_EQ(told, "K7PQ2X");
    EXPECT_EQ(strip->shown_code(), "583016") << "the older one comes back once the newest is used";

    // Opening that mail lets its code go, and with it the strip.
    strip->let_go("1", "m1");
    EXPECT_TRUE(strip->isHidden());
    EXPECT_FALSE(strip->copy_newest());
}

TEST(CodeStripTest, AMailboxOffersOneCodeAtATimeAndItsClosingTakesIt) {
    CodeStrip strip;
    strip.offer("1", "a", "m1", "111111");
    strip.offer("1", "a", "m1", "111111");
    strip.offer("1", "a", "m2", "222222");
    strip.offer("2", "b", "m3", "333333");
    strip.let_go("2");
    EXPECT_EQ(strip.shown_code(), "222222");
    ASSERT_TRUE(strip.copy_newest());
    ASSERT_TRUE(strip.copy_newest());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "111111");
    EXPECT_FALSE(strip.copy_newest()) << "the same mail was offered twice but is one code";
}

TEST(CodeStripTest, AStaleCodeGoes) {
    CodeStrip strip(nullptr, 300ms);
    strip.show();
    strip.offer("1", "a", "m1", "583016");
    EXPECT_EQ(strip.shown_code(), "583016");
    QTest::qWait(400);
    EXPECT_FALSE(strip.copy_newest()) << "a code past its freshness is not copied";
    EXPECT_TRUE(strip.isHidden());
}

TEST(CodeStripTest, TheMailboxsNameIsPlainText) {
    CodeStrip strip;
    strip.offer("1", QStringLiteral("<b>boss</b>\u202Egnp.exe\nline"), "m1", "583016");
    QLabel* label = label_of(strip);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(label->text().contains(QChar(0x202E)));
    EXPECT_FALSE(label->text().contains(u'\n'));
    EXPECT_TRUE(label->text().contains("<b>boss</b>"));
}

}  // namespace
}  // namespace skorvane
