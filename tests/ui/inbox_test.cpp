// The inbox list driven through the window: refreshes, cards, their colours and
// fonts, selection by click.
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include "mail_flow_support.h"
#include "rendered_text.h"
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

    QString text_of(const char* name) const {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    bool is_read(const std::string& id) const {
        const int row = model_of(*window)->row_of(id);
        return row >= 0 && model_of(*window)->index(row).data(InboxModel::ReadRole).toBool();
    }
    // GET /messages requests that asked for page `page` (1: without a query).
    std::size_t page_requests(int page) const {
        const std::string target = page == 1 ? "/messages" : "/messages?page=" + std::to_string(page);
        std::size_t n = 0;
        for (const auto& request : service.requests("GET", "/messages")) n += request.target == target;
        return n;
    }
};

TEST_F(InboxTest, RefreshOfThreeUnreadShowsCardsAndLoadsTheFirst) {
    add_messages(3);
    // The first message's load is held back so the state right after the list
    // completes can be seen.
    auto first_load = service.hold("GET", "/messages/m1");

    create_mailbox();

    // Not shown yet, so not read yet.
    EXPECT_EQ(text_of("inbox_label"), "Входящие (3) • 3 новых");
    EXPECT_EQ(status(), "Загрузка письма...");
    // Until its text is in, the pane has the list's heading and nothing to act on.
    EXPECT_EQ(text_of("detail_subject"), "Тема 1");
    EXPECT_FALSE(button("copy_text_btn")->isEnabled());
    EXPECT_FALSE(button("show_html_btn")->isEnabled());
    EXPECT_EQ(button("refresh_btn")->text(), "Обновить");

    const auto rows = rows_of(*window);
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string n = std::to_string(i + 1);
        const Row& row = rows[i];
        EXPECT_EQ(row.id, "m" + n);
        EXPECT_EQ(row.card_colour, card_colour);
        EXPECT_EQ(row.subject.toStdString(), "Тема " + n);
        EXPECT_EQ(row.sender_line.toStdString(), "От: user" + n + "@example.org");
        EXPECT_EQ(row.age.toStdString(), format_message_age("2024-01-01T10:00:00+00:00"));
        EXPECT_EQ(row.subject_colour, style::text);
    }
    // Every card is unread while the first message is on its way.
    EXPECT_TRUE(rows[0].subject_font.bold());
    EXPECT_TRUE(rows[1].subject_font.bold());
    EXPECT_EQ(rows[1].subject_font.pixelSize(), 15);
    EXPECT_EQ(rows[1].age_font.pixelSize(), 12);
    EXPECT_EQ(rows[1].sender_font.pixelSize(), 13);
    // The list shows the selection as its current row.
    EXPECT_EQ(list_of(*window)->currentIndex().row(), 0);

    first_load->release();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));
    // Shown, the selected first card is restyled; the others stay unread.
    EXPECT_EQ(text_of("inbox_label"), "Входящие (3) • 2 новых");
    const auto shown = rows_of(*window);
    EXPECT_FALSE(shown[0].subject_font.bold());
    EXPECT_EQ(shown[0].age_font.pixelSize(), 15);
    EXPECT_EQ(shown[0].sender_font.pixelSize(), 15);
    EXPECT_TRUE(shown[1].subject_font.bold());
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "Текст 1"; }));
    EXPECT_EQ(text_of("detail_subject"), "Тема 1");
    EXPECT_EQ(text_of("detail_from"), "От: user1@example.org");
    EXPECT_TRUE(button("copy_text_btn")->isEnabled());
    EXPECT_TRUE(button("show_html_btn")->isEnabled());

    // The next refresh draws the messages seen as read, in their own fonts
    // again, and leaves the reader on the message they chose.
    click_row(*window, "m2");
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "Текст 2"; }));
    click(button("refresh_btn"));
    ASSERT_TRUE(wait_for_status("Загружено писем: 3"));
    const auto rebuilt = rows_of(*window);
    ASSERT_EQ(rebuilt.size(), 3u);
    EXPECT_EQ(text_of("inbox_label"), "Входящие (3) • 1 новое");
    EXPECT_EQ(rebuilt[0].subject_colour, style::muted);
    EXPECT_EQ(rebuilt[1].subject_colour, style::muted);
    EXPECT_FALSE(rebuilt[1].subject_font.bold());
    EXPECT_EQ(rebuilt[1].age_font.pixelSize(), 12);
    EXPECT_EQ(rebuilt[1].sender_font.pixelSize(), 13);
    EXPECT_EQ(rebuilt[2].subject_colour, style::text);
    EXPECT_TRUE(rebuilt[2].subject_font.bold());
    EXPECT_EQ(list_of(*window)->currentIndex().row(), 1);
    EXPECT_EQ(text_of("detail_subject"), "Тема 2");
    EXPECT_EQ(shown_text(*window), "Текст 2");
    EXPECT_EQ(service.requests("GET", "/messages/m1").size(), 1u);
    EXPECT_EQ(service.requests("GET", "/messages/m2").size(), 1u);
}

