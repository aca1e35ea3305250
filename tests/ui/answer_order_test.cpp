// Answers that come late, out of order or not at all, driven through the window:
// the fake holds replies at gates and the test releases them in the order it
// chooses. Every answer must belong to the mailbox and the selection it was
// asked for, and a failure is never shown as an empty inbox.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "mail_flow_support.h"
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
    bool wait_for_status(const QString& text) {
        return wait_until([&] { return window->status_bar->text() == text; });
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
    EXPECT_EQ(window->selected_id, "m3");
    EXPECT_EQ(window->detail_subject->text(), "Тема 3");
    EXPECT_EQ(shown_text(*window), "Текст 3");
    EXPECT_EQ(window->current_message_text, "Текст 3");
    EXPECT_EQ(window->status_bar->text(), "Письмо загружено: Тема 3");

    // The late answer was kept: going back to it shows it without a request.
    click_row(*window, "m2");
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "Текст 2"; }));
    EXPECT_EQ(service.requests("GET", "/messages/m2").size(), 1u);
}

TEST_F(AnswerOrderTest, AnHtmlMessageIsReadOnceForTheMailboxsLife) {
    std::string html = "<html><body>";
    for (int i = 0; i < 2000; ++i) html += "<p>Абзац <b>" + std::to_string(i) + "</b></p>";
    html += "</body></html>";
    service.add_message(full_message("html", "Разметка", "h@example.org", "", html));
    mailbox_with_first_shown(1);
    for (int round = 0; round < 3; ++round) {
        click_row(*window, "html");
        ASSERT_TRUE(wait_until([&] { return shown_text(*window).rfind("Абзац\n0\n", 0) == 0; }));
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
    click(window->refresh_btn);
    ASSERT_TRUE(arrived(old_refresh));

    // The new mailbox is empty; its own refresh comes back first.
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return window->messages_list->empty_label() != nullptr; }));
    EXPECT_EQ(window->status_bar->text(), "Входящие пусты");
    EXPECT_EQ(window->inbox_label->text(), "Входящие (0) • 0 новых");

    service.clear_requests();
    old_refresh->release();
    pump(200ms);
    EXPECT_TRUE(rows_of(*window).empty());
    EXPECT_TRUE(window->messages.empty());
    EXPECT_EQ(window->inbox_label->text(), "Входящие (0) • 0 новых");
    EXPECT_EQ(window->status_bar->text(), "Входящие пусты");
    EXPECT_EQ(window->detail_subject->text(), "Нет писем");
    // No message of the old mailbox is asked for with the new token.
    for (const auto& request : service.requests())
        EXPECT_EQ(request.path.rfind("/messages/", 0), std::string::npos) << request.path;
}

TEST_F(AnswerOrderTest, CreationClearsWhatBelongedToThePreviousMailbox) {
    mailbox_with_first_shown(2);
    auto new_list = service.hold("GET", "/messages");
    click(window->create_btn);
    ASSERT_TRUE(arrived(new_list));
    // The new address is shown with nothing of the old mailbox beside it.
    EXPECT_TRUE(rows_of(*window).empty());
    EXPECT_EQ(window->inbox_label->text(), "Входящие (0)");
    EXPECT_EQ(window->detail_subject->text(), "Выберите письмо");
    EXPECT_EQ(shown_text(*window), "");
    EXPECT_FALSE(window->copy_text_btn->isEnabled());
    EXPECT_FALSE(window->show_html_btn->isEnabled());
    new_list->release();
}

struct ListFailure {
    const char* name;
    ScriptedReply reply;
    bool persistent;  // every list request fails, not only the next one
    QString status;   // the whole status line, or its start when `prefix`
    bool prefix;
};

void PrintTo(const ListFailure& c, std::ostream* out) {
    *out << c.name;
}

class ListFailureTest : public AnswerOrderTest, public ::testing::WithParamInterface<ListFailure> {};

