// The inbox list driven through the window: refreshes, cards, their colours and
// fonts, selection by click.
#include <QCoreApplication>
#include <QEnterEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "mail_flow_support.h"
#include "text/message_age.h"
#include "ui/style.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

const QColor card_colour("#2C2C2E");
const QColor hover_colour("#3A3A3C");

class InboxTest : public WindowTest {
protected:
    // Puts messages m1..m<count> into the next mailbox, m1 first in the list.
    void add_messages(int count) {
        for (int i = count; i >= 1; --i) {
            const std::string n = std::to_string(i);
            service.add_message(
                full_message("m" + n, "Тема " + n, "user" + n + "@example.org", "Текст " + n));
        }
    }

    bool wait_for_status(const QString& text) {
        return wait_until([&] { return window->status_bar->text() == text; });
    }
};

TEST_F(InboxTest, RefreshOfThreeUnreadShowsCardsAndLoadsTheFirst) {
    add_messages(3);
    // The first message's load is held back so the state right after the list
    // completes can be seen.
    auto first_load = service.hold("GET", "/messages/m1");

    create_mailbox();

    EXPECT_EQ(window->inbox_label->text(), "Входящие (3) • 2 новых");
    EXPECT_EQ(window->status_bar->text(), "Загрузка письма...");
    // Until its text is in, the pane has the list's heading and nothing to act on.
    EXPECT_EQ(window->detail_subject->text(), "Тема 1");
    EXPECT_FALSE(window->copy_text_btn->isEnabled());
    EXPECT_FALSE(window->show_html_btn->isEnabled());
    EXPECT_EQ(window->refresh_btn->text(), "Обновить");

    const auto cards = cards_of(*window);
    ASSERT_EQ(cards.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string n = std::to_string(i + 1);
        MessageCard* card = cards[i];
        EXPECT_EQ(card->msg_id, "m" + n);
        EXPECT_EQ(card->color(), card_colour);
        EXPECT_EQ(card->subject_label->text().toStdString(), "Тема " + n);
        EXPECT_EQ(card->from_label->text().toStdString(), "От: user" + n + "@example.org");
        EXPECT_EQ(card->age_label->text().toStdString(), format_message_age("2024-01-01T10:00:00+00:00"));
        EXPECT_EQ(style::text_color(card->subject_label), style::text);
    }
    // The selected first card is restyled at once; the others stay unread.
    EXPECT_FALSE(cards[0]->subject_label->font().bold());
    EXPECT_EQ(cards[0]->age_label->font().pixelSize(), 15);
    EXPECT_TRUE(cards[1]->subject_label->font().bold());
    EXPECT_EQ(cards[1]->subject_label->font().pixelSize(), 15);
    EXPECT_EQ(cards[1]->age_label->font().pixelSize(), 12);
    EXPECT_EQ(cards[1]->from_label->font().pixelSize(), 13);

    first_load->release();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "Текст 1"; }));
    EXPECT_EQ(window->detail_subject->text(), "Тема 1");
    EXPECT_EQ(window->detail_from->text(), "От: user1@example.org");
    EXPECT_TRUE(window->copy_text_btn->isEnabled());
    EXPECT_TRUE(window->show_html_btn->isEnabled());

    // The next refresh draws the messages seen as read, in their own fonts
    // again, and leaves the reader on the message they chose.
    click(cards[1]);
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "Текст 2"; }));
    click(window->refresh_btn);
    ASSERT_TRUE(wait_for_status("Загружено писем: 3"));
    const auto rebuilt = cards_of(*window);
    ASSERT_EQ(rebuilt.size(), 3u);
    EXPECT_EQ(window->inbox_label->text(), "Входящие (3) • 1 новых");
    EXPECT_EQ(style::text_color(rebuilt[0]->subject_label), style::muted);
    EXPECT_EQ(style::text_color(rebuilt[1]->subject_label), style::muted);
    EXPECT_FALSE(rebuilt[1]->subject_label->font().bold());
    EXPECT_EQ(rebuilt[1]->age_label->font().pixelSize(), 12);
    EXPECT_EQ(rebuilt[1]->from_label->font().pixelSize(), 13);
    EXPECT_EQ(style::text_color(rebuilt[2]->subject_label), style::text);
    EXPECT_TRUE(rebuilt[2]->subject_label->font().bold());
    EXPECT_EQ(window->detail_subject->text(), "Тема 2");
    EXPECT_EQ(shown_text(*window), "Текст 2");
    EXPECT_EQ(service.requests("GET", "/messages/m1").size(), 1u);
    EXPECT_EQ(service.requests("GET", "/messages/m2").size(), 1u);
}