TEST_F(InboxTest, FailedRefreshKeepsTheListAndSaysWhy) {
    add_messages(2);
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));
    const QString heading = text_of("inbox_label");

    service.script_once("GET", "/messages", ScriptedReply{.status = 200, .body = "{", .drop = true});
    click(button("refresh_btn"));
    EXPECT_EQ(button("refresh_btn")->text(), "⏳");
    EXPECT_FALSE(button("refresh_btn")->isEnabled());
    ASSERT_TRUE(wait_until([&] { return button("refresh_btn")->isEnabled(); }));

    EXPECT_TRUE(status().startsWith("Ошибка: ")) << status().toStdString();
    EXPECT_GT(status().size(), QString("Ошибка: ").size());
    EXPECT_EQ(style::text_color(find<QLabel>("status_bar")), style::danger);
    EXPECT_EQ(button("refresh_btn")->text(), "Обновить");
    EXPECT_EQ(rows_of(*window).size(), 2u);
    EXPECT_EQ(text_of("inbox_label"), heading);
}

TEST_F(InboxTest, EmptyInboxShowsTheEmptyLabelAndDisablesTheMessageButtons) {
    create_mailbox();
    EXPECT_EQ(text_of("inbox_label"), "Входящие (0) • 0 новых");
    EXPECT_EQ(status(), "Входящие пусты");
    EXPECT_EQ(text_of("detail_subject"), "Нет писем");
    EXPECT_EQ(text_of("detail_from"), "");
    EXPECT_FALSE(button("copy_text_btn")->isEnabled());
    EXPECT_FALSE(button("show_html_btn")->isEnabled());
    EXPECT_TRUE(rows_of(*window).empty());
    QLabel* empty = list_of(*window)->empty_label();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "📭 Нет писем");
    EXPECT_EQ(empty->font().pixelSize(), 15);
    EXPECT_EQ(style::text_color(empty), style::muted);
    EXPECT_TRUE(empty->isVisible());
    // At the top of the list, centred, with 30 pixels above and below its text.
    EXPECT_EQ(empty->y(), 0);
    EXPECT_EQ(empty->contentsMargins(), QMargins(0, 30, 0, 30));
    EXPECT_LE(std::abs(empty->geometry().center().x() - list_of(*window)->viewport()->width() / 2), 1);
    for (const auto& request : service.requests())
        EXPECT_NE(request.path.rfind("/messages/", 0), 0u) << "a message was loaded: " << request.path;

    // Mail arriving later replaces the label with cards.
    add_messages(1);
    click(button("refresh_btn"));
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));
    EXPECT_EQ(list_of(*window)->empty_label(), nullptr);
    EXPECT_EQ(window->findChild<QLabel*>("empty_label"), nullptr);
    EXPECT_EQ(rows_of(*window).size(), 1u);
}

TEST_F(InboxTest, RefreshWithoutMailboxAsksForOneAndSendsNothing) {
    click(button("refresh_btn"));
    EXPECT_EQ(status(), "Сначала создайте почту");
    EXPECT_EQ(style::text_color(find<QLabel>("status_bar")), style::danger);
    EXPECT_TRUE(button("refresh_btn")->isEnabled());
    pump(50ms);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(InboxTest, ClickingACardLoadsItsMessage) {
    add_messages(3);
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));

    click_row(*window, "m2");
    EXPECT_EQ(status(), "Загрузка письма...");
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 2"));
    EXPECT_EQ(text_of("inbox_label"), "Входящие (3) • 1 новое");
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "Текст 2"; }));
    EXPECT_EQ(text_of("detail_from"), "От: user2@example.org");
    // "Копировать" copies the message on screen.
    QApplication::clipboard()->clear();
    click(button("copy_text_btn"));
    EXPECT_EQ(QApplication::clipboard()->text(), "Текст 2");

    // A click in the space between two cards is on no card: nothing happens.
    const QRect second = card_on_screen(*window, "m2"), third = card_on_screen(*window, "m3");
    ASSERT_GT(third.top() - second.bottom(), 2);
    QTest::mouseClick(list_of(*window)->viewport(), Qt::LeftButton, Qt::NoModifier,
                      {third.center().x(), (second.bottom() + third.top()) / 2});
    pump(30ms);
    EXPECT_EQ(selected_id(*window), "m2");
    EXPECT_TRUE(service.requests("GET", "/messages/m3").empty());

    // A click on the subject's text, near the card's corner, is on the card.
    click_row(*window, "m3", QPoint(16, 12));
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 3"));
    EXPECT_EQ(text_of("inbox_label"), "Входящие (3) • 0 новых");
    EXPECT_EQ(service.requests("GET", "/messages/m2").size(), 1u);
}

