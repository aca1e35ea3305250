// The inbox header at the window's start size: its three buttons keep one row
// beside each other, each showing its whole label.
#include <QFontMetrics>
#include <QPushButton>

#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using InboxHeaderTest = WindowTest;

TEST_F(InboxHeaderTest, TheThreeButtonsShareOneRowAtTheStartSize) {
    window->resize(880, 740);
    pump(std::chrono::milliseconds(50));
    QWidget* header = find("inbox_header");
    ASSERT_TRUE(header);
    QPushButton* buttons[] = {find<QPushButton>("refresh_btn"), find<QPushButton>("mark_read_btn"),
                              find<QPushButton>("clear_all_btn")};
    for (QPushButton* button : buttons) ASSERT_TRUE(button);
    screenshot(QStringLiteral(SKORVANE_TEST_ARTEFACTS), QStringLiteral("inbox_header_880x740"));
    for (QPushButton* button : buttons) {
        const std::string name = button->objectName().toStdString();
        EXPECT_TRUE(button->isVisible()) << name;
        EXPECT_EQ(button->geometry().top(), buttons[0]->geometry().top()) << name << " is on another row";
        EXPECT_GE(button->width(), button->sizeHint().width()) << name;
        // The label with the 6 pixels of border and padding on either side.
        EXPECT_GE(button->width(), QFontMetrics(button->font()).horizontalAdvance(button->text()) + 12)
            << name;
        EXPECT_TRUE(header->rect().contains(button->geometry())) << name << " leaves the header";
    }
    EXPECT_LT(buttons[0]->geometry().right(), buttons[1]->geometry().left());
    EXPECT_LT(buttons[1]->geometry().right(), buttons[2]->geometry().left());
}

}  // namespace
}  // namespace skorvane::testing
