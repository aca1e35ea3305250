// The reading pane driven through the window: the choice of body, copying it,
// the HTML window and the "Нет HTML" box, and failed loads.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>

#include "mail_flow_support.h"
#include "ui/html_window.h"
#include "ui/outside_text.h"
#include "ui/outside_text_view.h"
#include "ui/style.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Serves made-up messages to the window, opens them by clicking rows, and compares the pane, the
// clipboard, the HTML windows, the boxes and the status line with what each message should give.
// The message added last is the one that opens by itself, so tests add theirs in reverse. Waits
// rest on the status or the shown text, because loads finish some time after the click. The
// clipboard is shared, so helpers reset it before each copy to keep an earlier result from passing
// for a new one.
const QString no_text_hint = "(Не удалось извлечь текст. Нажмите «HTML» для просмотра кода.)";

class MessageViewTest : public WindowTest {
protected:
    // Clicks the card of `id` and waits until its message is on screen.
    void open(const std::string& id, const QString& subject) {
        // Waiting on the subject tells this load from an earlier one only while the status does
        // not already name the same subject.
        click_row(*window, id);
        ASSERT_TRUE(wait_for_status("Письмо загружено: " + subject)) << status().toStdString();
    }
    // A label that is not found reads as empty text, so the comparison that follows does the
    // reporting and nothing is dereferenced.
    QString text_of(const char* label) const {
        auto* found = find<QLabel>(label);
        return found ? found->text() : QString();
    }
    OutsideTextView* pane() const { return find<OutsideTextView>("detail_text"); }
    // What "Копировать" puts on the clipboard.
    QString copied_text() {
        // A planted word shows whether the click copied at all: if the button does nothing,
        // "before" comes back.
        QGuiApplication::clipboard()->setText("before");
        click(find<QPushButton>("copy_text_btn"));
        return QGuiApplication::clipboard()->text();
    }

    // The first message opens by itself after a creation; once it is in, each
    // click that follows has the only load on its way, and the status it waits
    // for is that load's.
    void create_mailbox_with_first_message_shown() {
        create_mailbox();
        // The prefix is enough here, since it does not matter which message came first, only that
        // no load is left under way.
        ASSERT_TRUE(wait_until([&] { return status().startsWith("Письмо загружено"); }));
    }

    // The HTML windows are children of the main window, so a closed one drops out of this list
    // once it is deleted.
    QList<HtmlWindow*> html_windows() const { return window->findChildren<HtmlWindow*>(); }
};

TEST_F(MessageViewTest, BodyChoiceCopyAndHtml) {
    struct Case {
        json message;
        QString body;  // shown and copied
        QString html;  // in the HTML window; "" means the "Нет HTML" box
    };
    // HTML given in pieces is joined before it is read: "<p>При" and "вет</p>" become one
    // paragraph. Values of a wrong type are passed over, so 42 counts as no HTML and an array of a
    // string, 7 and null leaves just the string. Markup without any words gives the hint, while a
    // message with neither part is called empty.
    const std::vector<Case> cases = {
        {full_message("both", "Оба", "a@x.org", "Простой текст", "<p>HTML-текст</p>"), "Простой текст",
         "<p>HTML-текст</p>"},
        {full_message("parts", "Части", "a@x.org", "", json::array({"<p>При", "вет</p>", "<p>мир</p>"})),
         "Привет\n\nмир", "<p>Привет</p><p>мир</p>"},
        {full_message("markup", "Разметка", "a@x.org", "", "<div><br></div>"), no_text_hint,
         "<div><br></div>"},
        {full_message("neither", "Пусто", "a@x.org"), "(Письмо пустое)", ""},
        {json{{"id", "mistyped"}, {"subject", "Типы"}, {"text", nullptr}, {"html", 42}}, "(Письмо пустое)",
         ""},
        {json{{"id", "object"},
              {"subject", "Объект"},
              {"text", json::object()},
              {"html", json::array({"<b>жирный</b>", 7, nullptr})}},
         "жирный", "<b>жирный</b>"},
    };
    // Added from last to first, so that the first case is the one that opens by itself.
    for (auto it = cases.rbegin(); it != cases.rend(); ++it) service.add_message(it->message);
    create_mailbox_with_first_message_shown();

    for (const Case& c : cases) {
        const std::string id = c.message["id"];
        SCOPED_TRACE(id);
        open(id, QString::fromStdString(c.message["subject"].get<std::string>()));
        // Filled at once, with the status.
        EXPECT_EQ(pane()->toPlainText(), c.body);
        // The two agree for short lines; for very long ones the pane's document holds added breaks
        // that shown_text leaves out.
        EXPECT_EQ(pane()->shown_text(), c.body);
        EXPECT_TRUE(pane()->isReadOnly());

        EXPECT_EQ(copied_text(), c.body);
        // The copy replaces the load's status, so the wait in the next round cannot be met by a
        // leftover one.
        EXPECT_EQ(status(), "✅ Текст письма скопирован");

        if (c.html.isEmpty()) {
            // Boxes pile up over the cases, so the list is emptied before counting. The answer has
            // to be set up before the click, as the box is expected to be over when the click
            // returns.
            boxes.clear();
            answer_next_box("OK");
            click(find<QPushButton>("show_html_btn"));
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].title, "Нет HTML");
            EXPECT_EQ(boxes[0].text, "В этом письме нет HTML-части");
            EXPECT_EQ(boxes[0].buttons, QStringList{"OK"});
            // Still the copy's status: the box is the only reply to the click.
            EXPECT_EQ(status(), "✅ Текст письма скопирован");
            EXPECT_TRUE(html_windows().empty());
            continue;
        }
        click(find<QPushButton>("show_html_btn"));
        const auto opened = html_windows();
        ASSERT_EQ(opened.size(), 1);
        // QPointer turns null when the window is destroyed, which lets the test wait for the
        // deletion after the close button.
        QPointer<HtmlWindow> html_window = opened[0];
        EXPECT_EQ(html_window->windowTitle(), "HTML письма");
        EXPECT_EQ(html_window->size(), QSize(700, 500));
        EXPECT_FALSE(html_window->isModal());
        EXPECT_TRUE(html_window->isWindow());
        EXPECT_EQ(html_window->html_text->shown_text(), c.html);
        EXPECT_TRUE(html_window->html_text->isReadOnly());
        EXPECT_EQ(html_window->html_text->font().pixelSize(), 12);
        EXPECT_EQ(html_window->html_text->font().family(), "Courier New");
        EXPECT_EQ(html_window->close_btn->text(), "Закрыть");
        click(html_window->close_btn);
        // Without this wait the closed window could still be listed in the next round, where
        // exactly one is expected.
        ASSERT_TRUE(wait_until([&] { return html_window.isNull(); }));
    }
}