TEST_F(InboxTest, FailedMessageLoadIsReportedAndTheCardStaysRead) {
    add_messages(2);
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));

    service.script_once("GET", "/messages/m2", ScriptedReply{.body = "{", .drop = true});
    click_row(*window, "m2");
    ASSERT_TRUE(wait_until([&] { return status().startsWith("Письмо не загружено: "); }));
    EXPECT_EQ(style::text_color(find<QLabel>("status_bar")), style::danger);
    // Opened is read, here and on the service, whether or not it came.
    EXPECT_TRUE(is_read("m2"));
    EXPECT_TRUE(row_of(*window, "m2")->spoken.endsWith(", прочитано"));
    ASSERT_TRUE(wait_until([&] { return service.requests("PATCH", "/messages/m2").size() == 1u; }));
    EXPECT_EQ(nlohmann::json::parse(service.requests("PATCH", "/messages/m2").front().body),
              nlohmann::json({{"seen", true}}));
    // Nothing of the previous message is left to act on.
    EXPECT_EQ(text_of("detail_subject"), "Ошибка загрузки");
    EXPECT_EQ(shown_text(*window), "");
    EXPECT_FALSE(button("copy_text_btn")->isEnabled());
    EXPECT_FALSE(button("show_html_btn")->isEnabled());
}

TEST_F(InboxTest, HoverAndSelectionColours) {
    add_messages(2);
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));
    QWidget* surface = list_of(*window)->viewport();

    // The pointer over a card, and over the free space below the last one.
    auto over = [&](const std::string& id) {
        QTest::mouseMove(surface, card_on_screen(*window, id).center());
    };
    auto away = [&] {
        const QRect last = card_on_screen(*window, "m2");
        ASSERT_GT(surface->height() - last.bottom(), 20);
        QTest::mouseMove(surface, {last.center().x(), surface->height() - 5});
    };
    // What is painted at the card's left end, clear of its texts.
    auto painted = [&](const std::string& id) {
        const QRect card = card_on_screen(*window, id);
        return surface->grab().toImage().pixelColor(card.left() + 6, card.center().y());
    };
    auto colour = [&](const std::string& id) { return row_of(*window, id)->card_colour; };

    struct Case {
        const char* id;
        QColor after_leave;  // read cards return to the card colour, unread ones do not
    };
    for (const Case& c : {Case{"m1", card_colour}, Case{"m2", hover_colour}}) {
        SCOPED_TRACE(c.id);
        away();
        EXPECT_EQ(colour(c.id), card_colour);
        over(c.id);
        EXPECT_EQ(colour(c.id), hover_colour);
        EXPECT_EQ(painted(c.id), hover_colour);
        away();
        EXPECT_EQ(colour(c.id), c.after_leave);
        EXPECT_EQ(painted(c.id), c.after_leave);
    }

    // Selecting the unread card turns it back once it is shown, though the
    // pointer is on it.
    over("m2");
    click_row(*window, "m2");
    ASSERT_TRUE(wait_until([&] { return is_read("m2"); }));
    const Row selected = *row_of(*window, "m2");
    EXPECT_EQ(selected.card_colour, card_colour);
    EXPECT_EQ(painted("m2"), card_colour);
    EXPECT_FALSE(selected.subject_font.bold());
    EXPECT_EQ(selected.subject_colour, style::text);
    for (const QFont& font : {selected.subject_font, selected.age_font, selected.sender_font})
        EXPECT_EQ(font.pixelSize(), 15);
    away();
    EXPECT_EQ(colour("m2"), card_colour);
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
    ASSERT_TRUE(wait_until([&] { return status().startsWith("Письмо загружено"); }));

    struct Expected {
        const char* id;
        QString subject, from;
    };
    for (const Expected& e : {Expected{"bare", "(без темы)", "От: неизвестный"},
                              Expected{"odd", "(без темы)", "От: неизвестный"}, Expected{"empty", "", "От: "},
                              Expected{"markup", "<b>Скидка</b> <img src=\"x\">", "От: <i>a@b</i>"}}) {
        SCOPED_TRACE(e.id);
        const std::optional<Row> row = row_of(*window, e.id);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->subject, e.subject);
        EXPECT_EQ(row->sender_line, e.from);
        EXPECT_EQ(row->age, "");
        // Said as text, the markup too; a missing or empty subject is said to be none.
        const QString said =
            e.subject.isEmpty() || e.subject == "(без темы)" ? QString("без темы") : e.subject;
        EXPECT_TRUE(row->spoken.startsWith(said + ", ")) << row->spoken.toStdString();
    }
    EXPECT_EQ(text_of("detail_subject"), "<b>Скидка</b> <img src=\"x\">");
    EXPECT_EQ(find<QLabel>("detail_subject")->textFormat(), Qt::PlainText);
}

