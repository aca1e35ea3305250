// Answers that come late, out of order or not at all, driven through the window:
// the fake holds replies at gates and the test releases them in the order it
// chooses. Every answer must belong to the mailbox and the selection it was
// asked for, and a failure is never shown as an empty inbox.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "mail_flow_support.h"
#include "ui/html_window.h"
#include "ui/style.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

class AnswerOrderTest : public WindowTest {
protected:
    // Messages m1..m<count>, m1 first in the list, each with the text "Текст N".
    void add_messages(int count) {
        for (int i = count; i >= 1; --i) {
            const std::string n = std::to_string(i);
            service.add_message(full_message("m" + n, "Тема " + n, "u" + n + "@example.org", "Текст " + n));
        }
    }
    QString text_of(const char* label) const {
        auto* found = find<QLabel>(label);
        return found ? found->text() : QString();
    }
    // What "Копировать" puts on the clipboard: the text the buttons act on.
    QString copied_text() {
        QGuiApplication::clipboard()->setText("before");
        click(find<QPushButton>("copy_text_btn"));
        return QGuiApplication::clipboard()->text();
    }
    void mailbox_with_first_shown(int count) {
        add_messages(count);
        create_mailbox();
        ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));
        ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "Текст 1"; }));
    }
    // Waits, with the window's events flowing, until the held request is there.
    bool arrived(const std::shared_ptr<Gate>& gate) {
        return wait_until([&] { return gate->arrived(); });
    }
    std::size_t list_requests() const { return service.requests("GET", "/messages").size(); }
};

TEST_F(AnswerOrderTest, LateAnswerForAnEarlierSelectionIsNotShown) {
    mailbox_with_first_shown(3);
    auto late = service.hold("GET", "/messages/m2");
    click_row(*window, "m2");
    ASSERT_TRUE(arrived(late));
    click_row(*window, "m3");
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 3"));
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "Текст 3"; }));

    late->release();
    pump(100ms);
    EXPECT_EQ(selected_id(*window), "m3");
    EXPECT_EQ(text_of("detail_subject"), "Тема 3");
    EXPECT_EQ(shown_text(*window), "Текст 3");
    EXPECT_EQ(status(), "Письмо загружено: Тема 3");
    EXPECT_EQ(copied_text(), "Текст 3");

    // Mail clicked past is not read for nobody: going back to it asks for it
    // again, and shows it.
    click_row(*window, "m2");
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 2"));
    EXPECT_EQ(shown_text(*window), "Текст 2");
    EXPECT_EQ(service.requests("GET", "/messages/m2").size(), 2u);
}

// How the held load of the first message ends.
enum class LoadEnd { server_error, timeout };

struct Reselection {
    const char* name;
    LoadEnd end;
    bool back_on_first;  // the first message is selected again when its load ends
    QString failure;     // the status line its failure shows, or its start
};

void PrintTo(const Reselection& c, std::ostream* out) {
    *out << c.name;
}

class ReselectionTest : public AnswerOrderTest, public ::testing::WithParamInterface<Reselection> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (GetParam().end == LoadEnd::timeout) {
            MailWindow::Settings settings = window_settings();
            settings.core.client.total_timeout = 1s;
            open_window(settings);
        }
    }
};

