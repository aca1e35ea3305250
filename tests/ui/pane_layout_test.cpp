// The reading pane's room: at the start-up size and at the minimum size a
// newsletter's many links leave the text its share of the message card, every
// button shows its whole label, and the split between the list and the pane
// stays where it is whatever message is open. Screenshots are kept as test
// artefacts (pane_<case>.png).
#include <QAbstractScrollArea>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

#include "mail_flow_support.h"
#include "ui/elided_label.h"
#include "ui/html_window.h"
#include "ui/rounded_frame.h"
#include "ui/style.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

// A newsletter with a code, a confirmation link and `links` distinct links in
// all, the unsubscribe one last; every shop link comes twice, as newsletters
// give a picture and a title the same address.
std::string newsletter_html(int links) {
    std::string html = "<html><body><h1>Новости недели</h1>";
    for (int p = 0; p < 6; ++p)
        html += "<p>Абзац новостей номер " + std::to_string(p) +
                ", в котором рассказывается о новых товарах, скидках и событиях недели.</p>";
    html += "<p>Ваш код подтверждения: 482913</p>";
    html += "<p><a href=\"https://accounts.example.com/confirm?t=1\">Подтвердить адрес</a></p>";
    for (int i = 1; i < links - 1; ++i) {
        const std::string href = "https://shop" + std::to_string(i) + ".example.com/item/" + std::to_string(i);
        html += "<p><a href=\"" + href + "\">Товар недели номер " + std::to_string(i) + "</a> <a href=\"" +
                href + "\">Подробнее</a></p>";
    }
    html += "<p><a href=\"https://news.example.com/unsubscribe\">Отписаться</a></p>";
    return html + "</body></html>";
}

const QString newsletter_subject = "Подтвердите адрес и получите новости недели о скидках и товарах";

class PaneLayoutTest : public WindowTest {
protected:
    QImage screenshot(const QString& name) {
        return WindowTest::screenshot(QStringLiteral(SKORVANE_TEST_ARTEFACTS), "pane_" + name);
    }
    QRect in_window(const QWidget* widget) const {
        return QRect(widget->mapTo(window.data(), QPoint(0, 0)), widget->size());
    }
    // Every visible button lies inside the window and is wide enough for its
    // whole label (with the 6 pixels of border and padding its look keeps).
    void expect_whole_labels() {
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (!button->isVisible()) continue;
            SCOPED_TRACE(button->objectName().toStdString());
            EXPECT_TRUE(window->rect().contains(in_window(button)));
            EXPECT_GE(button->width() - 12, button->fontMetrics().horizontalAdvance(button->text()))
                << button->text().toStdString();
        }
    }
};

