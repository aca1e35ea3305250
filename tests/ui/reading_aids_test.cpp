// The code and the link the user came for, through the window: the buttons of
// the reading pane, the list of the message's links, and the browser opener
// (replaced here), which only a click ever reaches.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include "mail_flow_support.h"
#include "ui/outside_text.h"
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

// A sender who wants a link taken for another: an override left open in one
// text, a text that names another domain, a host spelt with a Cyrillic letter.
const std::string hostile_html = R"(<html><body>
<p>Подтвердите вход: <a href="https://xn--pypal-4ve.com/confirm?t=1">Подтвердить адрес</a></p>
<p><a href="https://evil.example/a">&#x202E;moc.lapyap</a></p>
<p><a href="https://paypal.com.evil.example/login">https://paypal.com/login</a></p>
<p><a href="https://www.paypal.com/help">PayPal.com</a></p>
<p><a href="mailto:billing@evil.example?subject=x">support@paypal.com</a></p>
</body></html>)";

TEST_F(ReadingAidsTest, HostileLinksShowWhereTheyReallyLead) {
    service.add_message(full_message("hostile", "Подтвердите вход", "service@paypal.example", "", hostile_html));
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return window->status_bar->text() == "Письмо загружено: Подтвердите вход"; }));

    // The homograph shows in ASCII on the button and after opening it.
    ASSERT_TRUE(window->open_link_btn->isVisible());
    EXPECT_EQ(window->open_link_btn->accessibleDescription(), "Откроется в браузере: xn--pypal-4ve.com");
    EXPECT_EQ(window->open_link_btn->toolTip(), tip_text("Откроется в браузере: xn--pypal-4ve.com"));
    click(window->open_link_btn);
    EXPECT_EQ(window->status_bar->text(), "Открыто: xn--pypal-4ve.com");

    const QString list = window->links_label->text();
    EXPECT_FALSE(std::any_of(list.begin(), list.end(), [](QChar c) { return is_bidi_control(c.unicode()); }))
        << list.toStdString();
    QTextDocument shown;
    shown.setHtml(list);
    shown.setTextWidth(4000);
    QStringList lines;
    for (QTextBlock block = shown.begin(); block.isValid(); block = block.next()) {
        lines << block.text();
        // Each link is a block of its own, laid out left to right whatever
        // the text before it opened: its characters go rightwards.
        EXPECT_EQ(block.blockFormat().layoutDirection(), Qt::LeftToRight) << block.text().toStdString();
        EXPECT_EQ(block.textDirection(), Qt::LeftToRight) << block.text().toStdString();
        shown.documentLayout()->blockBoundingRect(block);  // lays the block out
        const QTextLine line = block.layout()->lineAt(0);
        ASSERT_TRUE(line.isValid());
        const int host_end = static_cast<int>(block.text().indexOf(u' '));
        for (int i = 0; i < host_end; ++i)
            EXPECT_LT(line.cursorToX(i), line.cursorToX(i + 1)) << block.text().toStdString() << " at " << i;
    }
    EXPECT_EQ(lines, (QStringList{
                         "xn--pypal-4ve.com — Подтвердить адрес",
                         "evil.example — moc.lapyap",
                         "paypal.com.evil.example — https://paypal.com/login ⚠ ведёт на другой адрес",
                         "www.paypal.com — PayPal.com",
                         "billing@evil.example — support@paypal.com ⚠ ведёт на другой адрес",
                         // The addresses the text of the mail shows are links of their own.
                         "paypal.com — https://paypal.com/login",
                         "support@paypal.com — support@paypal.com",
                     }));

    // The registrable domain is bold; the link is the index of the list entry.
    const QTextBlock third = shown.findBlockByNumber(2);
    QStringList bold;
    QStringList anchors;
    for (auto it = third.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.charFormat().fontWeight() >= QFont::Bold) bold << fragment.text();
        if (fragment.charFormat().isAnchor()) anchors << fragment.charFormat().anchorHref();
    }
    EXPECT_EQ(bold, QStringList{"evil.example"});
    EXPECT_EQ(anchors, QStringList{"2"});

    // The tool tip over a misnamed link names both domains.
    emit window->links_label->linkHovered("2");
    EXPECT_EQ(window->links_label->toolTip(),
              tip_text("⚠ Текст ссылки называет paypal.com, а ведёт она на evil.example"));
    emit window->links_label->linkHovered("3");
    EXPECT_EQ(window->links_label->toolTip(), tip_text("Ведёт на www.paypal.com"));
    emit window->links_label->linkHovered("");
    EXPECT_TRUE(window->links_label->toolTip().isEmpty());
}

TEST_F(ReadingAidsTest, MailLinksOpenWithTheAddressAlone) {
    const struct {
        const char* link;
        const char* opened;  // "" for nothing opened
        const char* status;
    } cases[] = {
        {"mailto:help@example.net?bcc=spy@evil.example&body=hi", "mailto:help@example.net",
         "Открыто: help@example.net"},
        {"MAILTO:help@example.net?subject=x&attach=/etc/passwd#top", "mailto:help@example.net",
         "Открыто: help@example.net"},
        {"mailto:help@example.net?&cc=spy@evil.example", "mailto:help@example.net", "Открыто: help@example.net"},
        {"mailto:?to=spy@evil.example", "", "В ссылке нет адреса"},
    };
    for (const auto& c : cases) {
        opened.clear();
        window->open_address(c.link);
        EXPECT_EQ(opened, std::string(c.opened).empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.opened})
            << c.link;
        EXPECT_EQ(window->status_bar->text(), c.status) << c.link;
    }
}

}  // namespace
}  // namespace skorvane::testing