// A chosen, B chosen, A chosen again while its first load is still out: the
// first load was taken off the wire when B was chosen, and nothing of it ever
// reaches the pane. Chosen again, A is asked for anew, and what that brings
// (here: a failure) is A's only answer; a failed A is loaded anew on the next
// click.
TEST_P(ReselectionTest, OneAnswerForTheMessageAskedTwice) {
    const Reselection& c = GetParam();
    mailbox_with_first_shown(3);
    auto held = service.hold("GET", "/messages/m2");
    click_row(*window, "m2");
    ASSERT_TRUE(arrived(held));
    click_row(*window, "m3");
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 3"));
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "Текст 3"; }));
    // How A's new load ends, when it is chosen again and stays chosen.
    std::shared_ptr<Gate> again;
    if (c.back_on_first) {
        if (c.end == LoadEnd::server_error)
            service.script_once("GET", "/messages/m2", {.status = 500, .body = "{}"});
        else
            again = service.hold("GET", "/messages/m2");
    }
    click_row(*window, "m2");
    ASSERT_EQ(status(), "Загрузка письма...");
    EXPECT_EQ(text_of("detail_subject"), "Тема 2");
    EXPECT_EQ(shown_text(*window), "");
    if (!c.back_on_first) {
        click_row(*window, "m3");
        ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 3"));
    }
    pump(150ms);
    // Asked for anew unless it was left again before its load went out.
    const std::size_t asked = service.requests("GET", "/messages/m2").size();
    if (c.back_on_first)
        EXPECT_EQ(asked, 2u);
    else
        EXPECT_LE(asked, 2u);

    // Every status line from here on, in order.
    QStringList said{status()};
    const auto note = [&] {
        if (status() != said.back()) said << status();
        return false;
    };
    if (c.end == LoadEnd::server_error) {
        if (!c.back_on_first) service.script_once("GET", "/messages/m2", {.status = 500, .body = "{}"});
        held->release();
    }
    if (c.back_on_first) {
        ASSERT_TRUE(wait_until([&] { return note() || status().startsWith(c.failure); }, 5s))
            << said.join(" | ").toStdString();
        wait_until(note, 200ms);
    } else {
        // Nothing on screen tells of the end of that load: it is waited out
        // (the client gives up after a second).
        wait_until(note, c.end == LoadEnd::timeout ? 2500ms : 300ms);
    }
    if (c.end == LoadEnd::timeout) held->release();
    if (again) again->release();

    if (c.back_on_first) {
        // The new load's failure may have come already while it was counted.
        if (said.size() == 1)
            EXPECT_EQ(said, QStringList{status()});
        else
            EXPECT_EQ(said, (QStringList{"Загрузка письма...", status()}));
        EXPECT_TRUE(status().startsWith(c.failure)) << status().toStdString();
        EXPECT_EQ(style::text_color(find<QLabel>("status_bar")), style::danger);
        EXPECT_EQ(selected_id(*window), "m2");
        EXPECT_EQ(text_of("detail_subject"), "Ошибка загрузки");
        EXPECT_EQ(shown_text(*window), "");
        EXPECT_FALSE(find<QPushButton>("copy_text_btn")->isEnabled());
    } else {
        EXPECT_EQ(said, QStringList{"Письмо загружено: Тема 3"});
        EXPECT_EQ(style::text_color(find<QLabel>("status_bar")), style::muted);
        EXPECT_EQ(selected_id(*window), "m3");
        EXPECT_EQ(text_of("detail_subject"), "Тема 3");
        EXPECT_EQ(text_of("detail_from"), "От: u3@example.org");
        EXPECT_EQ(shown_text(*window), "Текст 3");
        EXPECT_EQ(copied_text(), "Текст 3");
    }

    // The next click on it asks the service again, and it is shown.
    click_row(*window, "m2");
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 2")) << status().toStdString();
    EXPECT_EQ(shown_text(*window), "Текст 2");
    EXPECT_EQ(selected_id(*window), "m2");
    EXPECT_EQ(service.requests("GET", "/messages/m2").size(), asked + 1);
    EXPECT_EQ(copied_text(), "Текст 2");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ReselectionTest,
    ::testing::Values(Reselection{"ServerErrorWhileChosenAgain", LoadEnd::server_error, true,
                                  "Письмо не загружено: ошибка сервиса 500"},
                      Reselection{"TimeoutWhileChosenAgain", LoadEnd::timeout, true,
                                  "Письмо не загружено: сервис не отвечает"},
                      Reselection{"ServerErrorWhileTheOtherIsOn", LoadEnd::server_error, false, ""},
                      Reselection{"TimeoutWhileTheOtherIsOn", LoadEnd::timeout, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnswerOrderTest, AnHtmlMessageIsReadOnceForTheMailboxsLife) {
    std::string html = "<html><body>";
    for (int i = 0; i < 2000; ++i) html += "<p>Абзац <b>" + std::to_string(i) + "</b></p>";
    html += "</body></html>";
    service.add_message(full_message("html", "Разметка", "h@example.org", "", html));
    mailbox_with_first_shown(1);
    for (int round = 0; round < 3; ++round) {
        click_row(*window, "html");
        ASSERT_TRUE(wait_until([&] { return shown_text(*window).rfind("Абзац 0\n\nАбзац 1\n", 0) == 0; }));
        click_row(*window, "m1");
        ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "Текст 1"; }));
    }
    // One download, and so one extraction, for every selection of it.
    EXPECT_EQ(service.requests("GET", "/messages/html").size(), 1u);
    EXPECT_EQ(service.requests("GET", "/messages/m1").size(), 1u);
}

