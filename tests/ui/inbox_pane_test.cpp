// The inbox pane on its own: which of its buttons can be pressed while the
// user's refresh and the mailbox's jobs run, in whatever order they come and
// go, and what it asks for when the user picks a card or nears the list's end.
#include "ui/inbox_pane.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "ui/inbox_model.h"
#include "ui/inbox_view.h"

namespace skorvane {
namespace {

using Job = MailboxSession::Job;

QPushButton* button(InboxPane& pane, const char* name) {
    return pane.findChild<QPushButton*>(QString::fromLatin1(name));
}

// What the window tells the pane, in the order it happens.
enum class Step { refresh_starts, refresh_ends, deleting_starts, marking_starts, job_ends, switched_away };

struct ButtonsCase {
    const char* name;
    std::vector<Step> steps;
    bool refresh_on;
    QString refresh_text;
    bool bulk_on;  // «Прочитано» and «Очистить»
    // What the last end of a refresh said: whether one was shown.
    std::optional<bool> last_end_shown;
};

class InboxPaneButtonsTest : public testing::TestWithParam<ButtonsCase> {};

TEST_P(InboxPaneButtonsTest, FollowTheRefreshAndTheJob) {
    const ButtonsCase& c = GetParam();
    InboxPane pane;
    Job running = Job::none;
    std::optional<bool> end_shown;
    for (Step step : c.steps) {
        switch (step) {
            case Step::refresh_starts:
                pane.show_refreshing();
                break;
            case Step::refresh_ends:
                end_shown = pane.end_refreshing(running);
                break;
            case Step::deleting_starts:
                running = Job::delete_all;
                pane.show_job_buttons(running);
                break;
            case Step::marking_starts:
                running = Job::mark_all_read;
                pane.show_job_buttons(running);
                break;
            case Step::job_ends:
                running = Job::none;
                pane.show_job_buttons(running);
                break;
            case Step::switched_away:
                // The window shows another mailbox, with no job of its own.
                running = Job::none;
                pane.forget_refreshing();
                pane.show_job_buttons(running);
                break;
        }
    }
    EXPECT_EQ(button(pane, "refresh_btn")->isEnabled(), c.refresh_on);
    EXPECT_EQ(button(pane, "refresh_btn")->text(), c.refresh_text);
    EXPECT_EQ(button(pane, "mark_read_btn")->isEnabled(), c.bulk_on);
    EXPECT_EQ(button(pane, "clear_all_btn")->isEnabled(), c.bulk_on);
    EXPECT_EQ(end_shown, c.last_end_shown);
}

const QString waiting = QStringLiteral("⏳"), refresh = QStringLiteral("Обновить");

INSTANTIATE_TEST_SUITE_P(
    Orders, InboxPaneButtonsTest,
    testing::Values(
        ButtonsCase{"RefreshUnderWay", {Step::refresh_starts}, false, waiting, true, std::nullopt},
        ButtonsCase{"RefreshOver", {Step::refresh_starts, Step::refresh_ends}, true, refresh, true, true},
        ButtonsCase{"NoRefreshToEnd", {Step::refresh_ends}, true, refresh, true, false},
        ButtonsCase{"EndedTwice",
                    {Step::refresh_starts, Step::refresh_ends, Step::refresh_ends},
                    true,
                    refresh,
                    true,
                    false},
        // A job that ends does not free «Обновить» while the refresh is still on its way.
        ButtonsCase{"MarkingEndsDuringRefresh",
                    {Step::refresh_starts, Step::marking_starts, Step::job_ends},
                    false,
                    waiting,
                    true,
                    std::nullopt},
        ButtonsCase{"MarkingDuringRefresh",
                    {Step::refresh_starts, Step::marking_starts},
                    false,
                    waiting,
                    false,
                    std::nullopt},
        // Nothing is listed while everything is being deleted.
        ButtonsCase{"Deleting", {Step::deleting_starts}, false, refresh, false, std::nullopt},
        ButtonsCase{"RefreshEndsWhileDeleting",
                    {Step::refresh_starts, Step::deleting_starts, Step::refresh_ends},
                    false,
                    refresh,
                    false,
                    true},
        ButtonsCase{"DeletingEndsAfterTheRefresh",
                    {Step::refresh_starts, Step::deleting_starts, Step::refresh_ends, Step::job_ends},
                    true,
                    refresh,
                    true,
                    true},
        ButtonsCase{"MarkingWhileIdle", {Step::marking_starts}, true, refresh, false, std::nullopt},
        // The refresh belonged to the mailbox left: the next one starts afresh.
        ButtonsCase{"SwitchedAwayDuringRefresh",
                    {Step::refresh_starts, Step::switched_away},
                    true,
                    refresh,
                    true,
                    std::nullopt},
        ButtonsCase{"LateEndAfterASwitch",
                    {Step::refresh_starts, Step::switched_away, Step::refresh_ends},
                    true,
                    refresh,
                    true,
                    false}),
    [](const testing::TestParamInfo<ButtonsCase>& info) { return std::string(info.param.name); });

TEST(InboxPaneTest, EachButtonAsksForItsOwnAction) {
    InboxPane pane;
    QSignalSpy refresh(&pane, &InboxPane::refresh_requested);
    QSignalSpy mark(&pane, &InboxPane::mark_all_read_requested);
    QSignalSpy clear(&pane, &InboxPane::clear_all_requested);
    const std::vector<std::pair<const char*, QSignalSpy*>> buttons = {
        {"refresh_btn", &refresh}, {"mark_read_btn", &mark}, {"clear_all_btn", &clear}};
    for (const auto& [name, asked] : buttons) {
        for (QSignalSpy* spy : {&refresh, &mark, &clear}) spy->clear();
        button(pane, name)->click();
        for (QSignalSpy* spy : {&refresh, &mark, &clear})
            EXPECT_EQ(spy->count(), spy == asked ? 1 : 0) << name;
    }
}

// A pane over `count` cards "m0", "m1" …, on screen.
struct ListedPane {
    explicit ListedPane(int count) {
        std::vector<MessageSummary> messages;
        for (int i = 0; i < count; ++i)
            messages.push_back({"m" + std::to_string(i), "Тема " + std::to_string(i), "a@example.test", "",
                                false, std::nullopt});
        pane.resize(360, 420);
        pane.show();
        list()->inbox_model()->reset(messages, [](const std::string&) { return false; });
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&pane));
    }
    InboxView* list() { return pane.findChild<InboxView*>(QStringLiteral("messages_list")); }

