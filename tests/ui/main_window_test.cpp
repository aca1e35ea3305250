// The window as it starts, its periodic refresh, its keys and closing.
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "ui/rounded_frame.h"
#include "ui/style.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

class MainWindowTest : public WindowTest {};

TEST_F(MainWindowTest, StartsInItsInitialStateWithoutTalkingToTheService) {
    EXPECT_EQ(window->windowTitle(), "Skorvane");
    EXPECT_EQ(window->size(), QSize(880, 740));
    EXPECT_EQ(window->minimumSize(), QSize(750, 600));

    struct Text {
        const char* name;
        QString text;
        int pixels;
        bool bold;
    };
    const std::vector<Text> texts = {
        {"title_label", "Skorvane", 26, true},
        {"create_btn", "Создать", 15, false},
        {"email_label", "📭 Почта не создана", 16, false},
        {"copy_btn", "Копировать", 14, false},
        {"inbox_label", "Входящие (0)", 18, true},
        {"refresh_btn", "Обновить", 13, false},
        {"mark_read_btn", "Прочитано", 13, false},
        {"clear_all_btn", "Очистить", 13, false},
        {"detail_subject", "Выберите письмо", 20, true},
        {"copy_text_btn", "Копировать", 13, false},
        {"show_html_btn", "HTML", 13, false},
        {"detail_from", "", 15, false},
        {"status_bar", "✅ Готов к работе", 13, false},
    };
    for (const auto& [name, text, pixels, bold] : texts) {
        SCOPED_TRACE(name);
        auto* widget = find(name);
        ASSERT_NE(widget, nullptr);
        const QString shown = qobject_cast<QLabel*>(widget) ? qobject_cast<QLabel*>(widget)->text()
                                                            : qobject_cast<QPushButton*>(widget)->text();
        EXPECT_EQ(shown, text);
        EXPECT_EQ(widget->font().pixelSize(), pixels);
        EXPECT_EQ(widget->font().bold(), bold);
    }
    EXPECT_EQ(style::text_color(find("status_bar")), QColor("#BEBEBE"));
    auto* text_view = find<QPlainTextEdit>("detail_text");
    ASSERT_NE(text_view, nullptr);
    EXPECT_TRUE(text_view->toPlainText().isEmpty());
    EXPECT_TRUE(text_view->isReadOnly());

    EXPECT_TRUE(find("create_btn")->isEnabled());
    EXPECT_FALSE(find("copy_btn")->isEnabled());
    EXPECT_FALSE(find("close_mailbox_btn")->isEnabled());
    EXPECT_TRUE(find("refresh_btn")->isEnabled());
    EXPECT_FALSE(find("copy_text_btn")->isEnabled());
    EXPECT_FALSE(find("show_html_btn")->isEnabled());
    // One address (or none) reads as a label; the switcher is for several.
    EXPECT_TRUE(find("email_label")->isVisible());
    // (The switcher itself is made once the window is on screen.)
    auto* switcher = window->findChild<QWidget*>(QStringLiteral("mailbox_switch"));
    EXPECT_TRUE(switcher == nullptr || !switcher->isVisible());

    EXPECT_EQ(find<RoundedFrame>("top_frame")->color(), QColor("#000000"));
    for (const char* panel : {"email_frame", "left_frame", "right_frame"})
        EXPECT_EQ(find<RoundedFrame>(panel)->color(), QColor("#1C1C1E")) << panel;
    EXPECT_EQ(find<RoundedFrame>("message_card")->color(), QColor("#2C2C2E"));

    // The fixed sizes of the buttons.
    EXPECT_EQ(find("create_btn")->size(), QSize(110, 42));
    EXPECT_EQ(find("copy_btn")->size(), QSize(110, 36));
    // The inbox's buttons are as wide as their words (inbox_header_test.cpp).
    EXPECT_EQ(find("mark_read_btn")->height(), 36);
    EXPECT_EQ(find("show_html_btn")->size(), QSize(85, 34));

    // The inbox and the message view share the middle side by side, inbox left.
    pump(20ms);
    const QWidget* left = find("left_frame");
    const QWidget* right = find("right_frame");
    EXPECT_LT(left->geometry().right(), right->geometry().left());
    EXPECT_GT(right->width(), left->width() / 2);

    pump(50ms);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(MainWindowTest, ShrinkingStopsAtTheMinimumSizeWithEveryButtonInside) {
    window->resize(400, 300);
    pump(20ms);
    EXPECT_GE(window->width(), 750);
    EXPECT_GE(window->height(), 600);
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        // A button that is not shown (no message open) has no place yet.
        if (!button->isVisibleTo(window.data())) continue;
        const QRect in_window(button->mapTo(window.data(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(window->rect().contains(in_window)) << button->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, PeriodicRefreshPostsOnlyWhileAMailboxExists) {
    auto settings = window_settings();
    settings.core.session.refresh_interval = 100ms;
    open_window(settings);

    pump(450ms);
    EXPECT_TRUE(service.requests("GET", "/messages").empty()) << "refreshed without a mailbox";

    create_mailbox();
    const std::size_t after_creation = service.requests("GET", "/messages").size();
    ASSERT_TRUE(wait_until([&] { return service.requests("GET", "/messages").size() >= after_creation + 2; }))
        << "no periodic refresh after the creation";

    // A refresh already on its way when the mailbox or the window closed may
    // still arrive; a loop still ticking would go on sending one every 100 ms.
    auto quiet_after = [&](const char* what) {
        pump(300ms);
        const std::size_t after_close = service.requests("GET", "/messages").size();
        pump(500ms);
        EXPECT_EQ(service.requests("GET", "/messages").size(), after_close)
            << "refreshed after closing " << what;
    };
    // "✕" takes the mailbox, and its rhythm, out of the window.
    click(find("close_mailbox_btn"));
    ASSERT_EQ(find<QLabel>("email_label")->text(), "📭 Почта не создана");
    quiet_after("the mailbox");

    create_mailbox();
    const std::size_t again = service.requests("GET", "/messages").size();
    ASSERT_TRUE(wait_until([&] { return service.requests("GET", "/messages").size() >= again + 2; }))
        << "no periodic refresh for the next mailbox";
    window->close();
    ASSERT_TRUE(wait_until([&] { return window.isNull(); })) << "closing did not destroy the window";
    quiet_after("the window");
}

TEST_F(MainWindowTest, ShortcutsAreToldInTheToolTipsAndWork) {
    auto* create = find<QPushButton>("create_btn");
    auto* refresh = find<QPushButton>("refresh_btn");
    ASSERT_TRUE(create && refresh);
    EXPECT_EQ(create->toolTip(), "Создать почту (Ctrl+N)");
    EXPECT_EQ(refresh->toolTip(), "Обновить входящие (F5)");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.data()));

    // Ctrl+N: "Создать".
    QTest::keyClick(window.data(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&] { return find<QLabel>("email_label")->text().startsWith("📧 "); }));
    ASSERT_TRUE(wait_for_status("Входящие пусты"));
    ASSERT_TRUE(refresh->isEnabled());
    EXPECT_EQ(service.requests("POST", "/accounts").size(), 1u);

    // F5: "Обновить", from wherever the keyboard is in the window, also after
    // the button has shown "⏳" (a new text resets a button's shortcut).
    ASSERT_EQ(refresh->shortcut(), QKeySequence(Qt::Key_F5));
    const std::size_t lists = service.requests("GET", "/messages").size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    ASSERT_TRUE(wait_until([&] { return service.requests("GET", "/messages").size() == lists + 1; }));
    ASSERT_TRUE(wait_until([&] { return refresh->isEnabled(); }));

    // And once more for "Создать", which showed "⏳" meanwhile.
    EXPECT_EQ(create->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));

    // Ctrl+Q: closes the window as its close button does.
    QTest::keyClick(window.data(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(wait_until([&] { return window.isNull(); })) << "Ctrl+Q did not close the window";
}

TEST_F(MainWindowTest, ClosingWhileACreationIsOutDropsItsCompletion) {
    auto domains = service.hold("GET", "/domains");
    click(find("create_btn"));
    ASSERT_TRUE(domains->wait_arrived());
    window->close();
    ASSERT_TRUE(wait_until([&] { return window.isNull(); }));
    // The reply comes after the window is gone; nothing may run then, and the
    // closed client sends nothing more.
    domains->release();
    pump(100ms);
    EXPECT_TRUE(service.requests("POST", "/accounts").empty());
}

}  // namespace
}  // namespace skorvane::testing