TEST_F(AnswerOrderTest, RefreshOfTheOldMailboxIsDroppedAfterACreation) {
    mailbox_with_first_shown(2);
    auto old_refresh = service.hold("GET", "/messages");
    click(find<QPushButton>("refresh_btn"));
    ASSERT_TRUE(arrived(old_refresh));

    // The new mailbox is empty; its own refresh comes back first.
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return list_of(*window)->empty_label() != nullptr; }));
    EXPECT_EQ(status(), "Входящие пусты");
    EXPECT_EQ(text_of("inbox_label"), "Входящие (0) • 0 новых");

    service.clear_requests();
    old_refresh->release();
    pump(200ms);
    EXPECT_TRUE(rows_of(*window).empty());
    EXPECT_EQ(text_of("inbox_label"), "Входящие (0) • 0 новых");
    EXPECT_EQ(status(), "Входящие пусты");
    EXPECT_EQ(text_of("detail_subject"), "Нет писем");
    EXPECT_EQ(shown_text(*window), "");
    // Nothing of the old mailbox is asked for on the new one's behalf.
    for (const auto& request : service.requests())
        EXPECT_EQ(request.path.rfind("/messages/", 0), std::string::npos)
            << request.method << " " << request.path;
}

TEST_F(AnswerOrderTest, CreationClearsWhatBelongedToThePreviousMailbox) {
    mailbox_with_first_shown(2);
    auto new_list = service.hold("GET", "/messages");
    click(find<QPushButton>("create_btn"));
    ASSERT_TRUE(arrived(new_list));
    ASSERT_TRUE(wait_until([&] { return !find<QPushButton>("refresh_btn")->isEnabled(); }));
    // The new address is shown with nothing of the old mailbox beside it.
    EXPECT_TRUE(rows_of(*window).empty());
    EXPECT_EQ(text_of("inbox_label"), "Входящие (0) • 0 новых");
    EXPECT_EQ(text_of("detail_subject"), "Выберите письмо");
    EXPECT_EQ(text_of("detail_from"), "");
    EXPECT_EQ(shown_text(*window), "");
    EXPECT_FALSE(find<QPushButton>("copy_text_btn")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("show_html_btn")->isEnabled());
    EXPECT_FALSE(find("verification_bar")->isVisible());
    new_list->release();
}

struct ListFailure {
    const char* name;
    ScriptedReply reply;
    bool persistent;  // every list request fails, not only the next one
    QString status;   // the whole status line
    bool detail;      // the transport's own words are in the line's tool tip
};

void PrintTo(const ListFailure& c, std::ostream* out) {
    *out << c.name;
}

class ListFailureTest : public AnswerOrderTest, public ::testing::WithParamInterface<ListFailure> {};

