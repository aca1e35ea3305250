// What comes to the mailboxes not shown is in view: their new mail beside the
// switcher and in the window's title, and a code that came to one of them in
// the strip under the address row, copied from the keyboard.
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "mail_flow_support.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

// Keeps two mailboxes in one window with live push on, and delivers mail to the first while the
// second is shown. The order in each test matters: both mailboxes must be connected to the hub,
// then the message is put on the service, and only then is the event sent, since the event names a
// type and carries no mail. The tests then watch the strip, the counter and the title, and use
// keyboard shortcuts to copy the code or change mailboxes.
class OtherMailboxesTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        auto settings = window_settings();
        // Push is a setting handed over when the window opens, so it has to be set before
        // open_window.
        settings.core.session.live_push = true;
        open_window(settings);
    }
    // The address is read through the copy button, so each call leaves the new mailbox shown and
    // its address in the clipboard.
    std::string new_mailbox() {
        create_mailbox();
        click(find<QPushButton>("copy_btn"));
        return QGuiApplication::clipboard()->text().toStdString();
    }
};

TEST_F(OtherMailboxesTest, ACodeThatCameElsewhereIsInTheStripAndCopiedFromTheKeyboard) {
    const std::string first = new_mailbox();
    const std::string second = new_mailbox();
    // An event sent before both are connected could pass a mailbox that is not listening yet.
    ASSERT_TRUE(wait_until([&] { return hub.connected() == 2; }));
    auto* strip = find<QWidget>("code_strip");
    auto* others = find<QLabel>("others_new");
    ASSERT_TRUE(strip && others);
    // Hidden at the start, so their later appearance can only come from the message sent below.
    EXPECT_FALSE(strip->isVisible());
    EXPECT_FALSE(others->isVisible());
    EXPECT_EQ(window->windowTitle(), "Skorvane");

    // The sign-up mail reaches the first mailbox while the second is shown.
    service.add_message_to(first, full_message("code-mail", "Подтверждение регистрации", "noreply@shop.example",
                                               "Ваш код подтверждения: 583016"));
    hub.send_event(R"({"@type":"Message"})");
    ASSERT_TRUE(wait_until([&] { return strip->isVisible(); })) << "no strip for the other mailbox's code";
    const QString words = find<QLabel>("code_strip_label")->text();
    EXPECT_TRUE(words.startsWith("🔑 Код 583016 · ящик «" + QString::fromStdString(first) + "» · только что"))
        << words.toStdString();
    EXPECT_TRUE(others->isVisible());
    EXPECT_EQ(others->text(), "+1 в других ящиках");
    EXPECT_EQ(window->windowTitle(), "Skorvane (1)");
    // The arrival is announced without a switch: the mailbox created last stays the current one.
    EXPECT_TRUE(find<QComboBox>("mailbox_switch")->currentText().contains(QString::fromStdString(second)))
        << "the code moved the user off the mailbox they were in";

    // The clipboard still holds an address from new_mailbox; a planted text makes sure the code
    // got there through the shortcut.
    QGuiApplication::clipboard()->setText("something else");
    QTest::keyClick(window.data(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "583016");
    EXPECT_FALSE(strip->isVisible()) << "a copied code stays in the strip";
    EXPECT_TRUE(status().contains("583016")) << status().toStdString();
}

TEST_F(OtherMailboxesTest, OpeningTheMailboxReadsItsCodeInThePaneAndTheStripLetsGo) {
    const std::string first = new_mailbox();
    new_mailbox();
    ASSERT_TRUE(wait_until([&] { return hub.connected() == 2; }));
    service.add_message_to(first, full_message("code-mail", "Ваш код", "noreply@shop.example",
                                               "Код для входа: 482913"));
    hub.send_event(R"({"@type":"Message"})");
    auto* strip = find<QWidget>("code_strip");
    ASSERT_TRUE(wait_until([&] { return strip->isVisible(); }));

    QTest::keyClick(window.data(), Qt::Key_1, Qt::ControlModifier);
    // The shortcut changes the mailbox only; its message is then selected without a click on the
    // row.
    ASSERT_TRUE(wait_until([&] { return selected_id(*window) == "code-mail"; }));
    ASSERT_TRUE(wait_until([&] { return !strip->isVisible(); })) << "the strip stays once the mail is open";
    EXPECT_FALSE(find<QLabel>("others_new")->isVisible());
}

TEST_F(OtherMailboxesTest, AMessageShownByASwitchIsReadOnlyAfterAWhileInFront) {
    auto settings = window_settings();
    settings.core.session.live_push = true;
    // The time a message must stay in front before it counts as read. It is 1500 milliseconds
    // here, so the waits below can fall clearly on either side of it.
    settings.glance = std::chrono::milliseconds(1500);
    open_window(settings);
    const std::string first = new_mailbox();
    new_mailbox();
    ASSERT_TRUE(wait_until([&] { return hub.connected() == 2; }));
    service.add_message_to(first, full_message("news", "Новости", "a@shop.example", "т"));
    hub.send_event(R"({"@type":"Message"})");
    ASSERT_TRUE(wait_until([&] { return find<QLabel>("others_new")->isVisible(); }));
    // The time runs for a message in front, so the window has to be the active one before the
    // switching starts.
    window->activateWindow();
    ASSERT_TRUE(wait_until([&] { return window->isActiveWindow(); }));
    // Marking as read reaches the service as a PATCH request, so counting those shows when it
    // happens.
    auto patches = [&] { return service.requests("PATCH", "/messages/news").size(); };

    // A glance: there and away again before its while is over.
    QTest::keyClick(window.data(), Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&] { return selected_id(*window) == "news"; }));
    ASSERT_TRUE(wait_until([&] { return status().startsWith("Письмо загружено"); })) << status().toStdString();
    QTest::keyClick(window.data(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&] { return find<QComboBox>("mailbox_switch")->currentIndex() == 1; }));
    // 2000 milliseconds is longer than the glance of 1500, so a countdown that went on after
    // leaving the mailbox would have shown itself by now.
    pump(std::chrono::milliseconds(2000));
    EXPECT_EQ(patches(), 0u) << "a glance marked the message read";
    EXPECT_TRUE(find<QLabel>("others_new")->isVisible()) << "its mailbox no longer counts it as new";

    // In front for its while: read, here and on the service.
    QTest::keyClick(window.data(), Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&] { return selected_id(*window) == "news"; }));
    // Still zero right after coming back: the switch by itself does not mark the message.
    EXPECT_EQ(patches(), 0u);
    ASSERT_TRUE(wait_until([&] { return patches() == 1; })) << "never read after its while in front";
    // With the message read, the count is gone from the title.
    EXPECT_EQ(window->windowTitle(), "Skorvane");
}

}  // namespace
}  // namespace skorvane::testing
