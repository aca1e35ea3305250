// Several mailboxes in one window, as a person uses them: three addresses made
// one after another, mail reaching all of them at once, the switcher and its
// keys, the notification naming the mailbox it came to, closing one. The real
// window against the fake service and hub, the stand-in notification server on
// a private session bus (see with_session_bus.sh).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "notification_stand_in.h"
#include "private_bus.h"
#include "support/qt_print.h"
#include "ui/mail_flow_support.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

class SeveralMailboxesTest : public WindowTest {
protected:
    void SetUp() override {
        auto settings = window_settings();
        settings.notifications = true;
        settings.core.session.live_push = true;
        open_window(settings);
        ASSERT_FALSE(HasFatalFailure());
        server = std::make_unique<NotificationStandIn>(QStringList{"actions", "body"});
        ASSERT_TRUE(server->registered());
        elsewhere = std::make_unique<QWidget>();
        elsewhere->resize(200, 100);
    }
    void TearDown() override {
        elsewhere.reset();
        WindowTest::TearDown();
        server.reset();
    }

    // Makes a mailbox and returns its address, as "Копировать" gives it.
    std::string new_mailbox() {
        create_mailbox();
        click(find<QPushButton>("copy_btn"));
        return QGuiApplication::clipboard()->text().toStdString();
    }

    // What the switcher lists, in order.
    QStringList switcher_items() {
        QStringList items;
        auto* box = find<QComboBox>("mailbox_switch");
        for (int i = 0; box && i < box->count(); ++i) items << box->itemText(i);
        return items;
    }

    // The address the window shows as the current one.
    QString shown_address() {
        auto* box = find<QComboBox>("mailbox_switch");
        if (box->isVisible()) return box->currentText();
        return find<QLabel>("email_label")->text();
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(window.data(), static_cast<Qt::Key>(key), modifiers);
    }

    std::unique_ptr<NotificationStandIn> server;
    std::unique_ptr<QWidget> elsewhere;
};