TEST_P(ListFailureTest, KeepsTheListAndSaysWhatWentWrong) {
    const ListFailure& c = GetParam();
    mailbox_with_first_shown(2);
    const QString heading = text_of("inbox_label");
    if (c.persistent)
        service.script("GET", "/messages", c.reply);
    else
        service.script_once("GET", "/messages", c.reply);

    click(find<QPushButton>("refresh_btn"));
    ASSERT_TRUE(wait_until([&] { return status().startsWith("Ошибка"); })) << status().toStdString();
    // The failure named once; what the transport said is only in the tool tip.
    EXPECT_EQ(status(), c.status);
    pump(20ms);
    const QString tip = find<QLabel>("status_bar")->toolTip();
    EXPECT_EQ(!tip.isEmpty(), c.detail) << tip.toStdString();
    EXPECT_EQ(style::text_color(find<QLabel>("status_bar")), style::danger);
    EXPECT_EQ(rows_of(*window).size(), 2u);
    EXPECT_EQ(text_of("inbox_label"), heading);
    EXPECT_EQ(list_of(*window)->empty_label(), nullptr);
    EXPECT_EQ(shown_text(*window), "Текст 1");
    EXPECT_TRUE(find<QPushButton>("refresh_btn")->isEnabled());
    service.unscript("GET", "/messages");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ListFailureTest,
    ::testing::Values(
        ListFailure{"ServerError", {.status = 500, .body = "{}"}, false, "Ошибка сервиса 500", false},
        ListFailure{"NotJson",
                    {.status = 200, .body = "<html>"},
                    false,
                    "Ошибка: сервис прислал непонятный ответ",
                    true},
        ListFailure{"Cut",
                    {.status = 200, .body = "{", .drop = true},
                    false,
                    "Ошибка: связь с сервисом прервалась",
                    true},
        ListFailure{"RateLimited",
                    {.status = 429, .body = "{}", .headers = {{"Retry-After", "3"}}},
                    false,
                    "Ошибка: слишком много запросов, следующая попытка через 3 с",
                    false},
        ListFailure{"UnauthorizedAfterLogin",
                    {.status = 401, .body = "{}"},
                    true,
                    "Ошибка: сессия истекла, создайте почту заново",
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnswerOrderTest, ExpiredSessionIsRenewedOnceAndTheListShown) {
    mailbox_with_first_shown(2);
    service.add_message(full_message("m0", "Тема 0", "u0@example.org", "Текст 0"));
    service.script_once("GET", "/messages", {.status = 401, .body = R"({"code":401})"});
    service.clear_requests();

    click(find<QPushButton>("refresh_btn"));
    ASSERT_TRUE(wait_for_status("Загружено писем: 3"));
    EXPECT_EQ(service.requests("POST", "/token").size(), 1u);
    EXPECT_EQ(service.requests("GET", "/messages").size(), 2u);
    EXPECT_EQ(rows_of(*window).size(), 3u);
}

TEST_F(AnswerOrderTest, RateLimitedRefreshTriesAgainAfterTheWait) {
    mailbox_with_first_shown(1);
    service.script_once("GET", "/messages", {.status = 429, .body = "{}", .headers = {{"Retry-After", "1"}}});
    const std::size_t before = list_requests();
    click(find<QPushButton>("refresh_btn"));
    ASSERT_TRUE(wait_for_status("Ошибка: слишком много запросов, следующая попытка через 1 с"));
    ASSERT_TRUE(wait_for_status("Загружено писем: 1"));
    EXPECT_EQ(list_requests(), before + 2);
}

struct LoadFailure {
    const char* name;
    ScriptedReply reply;
    QString status;
};

void PrintTo(const LoadFailure& c, std::ostream* out) {
    *out << c.name;
}

class LoadFailureTest : public AnswerOrderTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(LoadFailureTest, ClearsThePaneAndSaysWhatWentWrong) {
    const LoadFailure& c = GetParam();
    mailbox_with_first_shown(2);
    service.script("GET", "/messages/m2", c.reply);
    click_row(*window, "m2");
    ASSERT_TRUE(wait_until([&] { return status().startsWith("Письмо не загружено: "); }));
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(style::text_color(find<QLabel>("status_bar")), style::danger);
    EXPECT_EQ(text_of("detail_subject"), "Ошибка загрузки");
    EXPECT_EQ(shown_text(*window), "");
    // Neither button has anything to act on.
    EXPECT_FALSE(find<QPushButton>("copy_text_btn")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("show_html_btn")->isEnabled());
    EXPECT_EQ(copied_text(), "before");
    click(find<QPushButton>("show_html_btn"));
    pump(20ms);
    EXPECT_TRUE(window->findChildren<HtmlWindow*>().isEmpty());
    service.unscript("GET", "/messages/m2");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, LoadFailureTest,
    ::testing::Values(
        LoadFailure{"Unauthorized",
                    {.status = 401, .body = "{}"},
                    "Письмо не загружено: сессия истекла, создайте почту заново"},
        LoadFailure{"RateLimited",
                    {.status = 429, .body = "{}", .headers = {{"Retry-After", "2"}}},
                    "Письмо не загружено: слишком много запросов, следующая попытка через 2 с"},
        LoadFailure{"ServerError", {.status = 500, .body = "{}"}, "Письмо не загружено: ошибка сервиса 500"},
        LoadFailure{
            "EmptyObject", {.status = 200, .body = "{}"}, "Письмо не загружено: сервис прислал непонятный ответ"},
        LoadFailure{"Cut",
                    {.status = 200, .body = R"({"id":"m2")", .drop = true},
                    "Письмо не загружено: связь с сервисом прервалась"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnswerOrderTest, ReaderKeepsTheirPlaceAcrossRefreshes) {
    std::string long_text;
    for (int i = 0; i < 300; ++i) long_text += "Строка " + std::to_string(i) + "\n";
    service.add_message(full_message("long", "Длинное", "l@example.org", long_text));
    add_messages(1);
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));

    click_row(*window, "long");
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == long_text; }));
    QScrollBar* bar = find<QPlainTextEdit>("detail_text")->verticalScrollBar();
    ASSERT_TRUE(wait_until([&] { return bar->maximum() > 50; }));
    bar->setValue(50);

    // New mail arrives, and a refresh brings it.
    service.add_message(full_message("new", "Новое", "n@example.org", "Новый текст"));
    service.clear_requests();
    click(find<QPushButton>("refresh_btn"));
    ASSERT_TRUE(wait_for_status("Загружено писем: 3"));
    pump(50ms);

    EXPECT_EQ(selected_id(*window), "long");
    EXPECT_EQ(text_of("detail_subject"), "Длинное");
    EXPECT_EQ(shown_text(*window), long_text);
    EXPECT_EQ(bar->value(), 50);
    EXPECT_EQ(text_of("inbox_label"), "Входящие (3) • 1 новое");
    ASSERT_EQ(rows_of(*window).size(), 3u);
    EXPECT_EQ(rows_of(*window).front().id, "new");
    EXPECT_FALSE(model_of(*window)->index(0).data(InboxModel::ReadRole).toBool());
    EXPECT_TRUE(service.requests("GET", "/messages/long").empty()) << "downloaded again";
    EXPECT_TRUE(service.requests("GET", "/messages/new").empty()) << "the newest was opened unasked";

    // Once the chosen message is gone, the first one is opened.
    ASSERT_EQ(service.message_ids().size(), 3u);
    service.script_once(
        "GET", "/messages",
        {.status = 200,
         .body = R"({"hydra:member":[{"id":"new","subject":"Новое"},{"id":"m1","subject":"Тема 1"}]})"});
    click(find<QPushButton>("refresh_btn"));
    ASSERT_TRUE(wait_for_status("Письмо загружено: Новое"));
    EXPECT_EQ(selected_id(*window), "new");
}

