// "Прочитано" and "Очистить" driven through the window.
#include <algorithm>
#include <cstdio>

#include <QLabel>
#include <QPushButton>

#include "mail_flow_support.h"
#include "ui/style.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

class BulkActionsTest : public WindowTest {
protected:
    // A mailbox holding m1..m<count>, m1 first in the list (the newest, the
    // others a minute older each), with m1 loaded.
    void mailbox_with(int count) {
        for (int i = count; i >= 1; --i) {
            const std::string n = std::to_string(i);
            nlohmann::json message = full_message("m" + n, "Тема " + n, "u@example.org", "Текст " + n);
            const int minutes = 10 * 60 - i;
            const auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
            message["createdAt"] = "2024-01-01T" + two(minutes / 60) + ":" + two(minutes % 60) + ":00+00:00";
            service.add_message(message);
        }
        create_mailbox();
        ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));
    }

    std::vector<std::string> deleted_ids() const { return ids_of("DELETE"); }

    // The message ids of the requests of `method` on /messages/{id}, in order.
    std::vector<std::string> ids_of(const std::string& method) const {
        std::vector<std::string> ids;
        for (const auto& request : service.requests()) {
            if (request.method == method && request.path.rfind("/messages/", 0) == 0)
                ids.push_back(request.path.substr(std::string("/messages/").size()));
        }
        return ids;
    }

    QString text_of(const char* name) const {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
};

