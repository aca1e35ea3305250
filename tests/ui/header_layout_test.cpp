// The headings at the window's start-up size, 880 x 740: the open message's
// subject and the inbox heading's count of new messages are shown whole,
// every button keeps its size. A screenshot of each case is kept as a test
// artefact (headers_<case>.png).
#include <QImage>
#include <QPushButton>

#include "mail_flow_support.h"
#include "rendered_text.h"
#include "ui/elided_label.h"
#include "ui/rounded_frame.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

// Subjects as sign-up mails have them: each fits whole in two lines at the
// start-up size.
const QStringList usual_subjects = {"Подтвердите адрес электронной почты", "Ваш код подтверждения: 482913",
                                    "Добро пожаловать! Осталось подтвердить регистрацию"};
const QString long_subject = "Только что зарегистрировались? Подтвердите адрес электронной почты";

class HeaderLayoutTest : public WindowTest {
protected:
    // The window as it is on screen, kept as an artefact.
    QImage screenshot(const QString& name) {
        return WindowTest::screenshot(QStringLiteral(SKORVANE_TEST_ARTEFACTS), "headers_" + name);
    }

    // The rows of `label` (in `shot`) where its text paints white pixels.
    static int text_rows(const QImage& shot, const MailWindow& window, QLabel* label) {
        const QRect area(label->mapTo(&window, QPoint(0, 0)), label->size());
        int rows = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (shot.pixelColor(x, y).lightness() > 200) {
                    ++rows;
                    break;
                }
            }
        }
        return rows;
    }
};

TEST_F(HeaderLayoutTest, SubjectAndNewCountAreShownWholeAtTheStartSize) {
    for (int i = static_cast<int>(usual_subjects.size()); i >= 1; --i) {
        const std::string n = std::to_string(i);
        service.add_message(
            full_message("m" + n, usual_subjects[i - 1].toStdString(), "noreply@example.org", n));
    }
    create_mailbox();
    ASSERT_EQ(window->size(), QSize(880, 740));
    ElidedLabel* subject = find<ElidedLabel>("detail_subject");
    ASSERT_NE(subject, nullptr);
    for (int i = 0; i < usual_subjects.size(); ++i) {
        const QString& expected = usual_subjects[i];
        SCOPED_TRACE(expected.toStdString());
        if (i > 0) click_row(*window, "m" + std::to_string(i + 1));
        ASSERT_TRUE(wait_until([&] { return status() == "Письмо загружено: " + expected; }));
        const QImage shot = screenshot(QString("subject_%1").arg(i + 1));
        EXPECT_EQ(subject->text(), expected);
        EXPECT_TRUE(subject->shows_whole_text()) << subject->shown_lines().join(" | ").toStdString();
        EXPECT_EQ(subject->shown_lines().join(' ').toStdString(), expected.toStdString());
        EXPECT_LE(subject->shown_lines().size(), 2);
        EXPECT_TRUE(subject->toolTip().isEmpty());
        // What is painted has as many lines as shown_lines() says.
        const int line = subject->fontMetrics().height();
        const int rows = text_rows(shot, *window, subject);
        if (subject->shown_lines().size() == 2) {
            EXPECT_GT(rows, line + 2);
        } else {
            EXPECT_LE(rows, line);
        }
    }

    ElidedLabel* heading = find<ElidedLabel>("inbox_label");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), "Входящие (3) • 0 новых");
    EXPECT_TRUE(heading->shows_whole_text()) << heading->shown_lines().join(" | ").toStdString();
    EXPECT_EQ(heading->shown_lines().join(' ').toStdString(), heading->text().toStdString());
    // Broken, if at all, before the bullet, never after it.
    for (const QString& line : heading->shown_lines()) EXPECT_FALSE(line.endsWith("•")) << line.toStdString();

    // Every button keeps its size and lies inside its panel; the inbox's
    // three (width 0 here) are as wide as their words.
    struct Button {
        QPushButton* button;
        QSize size;
    };
    const Button buttons[] = {
        {find<QPushButton>("create_btn"), {110, 42}},   {find<QPushButton>("copy_btn"), {110, 36}},
        {find<QPushButton>("refresh_btn"), {0, 36}},    {find<QPushButton>("mark_read_btn"), {0, 36}},
        {find<QPushButton>("clear_all_btn"), {0, 36}},  {find<QPushButton>("copy_text_btn"), {105, 34}},
        {find<QPushButton>("show_html_btn"), {85, 34}},
    };
    for (const Button& b : buttons) {
        ASSERT_NE(b.button, nullptr);
        SCOPED_TRACE(b.button->objectName().toStdString());
        if (b.size.width() == 0) {
            EXPECT_EQ(b.button->height(), b.size.height());
            EXPECT_GE(b.button->width(), b.button->sizeHint().width());
        } else {
            EXPECT_EQ(b.button->size(), b.size);
        }
        const QRect in_window(b.button->mapTo(window.data(), QPoint(0, 0)), b.button->size());
        EXPECT_TRUE(window->rect().contains(in_window));
    }
    // The subject and the heading have their panes' whole widths to themselves,
    // beside no button.
    const QRect subject_area(subject->mapTo(window.data(), QPoint(0, 0)), subject->size());
    auto* copy_text = find<QPushButton>("copy_text_btn");
    const QRect copy_area(copy_text->mapTo(window.data(), QPoint(0, 0)), copy_text->size());
    EXPECT_FALSE(subject_area.intersects(copy_area));
    EXPECT_GE(subject->width(), find("right_frame")->width() - 2 * 12 - 4);
    EXPECT_GE(heading->width(), find("left_frame")->width() - 2 * 12 - 4);
}

