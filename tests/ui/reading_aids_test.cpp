// The code and the link the user came for, through the window: the buttons of
// the reading pane, the list of the message's links, and the browser opener
// (replaced here), which only a click ever reaches.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "mail_flow_support.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

class ReadingAidsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window->open_url = [this](const QUrl& url) {
            opened.push_back(url.toString(QUrl::FullyEncoded).toStdString());
            return true;
        };
    }
    // Opens the message of `id` and waits until its text is on screen.
    void open(const std::string& id) {
        click_row(*window, id);
        ASSERT_TRUE(wait_until([&] {
            return window->selected_id == id && !window->current_message_text.isEmpty() &&
                   window->detail_text->toPlainText() == window->current_message_text;
        }));
    }
    std::vector<std::string> opened;
};

const std::string signup_html = R"(<html><body>
<table><tr><td style="font-size:28px;font-weight:bold">482913</td></tr></table>
<p>Введите этот код подтверждения, чтобы завершить регистрацию.</p>
<p><a href="https://accounts.example.com/confirm?token=abc&amp;u=7">Подтвердить адрес</a></p>
<p><a href="https://example.com/unsubscribe?u=7">Отписаться</a> ·
<a href="https://twitter.com/example">Twitter</a></p>
<img src="https://track.example.com/open.gif" width="1" height="1">
</body></html>)";

TEST_F(ReadingAidsTest, CodeAndLinkOfASignUpMailAreOneClickAway) {
    service.add_message(full_message("signup", "Подтвердите регистрацию", "no-reply@example.com", "", signup_html));
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return window->status_bar->text() == "Письмо загружено: Подтвердите регистрацию"; }));

    ASSERT_TRUE(window->verification_bar->isVisible());
    ASSERT_TRUE(window->copy_code_btn->isVisible());
    EXPECT_EQ(window->copy_code_btn->text(), "Копировать код 482913");
    ASSERT_TRUE(window->open_link_btn->isVisible());
    EXPECT_TRUE(window->open_link_btn->toolTip().contains("accounts.example.com"));
    // Nothing is opened on its own.
    pump(50ms);
    EXPECT_TRUE(opened.empty());

    click(window->copy_code_btn);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "482913");
    EXPECT_EQ(window->copy_code_btn->text(), "✅");
    EXPECT_EQ(window->status_bar->text(), "✅ Код скопирован");
    ASSERT_TRUE(wait_until([&] { return window->copy_code_btn->text() == "Копировать код 482913"; }, 4s));

    click(window->open_link_btn);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://accounts.example.com/confirm?token=abc&u=7");

    // Every link is listed with where it leads; a click on one opens it.
    ASSERT_TRUE(window->links_label->isVisible());
    const QString list = window->links_label->text();
    EXPECT_TRUE(list.contains("Подтвердить адрес")) << list.toStdString();
    EXPECT_TRUE(list.contains("Отписаться"));
    EXPECT_TRUE(list.contains("twitter.com"));
    const auto& links = window->current_links;
    const auto unsubscribe = std::find_if(links.begin(), links.end(), [](const MessageLink& l) {
        return l.url == "https://example.com/unsubscribe?u=7";
    });
    ASSERT_NE(unsubscribe, links.end());
    emit window->links_label->linkActivated(QString::number(unsubscribe - links.begin()));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], "https://example.com/unsubscribe?u=7");
}

TEST_F(ReadingAidsTest, AddressesInPlainTextAreListedAndOpenOnlyOnAClick) {
    service.add_message(full_message("plain", "Ваш код", "a@example.org",
                                     "Код для входа: 771 204\nИли перейдите: https://login.example.net/magic?k=9.\n"
                                     "Вопросы: help@example.net"));
    service.add_message(full_message("news", "Новости недели", "news@example.org",
                                     "Скидки до 50% до 31.12.2026, заказ №123456. Звоните +7 495 123-45-67."));
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return window->status_bar->text() == "Письмо загружено: Новости недели"; }));
    // A newsletter gives neither button.
    EXPECT_FALSE(window->verification_bar->isVisible());
    EXPECT_FALSE(window->copy_code_btn->isVisible());

    open("plain");
    EXPECT_EQ(window->copy_code_btn->text(), "Копировать код 771204");
    ASSERT_TRUE(window->links_label->isVisible());
    std::vector<std::string> urls;
    for (const auto& link : window->current_links) urls.push_back(link.url);
    EXPECT_EQ(urls, (std::vector<std::string>{"https://login.example.net/magic?k=9", "mailto:help@example.net"}));
    EXPECT_TRUE(opened.empty());
    emit window->links_label->linkActivated("1");
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:help@example.net"});
}

TEST_F(ReadingAidsTest, OnlyWebAndMailAddressesAreEverOpened) {
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x", "data:text/html,x"}) {
        window->open_address(refused);
        EXPECT_TRUE(window->status_bar->text().startsWith("Такие ссылки не открываются")) << refused;
    }
    EXPECT_TRUE(opened.empty());
    window->open_address("HTTPS://example.org/ok");
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ReadingAidsTest, FailedLoadLeavesNoButtonsOfThePreviousMessage) {
    service.add_message(full_message("second", "Второе", "b@example.org", "Просто текст"));
    service.add_message(full_message("signup", "Код", "a@example.org", "Ваш код подтверждения: 482913"));
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return window->copy_code_btn->isVisible(); }));
    service.script_once("GET", "/messages/second", {.status = 500, .body = "{}"});
    click_row(*window, "second");
    ASSERT_TRUE(wait_until([&] { return window->status_bar->text().startsWith("Ошибка загрузки"); }));
    EXPECT_FALSE(window->verification_bar->isVisible());
    EXPECT_FALSE(window->links_label->isVisible());
    EXPECT_TRUE(window->current_code.isEmpty());
    QGuiApplication::clipboard()->setText("before");
    window->copy_code();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

}  // namespace
}  // namespace skorvane::testing
