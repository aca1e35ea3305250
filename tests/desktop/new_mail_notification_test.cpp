// New mail while the window is in the background, as the desktop sees it: the
// real window, live push from the fake hub, and the stand-in notification server
// on a private session bus (see with_session_bus.sh).
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryFile>

#include "notification_stand_in.h"
#include "private_bus.h"
#include "support/qt_print.h"
#include "ui/mail_flow_support.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;
using Call = NotificationStandIn::Call;

class NewMailNotificationTest : public WindowTest {
protected:
    void SetUp() override {
        auto settings = window_settings();
        settings.notifications = true;
        settings.core.session.live_push = true;
        open_window(settings);
        ASSERT_FALSE(HasFatalFailure());
        // Another top-level window of the program, for the main one to lose the
        // focus to.
        elsewhere = std::make_unique<QWidget>();
        elsewhere->setWindowTitle(QStringLiteral("elsewhere"));
        elsewhere->resize(200, 100);
    }

    void TearDown() override {
        elsewhere.reset();
        WindowTest::TearDown();
        server.reset();
    }

    void start_server() {
        server = std::make_unique<NotificationStandIn>(QStringList{"actions", "body"});
        ASSERT_TRUE(server->registered()) << "the stand-in could not take the notification service's name";
    }

    // A mailbox whose event stream is open.
    void mailbox_with_stream() {
        create_mailbox();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(wait_until([&] { return hub.connected() == 1; })) << "the event stream never opened";
    }

    void make_inactive() {
        elsewhere->show();
        elsewhere->activateWindow();
        ASSERT_TRUE(wait_until([&] { return elsewhere->isActiveWindow() && !window->isActiveWindow(); }))
            << "the window stayed the active one";
    }

    void make_active() {
        elsewhere->hide();
        window->activateWindow();
        ASSERT_TRUE(wait_until([&] { return window->isActiveWindow(); })) << "the window never became active";
    }

    // Messages reach the mailbox, then the hub tells of them once, as the
    // service does; waits until each one's card is on screen.
    void arrive(const std::vector<nlohmann::json>& mails) {
        for (const auto& mail : mails) service.add_message(mail);
        ASSERT_EQ(hub.send_event(R"({"@type":"Message"})"), 1u);
        for (const auto& mail : mails) {
            const std::string id = mail["id"];
            ASSERT_TRUE(wait_until([&] { return row_of(*window, id).has_value(); }))
                << "the card of " << id << " never appeared";
        }
    }

    // Waits for the n-th Notify call, then a little longer, in which no other may come.
    void expect_calls(std::size_t n) {
        ASSERT_TRUE(wait_until([&] { return server->calls.size() >= n; }))
            << "Notify calls: " << server->calls.size() << " of " << n;
        pump(300ms);
        ASSERT_EQ(server->calls.size(), n);
    }

    // Waits until the message `id` is open in the reading pane, loaded and read.
    bool loaded(const std::string& id) {
        return wait_until([&] {
            return selected_id(*window) == id && status().startsWith(QStringLiteral("Письмо загружено: "));
        });
    }

    std::unique_ptr<NotificationStandIn> server;
    std::unique_ptr<QWidget> elsewhere;
};

nlohmann::json anna_mail() {
    return full_message("m-anna", "Счёт за март", "anna@example.org", "Счёт во вложении.");
}

struct BatchCase {
    const char* name;
    int count;
    const char* summary;
};
void PrintTo(const BatchCase& c, std::ostream* out) {
    *out << c.name;
}

class NotificationOfABatchTest : public NewMailNotificationTest,
                                 public ::testing::WithParamInterface<BatchCase> {};