TEST_F(BulkActionsTest, NothingToActOnWithoutMessages) {
    struct Case {
        const char* button;
        QString status;
    };
    for (const Case& c :
         {Case{"mark_read_btn", "Нет писем"}, Case{"clear_all_btn", "Нет писем для удаления"}}) {
        SCOPED_TRACE(c.status.toStdString());
        click(button(c.button));
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(style::text_color(find<QLabel>("status_bar")), style::danger);
        EXPECT_EQ(text_of("inbox_label"), "Входящие (0)");
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(BulkActionsTest, MarkAllReadRestylesEveryCardAndMarksTheUnreadOnTheService) {
    mailbox_with(3);
    ASSERT_EQ(text_of("inbox_label"), "Входящие (3) • 2 новых");
    // m1 was marked when it opened by itself.
    ASSERT_TRUE(wait_until([&] { return ids_of("PATCH") == std::vector<std::string>{"m1"}; }));
    const std::size_t requests_before = service.requests().size();

    click(button("mark_read_btn"));
    EXPECT_EQ(text_of("inbox_label"), "Входящие (3) • 0 новых");
    EXPECT_EQ(status(), "Все письма отмечены как прочитанные");
    const auto rows = rows_of(*window);
    ASSERT_EQ(rows.size(), 3u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.card_colour, QColor("#2C2C2E"));
        for (const QFont& font : {row.subject_font, row.age_font, row.sender_font}) {
            EXPECT_EQ(font.pixelSize(), 15);
            EXPECT_FALSE(font.bold());
        }
        // The colour of a subject changes only when the list is rebuilt.
        EXPECT_EQ(row.subject_colour, style::text);
        EXPECT_TRUE(row.spoken.endsWith(", прочитано")) << row.spoken.toStdString();
    }
    // The unread ones are marked on the service, one after the other, and
    // nothing else is asked for.
    ASSERT_TRUE(wait_until([&] { return ids_of("PATCH").size() == 3u; }));
    EXPECT_EQ(ids_of("PATCH"), (std::vector<std::string>{"m1", "m2", "m3"}));
    ASSERT_TRUE(wait_until([&] { return button("mark_read_btn")->isEnabled(); }));
    pump(30ms);
    EXPECT_EQ(service.requests().size(), requests_before + 2);
    for (const auto& request : service.requests("PATCH", "/messages/m3"))
        EXPECT_EQ(nlohmann::json::parse(request.body), nlohmann::json({{"seen", true}}));
    EXPECT_EQ(status(), "Все письма отмечены как прочитанные");

    click(button("refresh_btn"));
    ASSERT_TRUE(wait_for_status("Загружено писем: 3"));
    EXPECT_EQ(text_of("inbox_label"), "Входящие (3) • 0 новых");
    for (const Row& row : rows_of(*window)) EXPECT_EQ(row.subject_colour, style::muted) << row.id;
}

TEST_F(BulkActionsTest, DeclinedClearSendsNothing) {
    mailbox_with(2);
    answer_next_box("Нет");
    click(button("clear_all_btn"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Удаление всех");
    EXPECT_EQ(boxes[0].text, "Удалить все письма безвозвратно?");
    EXPECT_EQ(boxes[0].buttons, (QStringList{"Да", "Нет"}));
    EXPECT_EQ(status(), "Письмо загружено: Тема 1");
    EXPECT_TRUE(button("clear_all_btn")->isEnabled());
    pump(50ms);
    EXPECT_TRUE(deleted_ids().empty());
    EXPECT_EQ(service.message_ids().size(), 2u);
}

TEST_F(BulkActionsTest, ConfirmedClearDeletesInListOrderAndRefreshes) {
    mailbox_with(3);
    // The run's own look at what is left, then the refresh after the run, are
    // held back to see the states between.
    auto job_listing = service.hold("GET", "/messages");
    auto refresh_after = service.hold("GET", "/messages");
    const std::size_t lists_before = service.requests("GET", "/messages").size();
    ASSERT_TRUE(wait_until([&] { return hub.connected() == 1u; })) << "the mailbox's news never opened";

    answer_next_box("Да");
    click(button("clear_all_btn"));
    EXPECT_EQ(status(), "Удаление всех писем...");
    EXPECT_FALSE(button("clear_all_btn")->isEnabled());
    EXPECT_FALSE(button("mark_read_btn")->isEnabled());
    EXPECT_FALSE(button("refresh_btn")->isEnabled());
    EXPECT_EQ(button("refresh_btn")->text(), "Обновить");
    // News of mail while it runs: the refresh it leads to waits for the end.
    EXPECT_EQ(hub.send_event("{}"), 1u);
    pump(200ms);

    ASSERT_TRUE(wait_until([&] { return job_listing->arrived(); }));
    EXPECT_EQ(deleted_ids(), (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_TRUE(service.message_ids().empty());
    EXPECT_EQ(status(), "Удаление всех писем...");
    job_listing->release();

    ASSERT_TRUE(wait_for_status("Удалено писем: 3"));
    EXPECT_EQ(style::text_color(find<QLabel>("status_bar")), style::muted);
    EXPECT_EQ(text_of("detail_subject"), "Все письма удалены");
    EXPECT_EQ(shown_text(*window), "");
    EXPECT_FALSE(button("copy_text_btn")->isEnabled());
    EXPECT_FALSE(button("show_html_btn")->isEnabled());
    EXPECT_TRUE(button("clear_all_btn")->isEnabled());
    EXPECT_TRUE(button("refresh_btn")->isEnabled());
    EXPECT_TRUE(rows_of(*window).empty());
    EXPECT_EQ(text_of("inbox_label"), "Входящие (0) • 0 новых");

    // One refresh follows the run, for the held-back ones too.
    ASSERT_TRUE(wait_until([&] { return refresh_after->arrived(); }));
    EXPECT_EQ(service.requests("GET", "/messages").size(), lists_before + 2);
    refresh_after->release();
    ASSERT_TRUE(wait_until([&] { return text_of("detail_subject") == "Нет писем"; }));
    EXPECT_TRUE(rows_of(*window).empty());
    pump(50ms);
    EXPECT_EQ(service.requests("GET", "/messages").size(), lists_before + 2);
    EXPECT_EQ(status(), "Удалено писем: 3");
}

TEST_F(BulkActionsTest, FailedDeletionIsCountedAndTheRunGoesOn) {
    mailbox_with(3);
    service.script_once("DELETE", "/messages/m2", ScriptedReply{.status = 500, .body = "{}"});
    // What follows the run (the message left opening by itself, the refresh)
    // is held back to read the outcome.
    auto left_load = service.hold("GET", "/messages/m2");
    auto job_listing = service.hold("GET", "/messages");
    auto refresh_after = service.hold("GET", "/messages");
    answer_next_box("Да");
    click(button("clear_all_btn"));
    // The run looks at what is left once through.
    ASSERT_TRUE(wait_until([&] { return job_listing->arrived(); }));
    job_listing->release();

    const QString outcome = "Удалено писем: 2, не удалось удалить: 1 (ошибка сервиса 500)";
    ASSERT_TRUE(wait_for_status(outcome)) << status().toStdString();
    EXPECT_EQ(style::text_color(find<QLabel>("status_bar")), style::danger);
    // Each one was tried once; the one refused stays, here and on the service.
    EXPECT_EQ(deleted_ids(), (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_EQ(service.message_ids(), (std::vector<std::string>{"m2"}));
    ASSERT_EQ(rows_of(*window).size(), 1u);
    EXPECT_EQ(rows_of(*window)[0].id, "m2");
    // The message left opens by itself, in place of the one deleted.
    EXPECT_EQ(selected_id(*window), "m2");
    // It counts as read once the window is in front again after the question
    // (as a desktop gives it back its focus once the box is gone).
    window->activateWindow();
    EXPECT_TRUE(wait_until([&] { return text_of("inbox_label") == "Входящие (1) • 0 новых"; }))
        << text_of("inbox_label").toStdString();
    EXPECT_TRUE(button("clear_all_btn")->isEnabled());
    EXPECT_TRUE(button("refresh_btn")->isEnabled());
    pump(100ms);
    EXPECT_EQ(status(), outcome);

    left_load->release();
    refresh_after->release();
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "Текст 2"; }));
    EXPECT_EQ(rows_of(*window).size(), 1u);
    EXPECT_EQ(deleted_ids().size(), 3u);
}

TEST_F(BulkActionsTest, ClearingThreePagesStaysUnderTheRateLimit) {
    // 70 messages: 30 listed, two more pages on the service.
    mailbox_with(70);
    ASSERT_EQ(rows_of(*window).size(), 30u);
    ASSERT_EQ(text_of("inbox_label"), "Входящие (70) • 29 новых");
    service.limit_rate(8);

    answer_next_box("Да");
    click(button("clear_all_btn"));
    ASSERT_TRUE(wait_for_status("Удалено писем: 70", 40s)) << status().toStdString();
    EXPECT_EQ(service.rate_limited(), 0);
    EXPECT_TRUE(service.message_ids().empty());
    // Every one once.
    std::vector<std::string> deleted = deleted_ids(), all;
    for (int i = 1; i <= 70; ++i) all.push_back("m" + std::to_string(i));
    std::sort(deleted.begin(), deleted.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(deleted, all);

    ASSERT_TRUE(wait_until([&] { return text_of("detail_subject") == "Нет писем"; }));
    EXPECT_TRUE(rows_of(*window).empty());
    EXPECT_EQ(text_of("inbox_label"), "Входящие (0) • 0 новых");
    EXPECT_EQ(status(), "Удалено писем: 70");
    EXPECT_EQ(service.rate_limited(), 0);
}

}  // namespace
}  // namespace skorvane::testing
