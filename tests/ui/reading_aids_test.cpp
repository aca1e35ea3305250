// The code and the link the user came for, through the window: the buttons of
// the reading pane, the list of the message's links, and the browser opener
// (replaced here), which only a click ever reaches.
#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include "mail_flow_support.h"
#include "ui/outside_text.h"
#include "ui/style.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

class ReadingAidsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window->set_url_opener([this](const QUrl& url) {
            opened.push_back(url.toString(QUrl::FullyEncoded).toStdString());
            return true;
        });
    }
    // Opens the message of `id` and waits until it is on screen.
    void open(const std::string& id) {
        click_row(*window, id);
        ASSERT_TRUE(wait_until([&] {
            return selected_id(*window) == id && status().startsWith("Письмо загружено: ") &&
                   find<QPushButton>("copy_text_btn")->isEnabled();
        })) << status().toStdString();
    }
    QLabel* links() const { return find<QLabel>("links_label"); }
    QPushButton* links_toggle() const { return find<QPushButton>("links_toggle"); }
    // Unfolds the list of links with a click on its line.
    void open_links() {
        ASSERT_TRUE(links_toggle()->isVisible());
        ASSERT_FALSE(links()->isVisible());
        click(links_toggle());
        ASSERT_TRUE(links()->isVisible());
    }
    QPushButton* code_button() const { return find<QPushButton>("copy_code_btn"); }
    QPushButton* link_button() const { return find<QPushButton>("open_link_btn"); }
    QWidget* verification_bar() const { return find("verification_bar"); }
    // The user activates the link listed at `index`.
    void activate_link(int index) { emit links()->linkActivated(QString::number(index)); }
    // The lines of the list of links, as they read.
    QStringList listed_links() const {
        QTextDocument shown;
        shown.setHtml(links()->text());
        QStringList lines;
        for (QTextBlock block = shown.begin(); block.isValid(); block = block.next())
            if (!block.text().isEmpty()) lines << block.text();
        return lines;
    }
    // What each link of the list opens, in list order ("" for nothing).
    std::vector<std::string> opened_by_each_link() {
        std::vector<std::string> each;
        for (int i = 0; i < static_cast<int>(listed_links().size()); ++i) {
            opened.clear();
            activate_link(i);
            each.push_back(opened.empty() ? std::string() : opened.back());
        }
        opened.clear();
        return each;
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
    service.add_message(
        full_message("signup", "Подтвердите регистрацию", "no-reply@example.com", "", signup_html));
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Подтвердите регистрацию"));

    ASSERT_TRUE(verification_bar()->isVisible());
    ASSERT_TRUE(code_button()->isVisible());
    EXPECT_EQ(code_button()->text(), "Копировать код 482913");
    ASSERT_TRUE(link_button()->isVisible());
    EXPECT_TRUE(link_button()->toolTip().contains("accounts.example.com"));
    // Nothing is opened on its own.
    pump(50ms);
    EXPECT_TRUE(opened.empty());

    click(code_button());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "482913");
    EXPECT_EQ(code_button()->text(), "✅");
    EXPECT_EQ(status(), "✅ Код скопирован");
    ASSERT_TRUE(wait_until([&] { return code_button()->text() == "Копировать код 482913"; }, 4s));

    click(link_button());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://accounts.example.com/confirm?token=abc&u=7");

    // Every link is listed with where it leads; a click on one opens it.
    EXPECT_EQ(links_toggle()->text(), "Ссылки (3) ▸");
    open_links();
    EXPECT_EQ(links_toggle()->text(), "Ссылки (3) ▾");
    EXPECT_EQ(listed_links(), (QStringList{"accounts.example.com — Подтвердить адрес",
                                           "example.com — Отписаться", "twitter.com — Twitter"}));
    EXPECT_EQ(
        opened_by_each_link(),
        (std::vector<std::string>{"https://accounts.example.com/confirm?token=abc&u=7",
                                  "https://example.com/unsubscribe?u=7", "https://twitter.com/example"}));
    activate_link(1);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/unsubscribe?u=7"});
    EXPECT_EQ(status(), "Открыто: example.com");
}

TEST_F(ReadingAidsTest, AddressesInPlainTextAreListedAndOpenOnlyOnAClick) {
    service.add_message(
        full_message("plain", "Ваш код", "a@example.org",
                     "Код для входа: 771 204\nИли перейдите: https://login.example.net/magic?k=9.\n"
                     "Вопросы: help@example.net"));
    service.add_message(
        full_message("news", "Новости недели", "news@example.org",
                     "Скидки до 50% до 31.12.2026, заказ №123456. Звоните +7 495 123-45-67."));
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Новости недели"));
    // A newsletter gives neither button, nor any link.
    EXPECT_FALSE(verification_bar()->isVisible());
    EXPECT_FALSE(code_button()->isVisible());
    EXPECT_FALSE(links()->isVisible());
    EXPECT_FALSE(links_toggle()->isVisible());

    open("plain");
    EXPECT_EQ(code_button()->text(), "Копировать код 771204");
    open_links();
    EXPECT_EQ(listed_links().size(), 2);
    EXPECT_TRUE(opened.empty());
    activate_link(1);
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:help@example.net"});
    EXPECT_EQ(opened_by_each_link(),
              (std::vector<std::string>{"https://login.example.net/magic?k=9", "mailto:help@example.net"}));
}