// What the clipboard holds after the user selects all of `view` and copies.
QString copied_all_of(QWidget* view) {
    // Cleared first, so that a copy that does not happen gives an empty text and not the one
    // copied before.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
}

TEST_F(MessageViewTest, LongLinesAndLongBodiesAreCopiedAsTheyCame) {
    const std::string long_line = std::string(20'000, 'x') + "\nконец";
    const std::string long_html = "<p>" + std::string(30'000, 'y') + "</p>";
    // The limit plus 1,048,576 characters. They are all ASCII, so bytes and characters count
    // alike, both for the cut below and for the 2 of 3 megabytes named in the note.
    const std::string huge = std::string(kMostViewChars + (qsizetype{1} << 20), 'z');
    service.add_message(full_message("huge", "Огромное", "a@x.org", huge));
    service.add_message(full_message("line", "Строка", "a@x.org", long_line, long_html));
    create_mailbox();
    // The local variable hides the method of the same name, hence the explicit this.
    OutsideTextView* pane = this->pane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(wait_until([&] { return pane->shown_text() == QString::fromStdString(long_line); }));
    EXPECT_NE(pane->toPlainText(), pane->shown_text()) << "no breaks added to the long line";
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both long strings on a failure.
    EXPECT_TRUE(copied_all_of(pane) == QString::fromStdString(long_line));

    click(find<QPushButton>("show_html_btn"));
    const auto opened = html_windows();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(copied_all_of(opened[0]->html_text) == QString::fromStdString(long_html));

    // A body too long for the pane: the pane shows its beginning and says so,
    // "Копировать" still copies all of it.
    click_row(*window, "huge");
    const QString beginning = QString::fromStdString(huge.substr(0, kMostViewChars));
    ASSERT_TRUE(wait_until([&] { return pane->shown_text() == beginning; }));
    // The note is the last block of the document, yet it belongs neither to shown_text nor to what
    // select-all and copy give.
    EXPECT_EQ(pane->document()->lastBlock().text(),
              "Показано 2 МБ из 3 МБ — сохраните письмо, чтобы прочитать его целиком");
    EXPECT_TRUE(copied_all_of(pane) == beginning);
    ASSERT_TRUE(wait_for_status("Письмо загружено: Огромное"));
    // The button copies the whole body of the message, not the shortened text that the pane holds.
    EXPECT_TRUE(copied_text() == QString::fromStdString(huge));
}

TEST_F(MessageViewTest, EachHtmlClickOpensOneMoreWindowThatKeepsItsHtml) {
    service.add_message(full_message("second", "Второе", "a@x.org", "", "<i>два</i>"));
    service.add_message(full_message("first", "Первое", "a@x.org", "", "<i>один</i>"));
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Первое"));

    click(find<QPushButton>("show_html_btn"));
    click(find<QPushButton>("show_html_btn"));
    // Both windows were opened from the first message and must keep its HTML when the pane moves
    // on to another.
    open("second", "Второе");
    const auto opened = html_windows();
    ASSERT_EQ(opened.size(), 2);
    for (HtmlWindow* w : opened) EXPECT_EQ(w->html_text->shown_text(), "<i>один</i>");
}

TEST_F(MessageViewTest, MissingSubjectAndSender) {
    struct Case {
        json message;
        QString heading, from, status;
    };
    // A missing or null subject gets the placeholder, but an empty one stays empty. In the last
    // case the direction control U+202E vanishes, the line break becomes a space and the tags stay
    // as written, so the sender reads as one line.
    const std::vector<Case> cases = {
        {json{{"id", "nothing"}, {"text", "т"}}, "(без темы)", "От: ", "Письмо загружено: (без темы)"},
        {json{{"id", "empty"}, {"subject", ""}, {"from", {{"address", ""}}}, {"text", "т"}}, "",
         "От: ", "Письмо загружено: "},
        {json{{"id", "nulls"}, {"subject", nullptr}, {"from", {{"name", "без адреса"}}}, {"text", "т"}},
         "(без темы)", "От: без адреса", "Письмо загружено: (без темы)"},
        // The display name as a mail program shows it, plain text.
        {json{{"id", "named"}, {"subject", "Бронь"},
              {"from", {{"name", "Travelio"}, {"address", "booking@travelio.example"}}}, {"text", "т"}},
         "Бронь", "От: Travelio <booking@travelio.example>", "Письмо загружено: Бронь"},
        {json{{"id", "hostile"}, {"subject", "x"},
              {"from", {{"name", "<b>Банк</b>\u202Egnp.exe\nвторая"}, {"address", "a@b.example"}}}, {"text", "т"}},
         "x", "От: <b>Банк</b>gnp.exe вторая <a@b.example>", "Письмо загружено: x"},
    };
    for (auto it = cases.rbegin(); it != cases.rend(); ++it) service.add_message(it->message);
    create_mailbox_with_first_message_shown();

    for (const Case& c : cases) {
        const std::string id = c.message["id"];
        SCOPED_TRACE(id);
        click_row(*window, id);
        // The first and third cases expect the same status; the empty-subject case between them
        // changes it, so the third wait has something new to wait for.
        ASSERT_TRUE(wait_for_status(c.status)) << status().toStdString();
        EXPECT_EQ(text_of("detail_subject"), c.heading);
        EXPECT_EQ(text_of("detail_from"), c.from);
    }
}

TEST_F(MessageViewTest, CopyBeforeTheFirstLoadHasNothingToCopy) {
    service.add_message(full_message("m1", "Тема", "a@x.org", "Текст"));
    // The hold must be in place before the mailbox is created, because creation starts this load
    // by itself.
    auto load = service.hold("GET", "/messages/m1");
    create_mailbox();
    // From here the request is known to be at the service and unanswered, so the checks below run
    // in the middle of the load.
    ASSERT_TRUE(load->wait_arrived());
    ASSERT_EQ(status(), "Загрузка письма...");

    // While the text is on its way there is nothing to copy or to open.
    EXPECT_FALSE(find<QPushButton>("copy_text_btn")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("show_html_btn")->isEnabled());
    // The button is disabled, so the click leaves the planted word in the clipboard and the
    // loading status in its place.
    EXPECT_EQ(copied_text(), "before");
    EXPECT_EQ(status(), "Загрузка письма...");
    load->release();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема"));
    EXPECT_TRUE(find<QPushButton>("copy_text_btn")->isEnabled());
    EXPECT_EQ(copied_text(), "Текст");
}

TEST_F(MessageViewTest, FailedLoadLeavesNothingOfThePreviousMessageToActOn) {
    service.add_message(full_message("m2", "Вторая", "b@x.org", "Текст 2", "<p>2</p>"));
    service.add_message(full_message("m1", "Первая", "a@x.org", "Текст 1", "<p>1</p>"));
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "Текст 1"; }));

    // Set up before the click, and good for one reply, so that only the next load of this message
    // fails.
    service.script_once("GET", "/messages/m2", ScriptedReply{.status = 404, .body = "{}"});
    click_row(*window, "m2");
    ASSERT_TRUE(wait_for_status("Письмо не загружено: ошибка сервиса 404")) << status().toStdString();
    EXPECT_EQ(style::text_color(find<QLabel>("status_bar")), style::danger);
    EXPECT_EQ(text_of("detail_subject"), "Ошибка загрузки");
    EXPECT_EQ(text_of("detail_from"), "");
    EXPECT_EQ(pane()->toPlainText(), "");
    // "Копировать" and "HTML" never act on a message other than the one shown.
    EXPECT_FALSE(find<QPushButton>("copy_text_btn")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("show_html_btn")->isEnabled());
    EXPECT_EQ(copied_text(), "before");
    click(find<QPushButton>("show_html_btn"));
    EXPECT_TRUE(html_windows().empty());

    // Going back to the first costs nothing: it is shown from what was loaded.
    click_row(*window, "m1");
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "Текст 1"; }));
    // The one request is the load made after creation; the second showing added none.
    EXPECT_EQ(service.requests("GET", "/messages/m1").size(), 1u);
    click(find<QPushButton>("show_html_btn"));
    const auto opened = html_windows();
    ASSERT_EQ(opened.size(), 1);
    // After the failure the HTML button works again, and with the message now shown.
    EXPECT_EQ(opened[0]->html_text->shown_text(), "<p>1</p>");
}

}  // namespace
}  // namespace skorvane::testing