TEST_F(InboxTest, CardCutShortHasItsWholeSubjectAndSenderAsToolTip) {
    const std::string subject(200, 'x');
    service.add_message(full_message("long", subject, "long-sender@example.org", "1"));
    service.add_message(full_message("short", "Коротко", "a@b.c", "2"));
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return status().startsWith("Письмо загружено"); }));
    QWidget* surface = list_of(*window)->viewport();
    auto tip_over = [&](const std::string& id) {
        QToolTip::hideText();
        EXPECT_TRUE(wait_until([] { return !QToolTip::isVisible(); }));
        const QPoint at = card_on_screen(*window, id).center();
        QHelpEvent event(QEvent::ToolTip, at, surface->mapToGlobal(at));
        QApplication::sendEvent(surface, &event);
        pump(20ms);
        return QToolTip::isVisible() ? rendered_tip(QToolTip::text()) : QString();
    };
    EXPECT_EQ(tip_over("long"), QString::fromStdString(subject) + "\nОт: long-sender@example.org");
    EXPECT_EQ(tip_over("short"), "");
}

TEST_F(InboxTest, RebuildKeepsTheScrollPosition) {
    // One page of the service's list.
    add_messages(30);
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));
    QScrollBar* bar = list_of(*window)->verticalScrollBar();
    ASSERT_TRUE(wait_until([&] { return bar->maximum() > 200; }));
    bar->setValue(200);

    click(button("refresh_btn"));
    ASSERT_TRUE(wait_for_status("Загружено писем: 30"));
    pump(30ms);
    EXPECT_EQ(rows_of(*window).size(), 30u);
    EXPECT_EQ(bar->value(), 200);
    // Selecting a row the reader sees leaves the list where it is.
    const int visible = list_of(*window)->indexAt({20, 100}).row();
    ASSERT_GT(visible, 0);
    click_row(*window, model_of(*window)->id_at(visible));
    EXPECT_EQ(bar->value(), 200);
}

TEST_F(InboxTest, ScrollingNearTheEndReadsTheNextPage) {
    // A page and a half of the service's list.
    add_messages(45);
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));
    // The heading counts the whole mailbox, the new ones among the listed.
    EXPECT_EQ(text_of("inbox_label"), "Входящие (45) • 29 новых");
    ASSERT_EQ(rows_of(*window).size(), 30u);
    QScrollBar* bar = list_of(*window)->verticalScrollBar();
    ASSERT_TRUE(wait_until([&] { return bar->maximum() > 1000; }));

    // Halfway down is not near the end: nothing more is read.
    bar->setValue(bar->maximum() / 2);
    pump(100ms);
    EXPECT_EQ(page_requests(2), 0u);
    EXPECT_EQ(rows_of(*window).size(), 30u);

    // One card short of the end.
    const int place = bar->maximum() - 60;
    bar->setValue(place);
    ASSERT_TRUE(wait_until([&] { return rows_of(*window).size() == 45u; }));
    EXPECT_EQ(page_requests(2), 1u);
    const auto rows = rows_of(*window);
    EXPECT_EQ(rows[29].id, "m30");
    EXPECT_EQ(rows[30].id, "m31");
    EXPECT_EQ(rows[44].id, "m45");
    EXPECT_EQ(text_of("inbox_label"), "Входящие (45) • 44 новых");
    // The reader stays where they were, on the message they had open.
    EXPECT_EQ(bar->value(), place);
    EXPECT_EQ(selected_id(*window), "m1");
    EXPECT_EQ(status(), "Письмо загружено: Тема 1");

    // At the very end there is nothing further to read.
    bar->setValue(bar->maximum());
    pump(100ms);
    EXPECT_EQ(page_requests(2), 1u);
    EXPECT_EQ(page_requests(3), 0u);
    EXPECT_EQ(rows_of(*window).size(), 45u);

    // A refresh lists both pages anew.
    click(button("refresh_btn"));
    ASSERT_TRUE(wait_for_status("Загружено писем: 45"));
    EXPECT_EQ(page_requests(2), 2u);
    EXPECT_EQ(text_of("inbox_label"), "Входящие (45) • 44 новых");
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
    ASSERT_TRUE(wait_until([&] { return status() == "Письмо загружено: Злое"; }, 60s));
    ticker.stop();
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "конец"; }));
    EXPECT_GE(ticks_after_answer, 20) << "the GUI thread stood still while the HTML was read";
}

}  // namespace
}  // namespace skorvane::testing