// Whatever arrives with one event gives one notification: who and what the newest
// mail is, and how many came.
TEST_P(NotificationOfABatchTest, OneNotificationTellsOfTheNewest) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_NO_FATAL_FAILURE(mailbox_with_stream());
    ASSERT_NO_FATAL_FAILURE(make_inactive());

    std::vector<nlohmann::json> mails;
    for (int i = 1; i < GetParam().count; ++i) {
        const std::string n = std::to_string(i);
        mails.push_back(full_message("m-" + n, "Тема " + n, "sender" + n + "@example.org", "Текст " + n));
    }
    mails.push_back(anna_mail());  // added last: the newest, first in the list
    ASSERT_NO_FATAL_FAILURE(arrive(mails));
    ASSERT_NO_FATAL_FAILURE(expect_calls(1));

    const Call& call = server->calls[0];
    EXPECT_EQ(call.app_name, "Skorvane");
    EXPECT_EQ(call.app_icon, "skorvane");
    EXPECT_EQ(call.summary, QString::fromUtf8(GetParam().summary));
    EXPECT_TRUE(call.body.contains(QStringLiteral("anna@example.org"))) << call.body.toStdString();
    EXPECT_TRUE(call.body.contains(QStringLiteral("Счёт за март"))) << call.body.toStdString();
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("io.github.skorvane.Skorvane"));
    ASSERT_FALSE(call.actions.isEmpty());
    EXPECT_EQ(call.actions.front(), "default");
}

INSTANTIATE_TEST_SUITE_P(Batches, NotificationOfABatchTest,
                         ::testing::Values(BatchCase{"one", 1, "Новое письмо"},
                                           BatchCase{"two", 2, "2 новых письма"},
                                           BatchCase{"five", 5, "5 новых писем"}),
                         [](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

TEST_F(NewMailNotificationTest, TheDefaultActionBringsTheWindowBackWithThatMailOpen) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_NO_FATAL_FAILURE(mailbox_with_stream());
    // The first mail opens by itself; the one after it in the background does not.
    ASSERT_NO_FATAL_FAILURE(arrive({full_message("m-first", "Первое", "first@example.org", "Первый текст")}));
    ASSERT_TRUE(loaded("m-first"));
    ASSERT_NO_FATAL_FAILURE(make_inactive());
    window->showMinimized();
    ASSERT_NO_FATAL_FAILURE(arrive({anna_mail()}));
    ASSERT_NO_FATAL_FAILURE(expect_calls(1));
    ASSERT_EQ(selected_id(*window), "m-first");

    server->invoke_action(server->calls[0].returned_id, QStringLiteral("default"));
    ASSERT_TRUE(wait_until([&] { return selected_id(*window) == "m-anna"; })) << selected_id(*window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(wait_until([&] { return window->isActiveWindow(); })) << "the window was not raised";
    // Read for the notification already: heading and text are there together.
    ASSERT_TRUE(wait_until([&] { return find<QLabel>("detail_subject")->text() == "Счёт за март"; }));
    EXPECT_EQ(shown_text(*window), "Счёт во вложении.");
    EXPECT_EQ(service.requests("GET", "/messages/m-anna").size(), 1u);
}

TEST_F(NewMailNotificationTest, NoNotificationWhileTheWindowIsActive) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_NO_FATAL_FAILURE(mailbox_with_stream());
    ASSERT_NO_FATAL_FAILURE(make_active());
    ASSERT_NO_FATAL_FAILURE(arrive({full_message("m-seen", "На глазах", "seen@example.org", "Текст")}));
    ASSERT_TRUE(loaded("m-seen"));
    pump(300ms);
    EXPECT_TRUE(server->calls.empty());

    // The same window in the background tells of the next one, and of that one only.
    ASSERT_NO_FATAL_FAILURE(make_inactive());
    ASSERT_NO_FATAL_FAILURE(arrive({anna_mail()}));
    ASSERT_NO_FATAL_FAILURE(expect_calls(1));
    EXPECT_EQ(server->calls[0].summary, "Новое письмо");
    EXPECT_TRUE(server->calls[0].body.contains(QStringLiteral("Счёт за март")));
}

TEST_F(NewMailNotificationTest, TheNotificationCarriesTheCodeOfASignUpMail) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_NO_FATAL_FAILURE(mailbox_with_stream());
    ASSERT_NO_FATAL_FAILURE(make_inactive());
    ASSERT_NO_FATAL_FAILURE(arrive({full_message("m-code", "Подтвердите адрес", "no-reply@shop.example",
                                                 "Ваш код подтверждения: 482913")}));
    ASSERT_NO_FATAL_FAILURE(expect_calls(1));
    EXPECT_TRUE(server->calls[0].body.contains(QStringLiteral("482913")))
        << server->calls[0].body.toStdString();
}

