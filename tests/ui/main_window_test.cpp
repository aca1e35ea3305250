// The window as it starts, its periodic refresh, its GUI queue and closing.
#include <atomic>
#include <thread>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include "session/gui_queue.h"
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
        QWidget* widget;
        QString text;
        int pixels;
        bool bold;
    };
    const std::vector<Text> texts = {
        {window->title_label, "Skorvane", 26, true},
        {window->create_btn, "Создать", 15, false},
        {window->email_label, "📭 Почта не создана", 16, false},
        {window->copy_btn, "Копировать", 14, false},
        {window->inbox_label, "Входящие (0)", 18, true},
        {window->refresh_btn, "Обновить", 13, false},
        {window->mark_read_btn, "Прочитано", 13, false},
        {window->clear_all_btn, "Очистить", 13, false},
        {window->detail_subject, "Выберите письмо", 20, true},
        {window->copy_text_btn, "Копировать", 13, false},
        {window->show_html_btn, "HTML", 13, false},
        {window->detail_from, "", 15, false},
        {window->status_bar, "✅ Готов к работе", 13, false},
    };
    for (const auto& [widget, text, pixels, bold] : texts) {
        SCOPED_TRACE(widget->objectName().toStdString());
        const QString shown = qobject_cast<QLabel*>(widget) ? qobject_cast<QLabel*>(widget)->text()
                                                            : qobject_cast<QPushButton*>(widget)->text();
        EXPECT_EQ(shown, text);
        EXPECT_EQ(widget->font().pixelSize(), pixels);
        EXPECT_EQ(widget->font().bold(), bold);
    }
    EXPECT_EQ(style::text_color(window->status_bar), QColor("#BEBEBE"));
    EXPECT_TRUE(window->detail_text->toPlainText().isEmpty());
    EXPECT_TRUE(window->detail_text->isReadOnly());

    EXPECT_TRUE(window->create_btn->isEnabled());
    EXPECT_FALSE(window->copy_btn->isEnabled());
    EXPECT_TRUE(window->refresh_btn->isEnabled());
    EXPECT_FALSE(window->copy_text_btn->isEnabled());
    EXPECT_FALSE(window->show_html_btn->isEnabled());

    EXPECT_EQ(window->top_frame->color(), QColor("#000000"));
    for (RoundedFrame* panel : {window->email_frame, window->left_frame, window->right_frame})
        EXPECT_EQ(panel->color(), QColor("#1C1C1E")) << panel->objectName().toStdString();
    EXPECT_EQ(window->message_card->color(), QColor("#2C2C2E"));

    // The fixed sizes of the buttons.
    EXPECT_EQ(window->create_btn->size(), QSize(110, 42));
    EXPECT_EQ(window->copy_btn->size(), QSize(110, 36));
    EXPECT_EQ(window->mark_read_btn->size(), QSize(105, 36));
    EXPECT_EQ(window->show_html_btn->size(), QSize(85, 34));

    // The inbox and the message view share the middle side by side, inbox left.
    pump(20ms);
    EXPECT_LT(window->left_frame->geometry().right(), window->right_frame->geometry().left());
    EXPECT_GT(window->right_frame->width(), window->left_frame->width() / 2);

    pump(50ms);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(window->auto_update_running());
}

TEST_F(MainWindowTest, ShrinkingStopsAtTheMinimumSizeWithEveryButtonInside) {
    window->resize(400, 300);
    pump(20ms);
    EXPECT_GE(window->width(), 750);
    EXPECT_GE(window->height(), 600);
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        const QRect in_window(button->mapTo(window.data(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(window->rect().contains(in_window)) << button->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, PeriodicRefreshPostsOnlyWhileAMailboxExists) {
    auto settings = window_settings();
    settings.refresh_interval = 100ms;
    open_window(settings);

    pump(450ms);
    EXPECT_TRUE(service.requests("GET", "/messages").empty()) << "refreshed without a mailbox";

    create_mailbox();
    const std::size_t after_creation = service.requests("GET", "/messages").size();
    ASSERT_TRUE(wait_until([&] { return service.requests("GET", "/messages").size() >= after_creation + 2; }))
        << "no periodic refresh after the creation";

    window->close();
    ASSERT_TRUE(wait_until([&] { return window.isNull(); })) << "closing did not destroy the window";
    // A refresh already on its way when the window closed may still arrive; a
    // loop still ticking would go on sending one every 100 ms.
    pump(300ms);
    const std::size_t after_close = service.requests("GET", "/messages").size();
    pump(500ms);
    EXPECT_EQ(service.requests("GET", "/messages").size(), after_close) << "refreshed after closing";
}

TEST_F(MainWindowTest, GuiQueueRunsPostsInOrderOnTheGuiThreadAndDropsThemOnceClosed) {
    std::vector<int> order;
    std::atomic<bool> wrong_thread{false};
    QThread* gui_thread = QThread::currentThread();
    std::thread poster([&, gui = window->gui_queue()] {
        for (int i = 0; i < 50; ++i)
            gui->post(i % 2 == 0 ? 0 : 10, [&, i] {
                if (QThread::currentThread() != gui_thread) wrong_thread = true;
                order.push_back(i);
            });
    });
    poster.join();
    ASSERT_TRUE(wait_until([&] { return order.size() == 50; }));
    EXPECT_FALSE(wrong_thread);
    std::vector<int> immediate, delayed;
    for (int i : order) (i % 2 == 0 ? immediate : delayed).push_back(i);
    EXPECT_TRUE(std::is_sorted(immediate.begin(), immediate.end()));
    EXPECT_TRUE(std::is_sorted(delayed.begin(), delayed.end()));

    std::shared_ptr<GuiQueue> queue = window->gui_queue();
    bool ran = false;
    queue->post(0, [&] { ran = true; });  // queued while the window lives
    delete window.data();
    queue->post(0, [&] { ran = true; });  // after it is gone
    pump(50ms);
    EXPECT_FALSE(ran);
}

TEST_F(MainWindowTest, ShortcutsAreToldInTheToolTipsAndWork) {
    EXPECT_EQ(window->create_btn->toolTip(), "Создать почту (Ctrl+N)");
    EXPECT_EQ(window->refresh_btn->toolTip(), "Обновить входящие (F5)");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.data()));

    // Ctrl+N: "Создать".
    QTest::keyClick(window.data(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&] { return window->email_label->text().startsWith("📧 "); }));
    ASSERT_TRUE(wait_until([&] { return window->refresh_btn->isEnabled(); }));
    EXPECT_EQ(service.requests("POST", "/accounts").size(), 1u);

    // F5: "Обновить", from wherever the keyboard is in the window, also after
    // the button has shown "⏳" (a new text resets a button's shortcut).
    ASSERT_EQ(window->refresh_btn->shortcut(), QKeySequence(Qt::Key_F5));
    const std::size_t lists = service.requests("GET", "/messages").size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    ASSERT_TRUE(wait_until([&] { return service.requests("GET", "/messages").size() == lists + 1; }));
    ASSERT_TRUE(wait_until([&] { return window->refresh_btn->isEnabled(); }));

    // And once more for "Создать", which showed "⏳" meanwhile.
    EXPECT_EQ(window->create_btn->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));

    // Ctrl+Q: closes the window as its close button does.
    QTest::keyClick(window.data(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(wait_until([&] { return window.isNull(); })) << "Ctrl+Q did not close the window";
}

TEST_F(MainWindowTest, ClosingWhileACreationIsOutDropsItsCompletion) {
    auto domains = service.hold("GET", "/domains");
    click(window->create_btn);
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
