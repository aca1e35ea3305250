// A mailbox is not lost by one key: quitting with mailboxes that are not
// kept asks first.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "mail_flow_support.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

class ComeBackTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        auto settings = window_settings();
        settings.confirm_quit = true;
        open_window(settings);
    }
    void quit() {
        // The keys reach the window once it is in front again, after a box.
        window->activateWindow();
        ASSERT_TRUE(wait_until([&] { return window->isActiveWindow(); }));
        QTest::keyClick(window.data(), Qt::Key_Q, Qt::ControlModifier);
    }
};

TEST_F(ComeBackTest, QuittingWithUnkeptMailboxesAsksOnceAndNoKeepsTheWindow) {
    create_mailbox();
    create_mailbox();
    answer_next_box("Нет");
    quit();
    pump(100ms);
    ASSERT_EQ(boxes.size(), 1u) << "no question before quitting";
    EXPECT_TRUE(boxes[0].text.startsWith("Ящиков не сохранено: 2. Закрыть программу?")) << boxes[0].text.toStdString();
    EXPECT_FALSE(boxes[0].buttons.contains("Сохранить и закрыть")) << "keeping offered without a secret store";
    ASSERT_FALSE(window.isNull()) << "«Нет» closed the window";
    EXPECT_TRUE(window->isVisible());

    answer_next_box("Да");
    quit();
    ASSERT_TRUE(wait_until([&] { return window.isNull(); })) << "«Да» left the window open";
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(ComeBackTest, QuittingWithNothingOpenAsksNothing) {
    quit();
    ASSERT_TRUE(wait_until([&] { return window.isNull(); }));
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace skorvane::testing
