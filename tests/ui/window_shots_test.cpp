// The window as a person sees it, at the two sizes it is most often given: a
// booking with a code, a link, six files and pictures held back, read as text
// and with «Вид» on, and two mailboxes open while the other one gets mail.
// Each scene is driven and checked like any window test; with SKORVANE_SHOTS
// naming a directory, each is also kept there as <width>x<height>_<scene>.png
// (scripts/screenshots.sh puts them beside those of another build).
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "booking_mail.h"
#include "mail_flow_support.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

const QSize sizes[] = {QSize(750, 600), QSize(880, 740)};

class WindowShotsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        auto settings = window_settings();
        settings.core.session.live_push = true;
        open_window(settings);
    }

    void resize_to(QSize size) {
        window->resize(size);
        pump(30ms);
        ASSERT_EQ(window->size(), size);
    }

    // Keeps the window as `scene` at its size, when a directory is named.
    void shot(const QString& scene) {
        const QString dir = qEnvironmentVariable("SKORVANE_SHOTS");
        const QString name =
            QString::number(window->width()) + "x" + QString::number(window->height()) + "_" + scene;
        if (dir.isEmpty()) {
            pump(30ms);
            return;
        }
        const QImage image = screenshot(dir, name);
        EXPECT_EQ(image.size(), window->size() * window->devicePixelRatio()) << name.toStdString();
    }

    // Opens `id` from the list and waits until the pane shows it.
    void open(const std::string& id) {
        click_row(*window, id);
        const QString loaded = "Письмо загружено: " + QString::fromStdString(booking_subject(id));
        ASSERT_TRUE(wait_until([&] { return selected_id(*window) == id && status() == loaded; }))
            << status().toStdString();
    }

    void set_formatted(bool on) {
        auto* toggle = find<QPushButton>("formatted_toggle");
        ASSERT_TRUE(toggle && toggle->isVisible());
        if (toggle->isChecked() != on) click(toggle);
        ASSERT_EQ(toggle->isChecked(), on);
        pump(30ms);
    }

    // Creates a mailbox; its address, as the window asked the service for it.
    std::string new_mailbox() {
        create_mailbox();
        const auto asked = service.requests("POST", "/accounts");
        if (asked.empty()) {
            ADD_FAILURE() << "no mailbox asked for";
            return {};
        }
        return nlohmann::json::parse(asked.back().body).value("address", "");
    }
};

TEST_F(WindowShotsTest, ABookingAsTextAndFormattedAtBothSizes) {
    service.add_message(booking("booking", 6));
    create_mailbox();
    for (const QSize size : sizes) {
        SCOPED_TRACE(size.width());
        resize_to(size);
        open("booking");
        EXPECT_EQ(window->findChildren<QPushButton*>("save_attachment_btn").size(), 6);
        EXPECT_TRUE(find("copy_code_btn")->isVisible());

        set_formatted(false);
        EXPECT_TRUE(pane_text(*window).contains(QString::fromStdString(booking_code)));
        EXPECT_FALSE(find("formatted_note")->isVisible());
        shot("text");
        // Six files fold into one button; open, they are a scene of their own.
        auto* fold = find<QPushButton>("attachments_toggle");
        ASSERT_TRUE(fold && fold->isVisible());
        click(fold);
        ASSERT_TRUE(wait_until(
            [&] { return window->findChildren<QPushButton*>("save_attachment_btn").front()->isVisible(); }));
        shot("text_files");
        click(fold);

        set_formatted(true);
        auto* note = find<QLabel>("formatted_note");
        ASSERT_TRUE(note && note->isVisible());
        EXPECT_TRUE(note->text().startsWith("Картинки: 3 ")) << note->text().toStdString();
        shot("vid");
        set_formatted(false);
    }
}

TEST_F(WindowShotsTest, TwoMailboxesWhileTheOtherOneGetsMailAtBothSizes) {
    const std::string first = new_mailbox();
    const std::string second = new_mailbox();
    ASSERT_TRUE(wait_until([&] { return hub.connected() == 2; }));
    service.add_message_to(second, booking("booking", 6));
    service.add_message_to(first, full_message("news", "Новое поступление в магазине", "shop@store.example",
                                               "Смотрите новинки недели."));
    hub.send_event(R"({"@type":"Message"})");
    auto* others = find<QLabel>("others_new");
    auto* switcher = find<QComboBox>("mailbox_switch");
    ASSERT_TRUE(others && switcher);
    ASSERT_TRUE(wait_until([&] { return others->isVisible() && model_of(*window)->row_of("booking") >= 0; }));
    EXPECT_EQ(others->text(), "+1 в других ящиках");
    EXPECT_TRUE(switcher->isVisible());
    EXPECT_EQ(switcher->count(), 2);
    EXPECT_TRUE(switcher->currentText().contains(QString::fromStdString(second)))
        << switcher->currentText().toStdString();
    for (const QSize size : sizes) {
        SCOPED_TRACE(size.width());
        resize_to(size);
        open("booking");
        EXPECT_TRUE(others->isVisible());
        shot("mailboxes");
    }
}

}  // namespace
}  // namespace skorvane::testing