    InboxPane pane;
};

TEST(InboxPaneTest, ACardAsksForItsOwnMessage) {
    ListedPane listed(5);
    QSignalSpy asked(&listed.pane, &InboxPane::open_requested);
    for (int row : {2, 0, 4})
        QTest::mouseClick(listed.list()->viewport(), Qt::LeftButton, {},
                          listed.list()->card_rect(row).center());
    ASSERT_EQ(asked.count(), 3);
    EXPECT_EQ(asked.at(0).at(0).value<std::string>(), "m2");
    EXPECT_EQ(asked.at(1).at(0).value<std::string>(), "m0");
    EXPECT_EQ(asked.at(2).at(0).value<std::string>(), "m4");
}

TEST(InboxPaneTest, ScrollingWithinTwoCardsOfTheEndAsksForMore) {
    ListedPane listed(40);
    QScrollBar* bar = listed.list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 4 * 64) << "the list has to be longer than its view";
    QSignalSpy near(&listed.pane, &InboxPane::near_end);
    // How far from the end the list is scrolled to, and whether that is near.
    const std::vector<std::pair<int, bool>> cases = {
        {bar->maximum() / 2, false}, {2 * 64 + 1, false}, {2 * 64, true}, {0, true}};
    for (const auto& [from_end, is_near] : cases) {
        near.clear();
        bar->setValue(bar->maximum() - from_end);
        EXPECT_EQ(near.count(), is_near ? 1 : 0) << from_end << " pixels from the end";
    }
}

}  // namespace
}  // namespace skorvane