struct PreloadCase {
    const char* name;
    std::size_t html_size;  // the HTML body, around 1 MiB, the most read for a notification
    bool code_announced;    // read for the notification, and kept for opening it
};
void PrintTo(const PreloadCase& c, std::ostream* out) {
    *out << c.name;
}

class PreloadOfALargeMailTest : public NewMailNotificationTest,
                                public ::testing::WithParamInterface<PreloadCase> {};

// Mail too large to read in the background is announced without its code; the
// notification still opens it, loaded and read then.
TEST_P(PreloadOfALargeMailTest, TheNotificationReadsOnlyWhatIsSmallEnough) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_NO_FATAL_FAILURE(mailbox_with_stream());
    // Another mail is the selection, so that the notification's load is the only one.
    ASSERT_NO_FATAL_FAILURE(arrive({full_message("m-first", "Первое", "first@example.org", "Первый текст")}));
    ASSERT_TRUE(loaded("m-first"));
    ASSERT_NO_FATAL_FAILURE(make_inactive());

    const std::string text = "Ваш код подтверждения: 482913";
    std::string html = "<p>Ваш код подтверждения: <b>482913</b></p>";
    while (html.size() + 16 <= GetParam().html_size - text.size()) html += "<p>Новости</p>";  // 16 bytes each
    html.resize(GetParam().html_size - text.size(), ' ');
    ASSERT_NO_FATAL_FAILURE(
        arrive({full_message("m-large", "Подтвердите адрес", "no-reply@shop.example", text, html)}));
    ASSERT_NO_FATAL_FAILURE(expect_calls(1));
    const QString& body = server->calls[0].body;
    EXPECT_TRUE(body.contains(QStringLiteral("Подтвердите адрес"))) << body.toStdString();
    EXPECT_EQ(body.contains(QStringLiteral("482913")), GetParam().code_announced) << body.toStdString();
    EXPECT_EQ(service.requests("GET", "/messages/m-large").size(), 1u);

    server->invoke_action(server->calls[0].returned_id, QStringLiteral("default"));
    ASSERT_TRUE(wait_until([&] { return selected_id(*window) == "m-large"; })) << selected_id(*window);
    EXPECT_TRUE(wait_until([&] { return shown_text(*window) == text; })) << shown_text(*window);
    ASSERT_TRUE(loaded("m-large"));
    EXPECT_EQ(find<QPushButton>("copy_code_btn")->text(), "Копировать код 482913");
    // What the notification read is opened as it is; what it left is loaded now.
    EXPECT_EQ(service.requests("GET", "/messages/m-large").size(), GetParam().code_announced ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PreloadOfALargeMailTest,
                         ::testing::Values(PreloadCase{"at_the_limit", std::size_t{1} << 20, true},
                                           PreloadCase{"past_the_limit", (std::size_t{1} << 20) + 1, false}),
                         [](const ::testing::TestParamInfo<PreloadCase>& info) { return info.param.name; });

// How a notification's mail stops being new in the window.
enum class Settled { opened, deleted, mailbox_closed };
struct SettleCase {
    const char* name;
    Settled how;
};
void PrintTo(const SettleCase& c, std::ostream* out) {
    *out << c.name;
}

class WithdrawalTest : public NewMailNotificationTest, public ::testing::WithParamInterface<SettleCase> {};