TEST_F(HeaderLayoutTest, SubjectLongerThanTwoLinesEndsWithAnEllipsisAndHasItsWholeTextAsToolTip) {
    const QString longer = long_subject + " и получите подарок за первую покупку";
    service.add_message(full_message("m1", longer.toStdString(), "noreply@example.org", "1"));
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return status() == "Письмо загружено: " + longer; }));
    screenshot("long_subject");

    ElidedLabel* subject = find<ElidedLabel>("detail_subject");
    ASSERT_NE(subject, nullptr);
    EXPECT_FALSE(subject->shows_whole_text());
    ASSERT_EQ(subject->shown_lines().size(), 2);
    EXPECT_TRUE(subject->shown_lines()[1].endsWith("…")) << subject->shown_lines()[1].toStdString();
    EXPECT_TRUE(longer.startsWith(subject->shown_lines()[0]));
    EXPECT_EQ(rendered_tip(subject->toolTip()), longer);
    // The inbox heading is not pushed aside by a long subject.
    EXPECT_TRUE(find<ElidedLabel>("inbox_label")->shows_whole_text());
}

TEST_F(HeaderLayoutTest, TheAddressRowShowsItsWholeWordsFromTheSmallestSizeUp) {
    // The row under the address (the keep row) is wider than the address
    // itself; it must not take the address's room.
    ElidedLabel* address = find<ElidedLabel>("email_label");
    ASSERT_NE(address, nullptr);
    for (const bool made : {false, true}) {
        if (made) create_mailbox();
        for (const QSize size : {QSize(750, 600), QSize(880, 740)}) {
            SCOPED_TRACE(address->text().toStdString() + " at " + std::to_string(size.width()));
            window->resize(size);
            pump(50ms);
            screenshot(QString("address_%1_%2").arg(made ? "made" : "none").arg(size.width()));
            EXPECT_TRUE(address->shows_whole_text()) << address->shown_lines().join(" | ").toStdString();
            EXPECT_TRUE(address->text().contains(made ? "@" : "Почта не создана"));
        }
    }
}

}  // namespace
}  // namespace skorvane::testing