TEST_F(SeveralMailboxesTest, EachMailboxKeepsItsOwnMailCountsAndNotifications) {
    std::vector<std::string> addresses;
    for (int i = 0; i < 3; ++i) {
        addresses.push_back(new_mailbox());
        ASSERT_FALSE(addresses.back().empty());
        // The newest is the current one.
        EXPECT_TRUE(shown_address().contains(QString::fromStdString(addresses.back()))) << shown_address().toStdString();
    }
    ASSERT_TRUE(wait_until([&] { return hub.connected() == 3; })) << "a mailbox without its event stream";
    ASSERT_EQ(switcher_items().size(), 3);
    EXPECT_TRUE(find<QComboBox>("mailbox_switch")->isVisible());
    EXPECT_FALSE(find<QLabel>("email_label")->isVisible());

    // In the background, mail reaches all three at once: 1, 2 and 3 messages.
    elsewhere->show();
    elsewhere->activateWindow();
    ASSERT_TRUE(wait_until([&] { return !window->isActiveWindow(); }));
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k <= i; ++k) {
            const std::string id = "box" + std::to_string(i) + "-" + std::to_string(k);
            service.add_message_to(addresses[i], full_message(id, "Тема " + id, "s@example.org", "Текст " + id));
        }
    }
    hub.send_event(R"({"@type":"Message"})");
    ASSERT_TRUE(wait_until([&] {
        const QStringList items = switcher_items();
        return items.size() == 3 && items[0].endsWith("• 1 новое") && items[1].endsWith("• 2 новых") &&
               items[2].endsWith("• 3 новых");
    })) << switcher_items().join(" | ").toStdString();

    // The notification on screen tells of one mailbox's news at a time, the
    // newest replacing the one before; each names its mailbox and its count.
    ASSERT_TRUE(wait_until([&] { return !server->calls.empty(); }));
    pump(300ms);
    const QStringList counts = {"Новое письмо", "2 новых письма", "3 новых письма"};
    for (const auto& call : server->calls) {
        int named = -1;
        for (int i = 0; i < 3; ++i)
            if (call.summary.endsWith(QString::fromStdString(" на " + addresses[i]))) named = i;
        ASSERT_GE(named, 0) << "a notification that does not name its mailbox: " << call.summary.toStdString();
        EXPECT_TRUE(call.summary.startsWith(counts[named])) << call.summary.toStdString();
    }

    // The current mailbox (the last made) shows its own three, and its count.
    EXPECT_EQ(rows_of(*window).size(), 3u);
    for (const Row& row : rows_of(*window)) EXPECT_EQ(row.id.rfind("box2-", 0), 0u) << row.id;

    // The notification's action opens its mail in its own mailbox.
    const auto& last = server->calls.back();
    std::string notified_address;
    for (const std::string& address : addresses)
        if (last.summary.endsWith(QString::fromStdString(" на " + address))) notified_address = address;
    ASSERT_FALSE(notified_address.empty());
    server->invoke_action(last.returned_id, "default");
    ASSERT_TRUE(wait_until([&] { return shown_address().contains(QString::fromStdString(notified_address)); }))
        << shown_address().toStdString();
    ASSERT_TRUE(wait_until([&] { return status().startsWith("Письмо загружено: Тема "); })) << status().toStdString();
    const std::string opened = selected_id(*window);
    const auto index = static_cast<std::size_t>(
        std::find(addresses.begin(), addresses.end(), notified_address) - addresses.begin());
    EXPECT_EQ(opened.rfind("box" + std::to_string(index) + "-", 0), 0u) << opened;

    // Ctrl+1 and Ctrl+PgDown switch; each mailbox shows its own list and heading.
    elsewhere->hide();
    window->activateWindow();
    ASSERT_TRUE(wait_until([&] { return window->isActiveWindow(); }));
    press(Qt::Key_1);
    ASSERT_TRUE(wait_until([&] { return shown_address().contains(QString::fromStdString(addresses[0])); }));
    ASSERT_TRUE(wait_until([&] { return rows_of(*window).size() == 1u; }));
    EXPECT_EQ(rows_of(*window).front().id, "box0-0");
    EXPECT_TRUE(find<QLabel>("inbox_label")->text().startsWith("Входящие (1)")) << find<QLabel>("inbox_label")->text().toStdString();
    press(Qt::Key_PageDown);
    ASSERT_TRUE(wait_until([&] { return shown_address().contains(QString::fromStdString(addresses[1])); }));
    ASSERT_TRUE(wait_until([&] { return rows_of(*window).size() == 2u; }));
    EXPECT_TRUE(find<QLabel>("inbox_label")->text().startsWith("Входящие (2)"));
    // "Копировать" copies the current address.
    click(find<QPushButton>("copy_btn"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), addresses[1]);

    // Closing the current one takes it out of the window, not off the service.
    press(Qt::Key_W);
    ASSERT_TRUE(wait_until([&] { return switcher_items().size() == 2; }));
    EXPECT_FALSE(switcher_items().join(" ").contains(QString::fromStdString(addresses[1])));
    EXPECT_EQ(service.message_ids_of(addresses[1]).size(), 2u);
    EXPECT_TRUE(status().contains("закрыт")) << status().toStdString();
}

TEST_F(SeveralMailboxesTest, TheLimitOfOpenMailboxesIsSaidInWords) {
    auto settings = window_settings();
    settings.core.most_open = 2;
    open_window(settings);
    ASSERT_FALSE(HasFatalFailure());
    new_mailbox();
    new_mailbox();
    const std::size_t accounts = service.requests("POST", "/accounts").size();
    click(find<QPushButton>("create_btn"));
    pump(100ms);
    EXPECT_TRUE(status().startsWith("Открыто ящиков: 2 — больше нельзя")) << status().toStdString();
    EXPECT_EQ(service.requests("POST", "/accounts").size(), accounts);
    EXPECT_EQ(switcher_items().size(), 2);
}

}  // namespace
}  // namespace skorvane::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!skorvane::testing::on_private_bus("several_mailboxes_test")) return 1;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    skorvane::testing::as_the_program_starts(app);
    return RUN_ALL_TESTS();
}