// The notification goes off the screen once what it tells of is no longer new:
// its mail is opened in the window, deleted, or its mailbox closed. Opening
// another mail leaves it.
TEST_P(WithdrawalTest, TheNotificationIsWithdrawnOnceItsMailIsSettled) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_NO_FATAL_FAILURE(mailbox_with_stream());
    // One mail opens by itself, one stays unread; the window sees both arrive.
    ASSERT_NO_FATAL_FAILURE(arrive({full_message("m-first", "Первое", "first@example.org", "Первый текст")}));
    ASSERT_TRUE(loaded("m-first"));
    ASSERT_NO_FATAL_FAILURE(
        arrive({full_message("m-second", "Второе", "second@example.org", "Второй текст")}));
    ASSERT_NO_FATAL_FAILURE(make_inactive());
    ASSERT_NO_FATAL_FAILURE(arrive({anna_mail()}));
    ASSERT_NO_FATAL_FAILURE(expect_calls(1));
    const uint shown = server->calls[0].returned_id;

    ASSERT_NO_FATAL_FAILURE(make_active());
    click_row(*window, "m-second");
    ASSERT_TRUE(loaded("m-second"));
    pump(200ms);
    EXPECT_TRUE(server->closed.empty()) << "withdrawn for another mail";

    switch (GetParam().how) {
        case Settled::opened:
            click_row(*window, "m-anna");
            ASSERT_TRUE(loaded("m-anna"));
            break;
        case Settled::deleted:
            answer_next_box(QStringLiteral("Да"));
            click(find("clear_all_btn"));
            ASSERT_TRUE(wait_for_status(QStringLiteral("Удалено писем: 3")));
            break;
        case Settled::mailbox_closed:
            click(find("close_mailbox_btn"));
            break;
    }
    ASSERT_TRUE(wait_until([&] { return !server->closed.empty(); })) << "the notification stayed";
    pump(200ms);
    EXPECT_EQ(server->closed, std::vector<uint>{shown});
    EXPECT_EQ(server->calls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ways, WithdrawalTest,
                         ::testing::Values(SettleCase{"opened", Settled::opened},
                                           SettleCase{"deleted", Settled::deleted},
                                           SettleCase{"mailbox_closed", Settled::mailbox_closed}),
                         [](const ::testing::TestParamInfo<SettleCase>& info) { return info.param.name; });

// Standard error of this process, taken into a file while it lives.
class CapturedStderr {
public:
    CapturedStderr() {
        file_.open();
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(file_.handle(), STDERR_FILENO);
    }
    ~CapturedStderr() { restore(); }
    // Puts standard error back and returns what was written to it meanwhile.
    std::string restore() {
        if (saved_ < 0) return text_;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
        QFile read_back(file_.fileName());
        read_back.open(QIODevice::ReadOnly);
        text_ = read_back.readAll().toStdString();
        return text_;
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
    std::string text_;
};

TEST_F(NewMailNotificationTest, WithoutANotificationServerMailStillArrivesQuietly) {
    ASSERT_NO_FATAL_FAILURE(mailbox_with_stream());
    ASSERT_NO_FATAL_FAILURE(make_inactive());
    {
        CapturedStderr errors;
        ASSERT_NO_FATAL_FAILURE(arrive({full_message("m-1", "Первое", "first@example.org", "Текст 1")}));
        ASSERT_TRUE(loaded("m-1"));
        pump(500ms);  // the notifier's question goes unanswered meanwhile
        ASSERT_NO_FATAL_FAILURE(arrive({full_message("m-2", "Второе", "second@example.org", "Текст 2")}));
        pump(500ms);
        EXPECT_EQ(errors.restore(), "");
    }
    EXPECT_EQ(rows_of(*window).size(), 2u);

    // A server that turns up later gets the next mail.
    ASSERT_NO_FATAL_FAILURE(start_server());
    ASSERT_NO_FATAL_FAILURE(arrive({anna_mail()}));
    ASSERT_NO_FATAL_FAILURE(expect_calls(1));
    EXPECT_EQ(server->calls[0].summary, "Новое письмо");
}

}  // namespace
}  // namespace skorvane::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!skorvane::testing::on_private_bus("new_mail_notification_test")) return 1;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    skorvane::testing::as_the_program_starts(app);
    return RUN_ALL_TESTS();
}