TEST_P(ListFailureTest, KeepsTheListAndSaysWhatWentWrong) {
    const ListFailure& c = GetParam();
    mailbox_with_first_shown(2);
    const QString heading = window->inbox_label->text();
    if (c.persistent)
        service.script("GET", "/messages", c.reply);
    else
        service.script_once("GET", "/messages", c.reply);

    click(window->refresh_btn);
    ASSERT_TRUE(wait_until([&] { return window->status_bar->text().startsWith("Ошибка: "); }))
        << window->status_bar->text().toStdString();
    if (c.prefix)
        EXPECT_TRUE(window->status_bar->text().startsWith(c.status))
            << window->status_bar->text().toStdString();
    else
        EXPECT_EQ(window->status_bar->text(), c.status);
    EXPECT_EQ(style::text_color(window->status_bar), style::danger);
    EXPECT_EQ(rows_of(*window).size(), 2u);
    EXPECT_EQ(window->inbox_label->text(), heading);
    EXPECT_EQ(window->messages_list->empty_label(), nullptr);
    EXPECT_EQ(shown_text(*window), "Текст 1");
    EXPECT_TRUE(window->refresh_btn->isEnabled());
    service.unscript("GET", "/messages");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ListFailureTest,
    ::testing::Values(
        ListFailure{"ServerError", {.status = 500, .body = "{}"}, false, "Ошибка: ошибка сервиса 500", false},
        ListFailure{"NotJson",
                    {.status = 200, .body = "<html>"},
                    false,
                    "Ошибка: сервис прислал непонятный ответ",
                    true},
        ListFailure{"Cut",
                    {.status = 200, .body = "{", .drop = true},
                    false,
                    "Ошибка: связь с сервисом прервалась (",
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

    click(window->refresh_btn);
    ASSERT_TRUE(wait_for_status("Загружено писем: 3"));
    EXPECT_EQ(service.requests("POST", "/token").size(), 1u);
    EXPECT_EQ(service.requests("GET", "/messages").size(), 2u);
    EXPECT_EQ(rows_of(*window).size(), 3u);
}

TEST_F(AnswerOrderTest, RateLimitedRefreshTriesAgainAfterTheWait) {
    mailbox_with_first_shown(1);
    service.script_once("GET", "/messages", {.status = 429, .body = "{}", .headers = {{"Retry-After", "1"}}});
    const std::size_t before = list_requests();
    click(window->refresh_btn);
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
    ASSERT_TRUE(wait_until([&] { return window->status_bar->text().startsWith("Ошибка загрузки: "); }));
    EXPECT_TRUE(window->status_bar->text().startsWith(c.status)) << window->status_bar->text().toStdString();
    EXPECT_EQ(style::text_color(window->status_bar), style::danger);
    EXPECT_EQ(window->detail_subject->text(), "Ошибка загрузки");
    EXPECT_EQ(shown_text(*window), "");
    EXPECT_TRUE(window->current_message_text.isEmpty());
    EXPECT_FALSE(window->raw_html.has_value());
    EXPECT_FALSE(window->copy_text_btn->isEnabled());
    EXPECT_FALSE(window->show_html_btn->isEnabled());
    service.unscript("GET", "/messages/m2");
}

INSTANTIATE_TEST_SUITE_P(
    Replies, LoadFailureTest,
    ::testing::Values(
        LoadFailure{"Unauthorized",
                    {.status = 401, .body = "{}"},
                    "Ошибка загрузки: сессия истекла, создайте почту заново"},
        LoadFailure{"RateLimited",
                    {.status = 429, .body = "{}", .headers = {{"Retry-After", "2"}}},
                    "Ошибка загрузки: слишком много запросов, следующая попытка через 2 с"},
        LoadFailure{"ServerError", {.status = 500, .body = "{}"}, "Ошибка загрузки: ошибка сервиса 500"},
        LoadFailure{
            "EmptyObject", {.status = 200, .body = "{}"}, "Ошибка загрузки: сервис прислал непонятный ответ"},
        LoadFailure{"Cut",
                    {.status = 200, .body = R"({"id":"m2")", .drop = true},
                    "Ошибка загрузки: связь с сервисом прервалась ("}),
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
    QScrollBar* bar = window->detail_text->verticalScrollBar();
    ASSERT_TRUE(wait_until([&] { return bar->maximum() > 50; }));
    bar->setValue(50);

    // New mail arrives, and a refresh brings it.
    service.add_message(full_message("new", "Новое", "n@example.org", "Новый текст"));
    service.clear_requests();
    click(window->refresh_btn);
    ASSERT_TRUE(wait_for_status("Загружено писем: 3"));
    pump(50ms);

    EXPECT_EQ(window->selected_id, "long");
    EXPECT_EQ(window->detail_subject->text(), "Длинное");
    EXPECT_EQ(shown_text(*window), long_text);
    EXPECT_EQ(bar->value(), 50);
    EXPECT_EQ(window->inbox_label->text(), "Входящие (3) • 1 новых");
    EXPECT_FALSE(window->read_status.contains("new"));
    ASSERT_EQ(rows_of(*window).size(), 3u);
    EXPECT_EQ(rows_of(*window).front().id, "new");
    EXPECT_TRUE(service.requests("GET", "/messages/long").empty()) << "downloaded again";
    EXPECT_TRUE(service.requests("GET", "/messages/new").empty()) << "the newest was opened unasked";

    // Once the chosen message is gone, the first one is opened.
    ASSERT_EQ(service.message_ids().size(), 3u);
    service.script_once(
        "GET", "/messages",
        {.status = 200,
         .body = R"({"hydra:member":[{"id":"new","subject":"Новое"},{"id":"m1","subject":"Тема 1"}]})"});
    click(window->refresh_btn);
    ASSERT_TRUE(wait_for_status("Письмо загружено: Новое"));
    EXPECT_EQ(window->selected_id, "new");
}

TEST_F(AnswerOrderTest, RefreshesAskedForMeanwhileFoldIntoOne) {
    mailbox_with_first_shown(1);
    auto held = service.hold("GET", "/messages");
    const std::size_t before = list_requests();
    click(window->refresh_btn);
    ASSERT_TRUE(arrived(held));
    for (int i = 0; i < 3; ++i) window->refresh_inbox();
    pump(50ms);
    EXPECT_EQ(list_requests(), before + 1) << "a second list request while one is out";

    held->release();
    ASSERT_TRUE(wait_until([&] { return list_requests() == before + 2; }));
    ASSERT_TRUE(wait_until([&] { return window->refresh_btn->isEnabled(); }));
    pump(100ms);
    EXPECT_EQ(list_requests(), before + 2);
}

TEST_F(AnswerOrderTest, ClosingWithRequestsHeldOpenEndsAtOnce) {
    mailbox_with_first_shown(2);
    auto list = service.hold("GET", "/messages");
    auto load = service.hold("GET", "/messages/m2");
    click_row(*window, "m2");
    click(window->refresh_btn);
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