TEST_F(InboxTest, FailedRefreshKeepsTheListAndSaysWhy) {
    add_messages(2);
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));
    const QString heading = window->inbox_label->text();

    service.script_once("GET", "/messages", ScriptedReply{.status = 200, .body = "{", .drop = true});
    click(window->refresh_btn);
    EXPECT_EQ(window->refresh_btn->text(), "⏳");
    EXPECT_FALSE(window->refresh_btn->isEnabled());
    ASSERT_TRUE(wait_until([&] { return window->refresh_btn->isEnabled(); }));

    EXPECT_TRUE(window->status_bar->text().startsWith("Ошибка: "))
        << window->status_bar->text().toStdString();
    EXPECT_GT(window->status_bar->text().size(), QString("Ошибка: ").size());
    EXPECT_EQ(style::text_color(window->status_bar), style::danger);
    EXPECT_EQ(window->refresh_btn->text(), "Обновить");
    EXPECT_EQ(cards_of(*window).size(), 2u);
    EXPECT_EQ(window->messages.size(), 2u);
    EXPECT_EQ(window->inbox_label->text(), heading);
}

TEST_F(InboxTest, EmptyInboxShowsTheEmptyLabelAndDisablesTheMessageButtons) {
    create_mailbox();
    EXPECT_EQ(window->inbox_label->text(), "Входящие (0) • 0 новых");
    EXPECT_EQ(window->status_bar->text(), "Входящие пусты");
    EXPECT_EQ(window->detail_subject->text(), "Нет писем");
    EXPECT_EQ(window->detail_from->text(), "");
    EXPECT_FALSE(window->copy_text_btn->isEnabled());
    EXPECT_FALSE(window->show_html_btn->isEnabled());
    EXPECT_TRUE(cards_of(*window).empty());
    const auto labels = window->messages_frame->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), "📭 Нет писем");
    EXPECT_EQ(labels[0]->font().pixelSize(), 15);
    EXPECT_EQ(style::text_color(labels[0]), style::muted);
    for (const auto& request : service.requests())
        EXPECT_NE(request.path.rfind("/messages/", 0), 0u) << "a message was loaded: " << request.path;

    // Mail arriving later replaces the label with cards.
    add_messages(1);
    click(window->refresh_btn);
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));
    EXPECT_TRUE(window->messages_frame->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).empty());
    EXPECT_EQ(cards_of(*window).size(), 1u);
}

TEST_F(InboxTest, RefreshWithoutMailboxAsksForOneAndSendsNothing) {
    click(window->refresh_btn);
    EXPECT_EQ(window->status_bar->text(), "Сначала создайте почту");
    EXPECT_EQ(style::text_color(window->status_bar), style::danger);
    EXPECT_TRUE(window->refresh_btn->isEnabled());
    pump(50ms);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(InboxTest, ClickingACardLoadsItsMessage) {
    add_messages(3);
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));

    MessageCard* second = card_of(*window, "m2");
    ASSERT_NE(second, nullptr);
    click(second);
    EXPECT_EQ(window->inbox_label->text(), "Входящие (3) • 1 новых");
    EXPECT_EQ(window->status_bar->text(), "Загрузка письма...");
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 2"));
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "Текст 2"; }));
    EXPECT_EQ(window->detail_from->text(), "От: user2@example.org");
    EXPECT_EQ(window->current_message_text, "Текст 2");

    // A click on a label inside the card reaches the card too.
    click(card_of(*window, "m3")->subject_label);
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 3"));
    EXPECT_EQ(window->inbox_label->text(), "Входящие (3) • 0 новых");
    EXPECT_EQ(service.requests("GET", "/messages/m2").size(), 1u);
}

TEST_F(InboxTest, FailedMessageLoadIsReportedAndTheCardStaysRead) {
    add_messages(2);
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));

    service.script_once("GET", "/messages/m2", ScriptedReply{.body = "{", .drop = true});
    click(card_of(*window, "m2"));
    ASSERT_TRUE(wait_until([&] { return window->status_bar->text().startsWith("Ошибка загрузки: "); }));
    EXPECT_EQ(style::text_color(window->status_bar), style::danger);
    EXPECT_TRUE(window->read_status.contains("m2"));
    // Nothing of the previous message is left to act on.
    EXPECT_EQ(window->detail_subject->text(), "Ошибка загрузки");
    EXPECT_EQ(shown_text(*window), "");
    EXPECT_FALSE(window->copy_text_btn->isEnabled());
    EXPECT_FALSE(window->show_html_btn->isEnabled());
}