TEST_F(ReadingAidsTest, OnlyWebAndMailAddressesAreEverOpened) {
    const std::string html =
        R"html(<p><a href="file:///etc/passwd">файл</a> <a href="javascript:alert(1)">скрипт</a>
<a href="ftp://example.org/x">ftp</a> <a href="data:text/html,x">данные</a>
<a href="http://exa mple.org/">пробел</a> <a href="HTTPS://example.org/ok">годная</a></p>)html";
    service.add_message(full_message("schemes", "Ссылки", "a@example.org", "", html));
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Ссылки"));
    // Other schemes are not even listed; of those listed, an address that is
    // no address is refused with a word, the rest open on a click.
    const QStringList lines = listed_links();
    ASSERT_EQ(lines.size(), 2) << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines[0].endsWith(" — пробел")) << lines[0].toStdString();
    EXPECT_TRUE(opened.empty());
    activate_link(0);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(status(), "Такие ссылки не открываются: http");
    EXPECT_EQ(style::text_color(find<QLabel>("status_bar")), style::danger);
    activate_link(1);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/ok"});
    EXPECT_EQ(status(), "Открыто: example.org");
    // Nothing past the end of the list.
    opened.clear();
    for (const char* index : {"2", "-1", "", "x"}) emit links()->linkActivated(index);
    EXPECT_TRUE(opened.empty());
}

TEST_F(ReadingAidsTest, FailedLoadLeavesNoButtonsOfThePreviousMessage) {
    service.add_message(full_message("second", "Второе", "b@example.org", "Просто текст"));
    service.add_message(full_message("signup", "Код", "a@example.org",
                                     "Ваш код подтверждения: 482913, https://example.org/confirm"));
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return code_button()->isVisible() && links_toggle()->isVisible(); }));
    open_links();
    service.script_once("GET", "/messages/second", {.status = 500, .body = "{}"});
    click_row(*window, "second");
    ASSERT_TRUE(wait_until([&] { return status().startsWith("Письмо не загружено: "); }));
    EXPECT_FALSE(verification_bar()->isVisible());
    EXPECT_FALSE(links()->isVisible());
    EXPECT_FALSE(links_toggle()->isVisible());
    // Even a click that reached the hidden buttons or a stale link has nothing
    // to act on.
    QGuiApplication::clipboard()->setText("before");
    code_button()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    link_button()->click();
    activate_link(0);
    EXPECT_TRUE(opened.empty());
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
    service.add_message(
        full_message("hostile", "Подтвердите вход", "service@paypal.example", "", hostile_html));
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Подтвердите вход"));

    // The homograph shows in ASCII on the button and after opening it.
    ASSERT_TRUE(link_button()->isVisible());
    EXPECT_EQ(link_button()->accessibleDescription(), "Откроется в браузере: xn--pypal-4ve.com");
    EXPECT_EQ(link_button()->toolTip(), tip_text("Откроется в браузере: xn--pypal-4ve.com"));
    click(link_button());
    EXPECT_EQ(status(), "Открыто: xn--pypal-4ve.com");

    const QString list = links()->text();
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
    emit links()->linkHovered("2");
    EXPECT_EQ(links()->toolTip(),
              tip_text("⚠ Текст ссылки называет paypal.com, а ведёт она на evil.example"));
    emit links()->linkHovered("3");
    EXPECT_EQ(links()->toolTip(), tip_text("Ведёт на www.paypal.com"));
    emit links()->linkHovered("");
    EXPECT_TRUE(links()->toolTip().isEmpty());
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
        {"mailto:help@example.net?&cc=spy@evil.example", "mailto:help@example.net",
         "Открыто: help@example.net"},
        {"mailto:?to=spy@evil.example", "", "В ссылке нет адреса"},
    };
    std::string html;
    for (const auto& c : cases) html += std::string("<p><a href=\"") + c.link + "\">написать</a></p>";
    service.add_message(full_message("mail", "Пишите", "a@example.org", "", html));
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Пишите"));
    ASSERT_EQ(listed_links().size(), static_cast<qsizetype>(std::size(cases)));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const auto& c = cases[i];
        opened.clear();
        activate_link(i);
        EXPECT_EQ(opened, std::string(c.opened).empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.opened})
            << c.link;
        EXPECT_EQ(status(), c.status) << c.link;
    }
}

}  // namespace
}  // namespace skorvane::testing