TEST_F(AnswerOrderTest, RefreshesAskedForMeanwhileFoldIntoOne) {
    mailbox_with_first_shown(1);
    ASSERT_TRUE(hub.wait_for_connected(1, 5s));
    auto held = service.hold("GET", "/messages");
    const std::size_t before = list_requests();
    click(find<QPushButton>("refresh_btn"));
    ASSERT_TRUE(arrived(held));
    // News of new mail while the list is out, each far enough from the last
    // to ask for a refresh of its own.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(hub.send_event("{}"), 1u);
        pump(150ms);
    }
    EXPECT_EQ(list_requests(), before + 1) << "a second list request while one is out";

    held->release();
    ASSERT_TRUE(wait_until([&] { return list_requests() == before + 2; }));
    ASSERT_TRUE(wait_for_status("Загружено писем: 1"));
    ASSERT_TRUE(wait_until([&] { return find<QPushButton>("refresh_btn")->isEnabled(); }));
    pump(300ms);
    EXPECT_EQ(list_requests(), before + 2);
}

TEST_F(AnswerOrderTest, UserRefreshAskedDuringABackgroundOneShowsItsResult) {
    mailbox_with_first_shown(1);
    ASSERT_TRUE(hub.wait_for_connected(1, 5s));
    click(find<QPushButton>("copy_btn"));
    ASSERT_EQ(status(), "✅ Адрес скопирован");
    auto held = service.hold("GET", "/messages");
    const std::size_t before = list_requests();
    ASSERT_EQ(hub.send_event("{}"), 1u);
    ASSERT_TRUE(arrived(held));
    // The refresh of its own accord says nothing and leaves the button be.
    EXPECT_EQ(status(), "✅ Адрес скопирован");
    ASSERT_TRUE(find<QPushButton>("refresh_btn")->isEnabled());

    service.add_message(full_message("m0", "Тема 0", "u0@example.org", "Текст 0"));
    click(find<QPushButton>("refresh_btn"));
    pump(50ms);
    EXPECT_EQ(list_requests(), before + 1) << "a second list request while one is out";
    held->release();
    ASSERT_TRUE(wait_for_status("Загружено писем: 2")) << status().toStdString();
    EXPECT_EQ(list_requests(), before + 2);
    EXPECT_EQ(rows_of(*window).size(), 2u);
    EXPECT_EQ(selected_id(*window), "m1");
    EXPECT_TRUE(find<QPushButton>("refresh_btn")->isEnabled());
}

TEST_F(AnswerOrderTest, ClosingWithRequestsHeldOpenEndsAtOnce) {
    mailbox_with_first_shown(2);
    auto list = service.hold("GET", "/messages");
    auto load = service.hold("GET", "/messages/m2");
    click_row(*window, "m2");
    click(find<QPushButton>("refresh_btn"));
    ASSERT_TRUE(arrived(list));
    ASSERT_TRUE(arrived(load));

    window->close();
    // Closing does not wait for the service: the held replies never come.
    ASSERT_TRUE(wait_until([&] { return window.isNull(); }, 5s));
    list->release();
    load->release();
    pump(50ms);
}

}  // namespace
}  // namespace skorvane::testing
