// "Прочитано" and "Очистить" driven through the window.
#include <QPushButton>

#include "mail_flow_support.h"
#include "ui/style.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

class BulkActionsTest : public WindowTest {
protected:
    // A mailbox holding m1..m<count>, m1 first in the list, with m1 loaded.
    void mailbox_with(int count) {
        for (int i = count; i >= 1; --i) {
            const std::string n = std::to_string(i);
            service.add_message(full_message("m" + n, "Тема " + n, "u@example.org", "Текст " + n));
        }
        create_mailbox();
        ASSERT_TRUE(wait_until([&] { return window->status_bar->text() == "Письмо загружено: Тема 1"; }));
    }

    std::vector<std::string> deleted_ids() const {
        std::vector<std::string> ids;
        for (const auto& request : service.requests()) {
            if (request.method == "DELETE")
                ids.push_back(request.path.substr(std::string("/messages/").size()));
        }
        return ids;
    }

    bool wait_for_status(const QString& text, std::chrono::milliseconds timeout = 10s) {
        return wait_until([&] { return window->status_bar->text() == text; }, timeout);
    }
};

TEST_F(BulkActionsTest, NothingToActOnWithoutMessages) {
    struct Case {
        QPushButton* MailWindow::*button;
        QString status;
    };
    for (const Case& c : {Case{&MailWindow::mark_read_btn, "Нет писем"},
                          Case{&MailWindow::clear_all_btn, "Нет писем для удаления"}}) {
        SCOPED_TRACE(c.status.toStdString());
        click(window.data()->*c.button);
        EXPECT_EQ(window->status_bar->text(), c.status);
        EXPECT_EQ(style::text_color(window->status_bar), style::danger);
        EXPECT_EQ(window->inbox_label->text(), "Входящие (0)");
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(BulkActionsTest, MarkAllReadRestylesEveryCardLocally) {
    mailbox_with(3);
    ASSERT_EQ(window->inbox_label->text(), "Входящие (3) • 2 новых");
    const std::size_t requests_before = service.requests().size();

    click(window->mark_read_btn);
    EXPECT_EQ(window->inbox_label->text(), "Входящие (3) • 0 новых");
    EXPECT_EQ(window->status_bar->text(), "Все письма отмечены как прочитанные");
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
    pump(30ms);
    EXPECT_EQ(service.requests().size(), requests_before);

    click(window->refresh_btn);
    ASSERT_TRUE(wait_for_status("Загружено писем: 3"));
    EXPECT_EQ(window->inbox_label->text(), "Входящие (3) • 0 новых");
    for (const Row& row : rows_of(*window)) EXPECT_EQ(row.subject_colour, style::muted) << row.id;
}

TEST_F(BulkActionsTest, DeclinedClearSendsNothing) {
    mailbox_with(2);
    answer_next_box("Нет");
    click(window->clear_all_btn);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Удаление всех");
    EXPECT_EQ(boxes[0].text, "Удалить все письма безвозвратно?");
    EXPECT_EQ(boxes[0].buttons, (QStringList{"Да", "Нет"}));
    EXPECT_EQ(window->status_bar->text(), "Письмо загружено: Тема 1");
    EXPECT_TRUE(window->clear_all_btn->isEnabled());
    pump(50ms);
    EXPECT_TRUE(deleted_ids().empty());
    EXPECT_EQ(service.message_ids().size(), 2u);
}

TEST_F(BulkActionsTest, ConfirmedClearDeletesInListOrderAndRefreshes) {
    mailbox_with(3);
    // The refresh after the deletions is held back to see the state before it.
    ScriptedReply slow_list{200, R"({"hydra:member": []})"};
    slow_list.delay = 300ms;
    service.script_once("GET", "/messages", slow_list);

    answer_next_box("Да");
    click(window->clear_all_btn);
    EXPECT_EQ(window->status_bar->text(), "Удаление всех писем...");
    EXPECT_FALSE(window->clear_all_btn->isEnabled());
    EXPECT_FALSE(window->refresh_btn->isEnabled());
    EXPECT_EQ(window->refresh_btn->text(), "Обновить");

    ASSERT_TRUE(wait_for_status("Обновление..."));
    EXPECT_EQ(deleted_ids(), (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_TRUE(service.message_ids().empty());
    EXPECT_EQ(window->detail_subject->text(), "Все письма удалены");
    EXPECT_EQ(window->detail_text->toPlainText(), "");
    EXPECT_FALSE(window->copy_text_btn->isEnabled());
    EXPECT_FALSE(window->show_html_btn->isEnabled());
    EXPECT_TRUE(window->clear_all_btn->isEnabled());
    EXPECT_EQ(window->refresh_btn->text(), "⏳");
    EXPECT_TRUE(window->read_status.empty());

    ASSERT_TRUE(wait_for_status("Входящие пусты"));
    EXPECT_EQ(window->detail_subject->text(), "Нет писем");
    EXPECT_TRUE(rows_of(*window).empty());
}

TEST_F(BulkActionsTest, FailedSecondDeletionStopsTheRunAndKeepsTheList) {
    mailbox_with(3);
    service.script_once("DELETE", "/messages/m2", ScriptedReply{.status = 500, .body = "{}"});

    answer_next_box("Да");
    click(window->clear_all_btn);
    ASSERT_TRUE(wait_for_status("Ошибка при удалении"));
    EXPECT_EQ(style::text_color(window->status_bar), style::danger);
    EXPECT_EQ(deleted_ids(), (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(service.message_ids(), (std::vector<std::string>{"m2", "m3"}));
    EXPECT_EQ(rows_of(*window).size(), 3u);
    EXPECT_EQ(window->messages.size(), 3u);
    EXPECT_TRUE(window->clear_all_btn->isEnabled());
    EXPECT_TRUE(window->refresh_btn->isEnabled());
    EXPECT_EQ(window->detail_subject->text(), "Тема 1");
    pump(50ms);
    EXPECT_TRUE(service.requests("GET", "/messages").size() == 1u) << "no refresh after a failure";
}

TEST_F(BulkActionsTest, DeletingThirtyMessagesStaysUnderTheRateLimit) {
    mailbox_with(30);
    service.limit_rate(8);

    answer_next_box("Да");
    click(window->clear_all_btn);
    ASSERT_TRUE(wait_for_status("Входящие пусты", 30s)) << window->status_bar->text().toStdString();
    EXPECT_EQ(service.rate_limited(), 0);
    EXPECT_EQ(deleted_ids().size(), 30u);
    EXPECT_TRUE(service.message_ids().empty());
}

}  // namespace
}  // namespace skorvane::testing