TEST_F(InboxTest, HoverAndSelectionColours) {
    add_messages(2);
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));

    auto enter = [](QWidget* w) {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(w, &event);
    };
    auto leave = [](QWidget* w) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(w, &event);
    };

    struct Case {
        const char* id;
        QColor after_leave;  // read cards return to the card colour, unread ones do not
    };
    for (const Case& c : {Case{"m1", card_colour}, Case{"m2", hover_colour}}) {
        SCOPED_TRACE(c.id);
        MessageCard* card = card_of(*window, c.id);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->color(), card_colour);
        enter(card);
        EXPECT_EQ(card->color(), hover_colour);
        leave(card);
        EXPECT_EQ(card->color(), c.after_leave);
    }

    // Selecting the unread card turns it back at once, though the pointer is on it.
    MessageCard* unread = card_of(*window, "m2");
    enter(unread);
    click(unread);
    EXPECT_EQ(unread->color(), card_colour);
    EXPECT_FALSE(unread->subject_label->font().bold());
    EXPECT_EQ(style::text_color(unread->subject_label), style::text);
    for (QLabel* label : {unread->subject_label, unread->age_label, unread->from_label})
        EXPECT_EQ(label->font().pixelSize(), 15);
    leave(unread);
    EXPECT_EQ(unread->color(), card_colour);
}

TEST_F(InboxTest, MissingOrMistypedSummaryMembersGetTheirDefaults) {
    service.add_message({{"id", "bare"}});
    service.add_message({{"id", "odd"}, {"subject", nullptr}, {"from", "x@y"}, {"createdAt", 5}});
    service.add_message({{"id", "empty"}, {"subject", ""}, {"from", {{"address", ""}}}});
    // A sender's markup is shown as the text it is, never rendered.
    service.add_message({{"id", "markup"},
                         {"subject", "<b>Скидка</b> <img src=\"x\">"},
                         {"from", {{"address", "<i>a@b</i>"}}}});
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return window->status_bar->text().startsWith("Письмо загружено"); }));

    struct Expected {
        const char* id;
        QString subject, from;
    };
    for (const Expected& e : {Expected{"bare", "(без темы)", "От: неизвестный"},
                              Expected{"odd", "(без темы)", "От: неизвестный"}, Expected{"empty", "", "От: "},
                              Expected{"markup", "<b>Скидка</b> <img src=\"x\">", "От: <i>a@b</i>"}}) {
        SCOPED_TRACE(e.id);
        MessageCard* card = card_of(*window, e.id);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->subject_label->text(), e.subject);
        EXPECT_EQ(card->from_label->text(), e.from);
        EXPECT_EQ(card->age_label->text(), "");
        for (QLabel* label : {card->subject_label, card->from_label})
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(window->detail_subject->text(), "<b>Скидка</b> <img src=\"x\">");
    EXPECT_EQ(window->detail_subject->textFormat(), Qt::PlainText);
}

TEST_F(InboxTest, RebuildKeepsTheScrollPosition) {
    add_messages(40);
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));
    QScrollBar* bar = window->messages_scroll->verticalScrollBar();
    ASSERT_TRUE(wait_until([&] { return bar->maximum() > 200; }));
    bar->setValue(200);

    click(window->refresh_btn);
    ASSERT_TRUE(wait_for_status("Загружено писем: 40"));
    pump(30ms);
    EXPECT_EQ(cards_of(*window).size(), 40u);
    EXPECT_EQ(bar->value(), 200);
}

// A sender's HTML that keeps the parser busy (200,000 misnested formatting
// elements, each one closed by the adoption agency) is turned into text off
// the GUI thread: a timer of the GUI thread goes on ticking between the
// service's answer and the message on screen.
TEST_F(InboxTest, HostileHtmlDoesNotBlockTheWindow) {
    std::string html;
    for (int i = 0; i < 200'000; ++i) html += "<b><i></b></i>";
    html += "конец";
    service.add_message(full_message("evil", "Злое", "evil@example.org", "", html));
    create_mailbox();

    int ticks_after_answer = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!service.requests("GET", "/messages/evil").empty()) ++ticks_after_answer;
    });
    ticker.start();
    ASSERT_TRUE(wait_until([&] { return window->status_bar->text() == "Письмо загружено: Злое"; }, 60s));
    ticker.stop();
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "конец"; }));
    EXPECT_GE(ticks_after_answer, 20) << "the GUI thread stood still while the HTML was read";
}

}  // namespace
}  // namespace skorvane::testing