TEST_F(PaneLayoutTest, ManyLinksLeaveTheTextItsRoomAndEveryLabelIsWhole) {
    service.add_message(
        full_message("news", newsletter_subject.toStdString(), "news@example.org", "", newsletter_html(26)));
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: " + newsletter_subject));
    auto* text = find("detail_text");
    auto* card = find("message_card");
    auto* code = find<QPushButton>("copy_code_btn");
    auto* link = find<QPushButton>("open_link_btn");
    auto* toggle = find<QPushButton>("links_toggle");
    auto* links = find<QLabel>("links_label");
    auto* scroll = find<QScrollArea>("links_scroll");
    ASSERT_TRUE(text && card && code && link && toggle && links && scroll);

    for (const QSize size : {QSize(880, 740), QSize(750, 600)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window->resize(size);
        if (toggle->isChecked()) click(toggle);
        pump(30ms);
        ASSERT_EQ(window->size(), size);
        const QString name = QString::number(size.width());

        // Folded: one line says how many distinct links there are.
        screenshot(name + "_folded");
        EXPECT_EQ(toggle->text(), "Ссылки (26) ▸");
        EXPECT_FALSE(links->isVisible());
        EXPECT_GE(text->height() * 10, card->height() * 6) << text->height() << " of " << card->height();
        EXPECT_EQ(code->text(), "Копировать код 482913");
        EXPECT_EQ(link->text(), "Открыть ссылку");
        EXPECT_FALSE(in_window(code).intersects(in_window(link)));
        EXPECT_TRUE(in_window(card).contains(in_window(code)));
        EXPECT_TRUE(in_window(card).contains(in_window(link)));
        expect_whole_labels();

        // Open: the list scrolls in what the text leaves it, the text keeps
        // its share, and each address is listed once.
        QTest::keyClick(toggle, Qt::Key_Return);
        ASSERT_TRUE(wait_until([&] { return links->isVisible(); }));
        pump(30ms);
        screenshot(name + "_open");
        ASSERT_TRUE(links->isVisible());
        EXPECT_EQ(toggle->text(), "Ссылки (26) ▾");
        EXPECT_GE(text->height() * 10, card->height() * 6) << text->height() << " of " << card->height();
        EXPECT_TRUE(in_window(card).contains(in_window(scroll)));
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(links->text().count("<a href="), 26);
        // The last link, the unsubscribe one, can be scrolled to.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        EXPECT_TRUE(links->text().contains("news.<b>example.com</b>")) << links->text().right(300).toStdString();
        expect_whole_labels();
    }
}

TEST_F(PaneLayoutTest, ListKeepsItsWidthWhateverMessageIsOpen) {
    std::string wide(3000, 'W');
    service.add_message(full_message("narrow", "Коротко", "a@example.org", "Да."));
    service.add_message(full_message("wide", "Одна длинная строка", "b@example.org", wide));
    service.add_message(
        full_message("news", newsletter_subject.toStdString(), "news@example.org", "", newsletter_html(26)));
    for (const QSize size : {QSize(880, 740), QSize(750, 600)}) {
        SCOPED_TRACE(size.width());
        if (window->size() != size) {
            window->resize(size);
            pump(30ms);
        }
        if (service.requests("POST", "/accounts").empty()) create_mailbox();
        int list_width = -1;
        for (const std::string id : {"narrow", "wide", "news", "narrow"}) {
            SCOPED_TRACE(id);
            click_row(*window, id);
            ASSERT_TRUE(wait_until([&] {
                return selected_id(*window) == id && status().startsWith("Письмо загружено: ");
            })) << status().toStdString();
            pump(30ms);
            const int left = find("left_frame")->width(), right = find("right_frame")->width();
            if (list_width < 0) list_width = left;
            EXPECT_EQ(left, list_width);
            // 2 : 3 of the middle, each column with its 10 pixels beside the gap.
            EXPECT_NEAR((left + 10) * 3.0 / 2.0, right + 10, 2.0) << left << " : " << right;
            expect_whole_labels();
        }
        screenshot("wide_" + QString::number(size.width()));
    }
}

TEST_F(PaneLayoutTest, WholeSubjectOnAClickOrEnterAndEscClosesTheHtmlWindow) {
    const QString subject = newsletter_subject + " — и ещё немало слов, которым в двух строках нет места";
    service.add_message(full_message("long", subject.toStdString(), "a@example.org", "", "<p>Привет</p>"));
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: " + subject));
    auto* heading = find<ElidedLabel>("detail_subject");
    ASSERT_FALSE(heading->shows_whole_text());

    answer_next_box("OK");
    click(heading);
    ASSERT_TRUE(wait_until([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].text, subject);

    // The subject is a focus stop, shown by the pane's ring.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.data()));
    heading->setFocus(Qt::TabFocusReason);
    pump(10ms);
    EXPECT_FALSE(find<RoundedFrame>("right_frame")->focus_ring().isEmpty());
    answer_next_box("OK");
    QTest::keyClick(heading, Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return boxes.size() == 2; }));
    EXPECT_EQ(boxes[1].text, subject);

    click(find("show_html_btn"));
    ASSERT_EQ(window->findChildren<HtmlWindow*>().size(), 1);
    QPointer<HtmlWindow> html = window->findChildren<HtmlWindow*>().front();
    html->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(html.data()));
    QTest::keyClick(html->html_text, Qt::Key_Escape);
    EXPECT_TRUE(wait_until([&] { return html.isNull() || !html->isVisible(); }));
}

TEST_F(PaneLayoutTest, FirstStartSaysWhatToDo) {
    auto* list = list_of(*window);
    ASSERT_NE(list->empty_label(), nullptr);
    EXPECT_EQ(list->empty_label()->text(), "Нажмите «Создать», чтобы получить адрес");
    EXPECT_EQ(style::text_color(list->empty_label()), style::muted);
    EXPECT_EQ(list->accessibleDescription(), "Нажмите «Создать», чтобы получить адрес");
    create_mailbox();
    EXPECT_EQ(list->empty_label()->text(), "📭 Нет писем");
    EXPECT_EQ(list->accessibleDescription(), "📭 Нет писем");
}

}  // namespace
}  // namespace skorvane::testing
