// The form behind "▾": a chosen name, domain and provider, the service's
// refusals, and the other provider offered when one does not answer.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <nlohmann/json.hpp>

#include "session/mailboxes.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using nlohmann::json;

std::string port_of(const FakeService& fake) {
    return fake.base().substr(fake.base().rfind(':') + 1);
}

// mail.tm is `service`, mail.gw is `other`: each behind a host name of its own.
class CreateFormTest : public WindowTest {
protected:
    void SetUp() override {
        service.offer_domains(json::array({{{"domain", "old.test"},
                                            {"isActive", true},
                                            {"isPrivate", false},
                                            {"createdAt", "2023-01-01T00:00:00+00:00"}},
                                           {{"domain", "new.test"},
                                            {"isActive", true},
                                            {"isPrivate", false},
                                            {"createdAt", "2025-01-01T00:00:00+00:00"}}}));
        MailWindow::Settings settings = window_settings();
        settings.core.client.base = "http://" + tm_host();
        settings.core.client.resolve = {tm_host() + ":127.0.0.1", gw_host() + ":127.0.0.1"};
        settings.core.other_providers = {{"mail.gw", "http://" + gw_host(), ""}};
        open_window(settings);
    }
    std::string tm_host() const { return "api.mail-tm.test:" + port_of(service); }
    std::string gw_host() const { return "api.mail-gw.test:" + port_of(other); }

    // Opens the form from the keyboard and waits for the provider's domains.
    void open_form(const QString& first_domain) {
        // Qt matches a shortcut only in the active window, so the key press has to wait for the
        // activation. The assertions in this helper end the helper alone; the test that called it
        // goes on.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.data()));
        QTest::keyClick(window.data(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        // A button's shortcut presses it the way a click does, a moment later.
        ASSERT_TRUE(wait_until([&] {
            // A form that does not exist yet counts as not visible, and the wait goes on.
            auto* form = window->findChild<QWidget*>(QStringLiteral("create_form"));
            return form && form->isVisible();
        }));
        auto* domains = find<QComboBox>("create_domain");
        // An empty list gives an empty text here, so this also waits for the provider's answer.
        // The first item is compared, not the current one, because a remembered choice can make
        // another item current.
        ASSERT_TRUE(wait_until([&] { return domains->itemText(0) == first_domain; }))
            << domains->itemText(0).toStdString();
    }
    // A request without a Host header gives "", which no comparison with a host name accepts. An
    // empty log gives an empty list, so callers wait for a request before looping over it.
    static std::vector<std::string> hosts_at(const FakeService& fake) {
        std::vector<std::string> hosts;
        for (const auto& logged : fake.requests()) hosts.push_back(logged.header("Host").value_or(""));
        return hosts;
    }
    // Gives "" when there are not that many registrations or the body has no address, so a
    // comparison fails instead of reading past the end.
    std::string address_sent(const FakeService& fake, std::size_t at = 0) const {
        const auto posted = fake.requests("POST", "/accounts");
        if (posted.size() <= at) return {};
        return json::parse(posted[at].body).value("address", std::string{});
    }
    // A mailbox counts as created once its messages are asked for and "Создать" is enabled again;
    // the button alone would not do, as a failed creation enables it too. `count` is the total of
    // listings in the log of that service, later refreshes included, until clear_requests().
    bool wait_created(const FakeService& fake, std::size_t count) {
        return wait_until([&] {
            return fake.requests("GET", "/messages").size() >= count &&
                   find<QPushButton>("create_btn")->isEnabled();
        });
    }

    // Built with the fixture, so its port is known when SetUp() puts gw_host() into the settings.
    // Its domain is fake.test, which `service` does not offer here, so an address shows where it
    // was registered.
    FakeService other;
};

// The steps build on each other: the second opening relies on the domain chosen in the first, and
// the last one on the provider chosen in the second.
TEST_F(CreateFormTest, ANameAtAChosenDomainOnEitherProvider) {
    open_form(QStringLiteral("@new.test"));
    auto* domains = find<QComboBox>("create_domain");
    EXPECT_EQ(domains->itemText(1), QStringLiteral("@old.test"));
    auto* name = find<QLineEdit>("create_name");
    EXPECT_TRUE(name->hasFocus());
    EXPECT_FALSE(find<QLineEdit>("create_password")->text().isEmpty());
    // Typed with a capital on purpose: the address sent is expected in lower case, "shop-2026".
    QTest::keyClicks(name, QStringLiteral("Shop-2026"));
    // The second item is not the one a fresh form starts with, so old.test in the address proves
    // that the choice was used.
    domains->setCurrentIndex(1);
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(wait_created(service, 1)) << status().toStdString();
    EXPECT_EQ(address_sent(service), "shop-2026@old.test");
    EXPECT_FALSE(find<QWidget>("create_form")->isVisible());
    EXPECT_EQ(find<QLabel>("email_label")->text(), QStringLiteral("📧 shop-2026@old.test"));

    // The form remembers the domain; on mail.gw the domains are mail.gw's.
    open_form(QStringLiteral("@new.test"));
    EXPECT_EQ(domains->currentText(), QStringLiteral("@old.test"));
    find<QComboBox>("create_provider")->setCurrentIndex(1);
    ASSERT_TRUE(wait_until([&] { return domains->itemText(0) == QStringLiteral("@fake.test"); }));
    QTest::keyClick(find<QLineEdit>("create_name"), Qt::Key_Return);
    ASSERT_TRUE(wait_created(other, 1)) << status().toStdString();
    // No name was typed this time, so only the domain is checked.
    EXPECT_TRUE(QString::fromStdString(address_sent(other)).endsWith(QStringLiteral("@fake.test")));
    EXPECT_EQ(service.requests("POST", "/accounts").size(), 1u);

    // The mail.gw mailbox is refreshed at mail.gw, the other one at mail.tm.
    auto* refresh = find<QPushButton>("refresh_btn");
    // The listing that follows a creation has to be over before the logs are cleared, or it could
    // pass for the refresh clicked below.
    ASSERT_TRUE(
        wait_until([&] { return refresh->isEnabled() && refresh->text() == QStringLiteral("Обновить"); }));
    other.clear_requests();
    service.clear_requests();
    click(refresh);
    ASSERT_TRUE(wait_until([&] { return !other.requests("GET", "/messages").empty(); }));
    EXPECT_TRUE(service.requests("GET", "/messages").empty());
    for (const auto& host : hosts_at(other)) EXPECT_EQ(host, gw_host());

    // The provider is remembered too.
    open_form(QStringLiteral("@fake.test"));
    EXPECT_EQ(find<QComboBox>("create_provider")->currentIndex(), 1);
}

// "shop-2026" is registered first, so that the first case meets an address already taken at the
// same domain.
TEST_F(CreateFormTest, ATakenOrMalformedNameKeepsTheFormOpenWithTheNameSelected) {
    struct Case {
        const char* typed;
        QString note;
        bool sent;
    };
    // `sent` says whether the name reaches the service. Only the service can know that a
    // well-formed name is taken, while a space or a length of two, below the least of three, is
    // refused in the window without a request.
    const Case cases[] = {
        {"shop-2026", QStringLiteral("Адрес уже занят"), true},
        {"shop 2026",
         QStringLiteral("Имя: строчные латинские буквы, цифры, «.», «-» и «_», от 3 до 64 знаков"), false},
        {"ab", QStringLiteral("Имя: строчные латинские буквы, цифры, «.», «-» и «_», от 3 до 64 знаков"),
         false},
    };
    open_form(QStringLiteral("@new.test"));
    auto* name = find<QLineEdit>("create_name");
    QTest::keyClicks(name, QStringLiteral("shop-2026"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(wait_created(service, 1));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Counted anew for each case, since a refused registration is logged too: the taken name
        // raises the count from 1 to 2, and the malformed ones leave it at 2.
        const std::size_t posted = service.requests("POST", "/accounts").size();
        open_form(QStringLiteral("@new.test"));
        name->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(name, Qt::Key_Return);
        auto* note = find<QLabel>("create_note");
        ASSERT_TRUE(wait_until([&] { return note->isVisible() && note->text() == c.note; }))
            << note->text().toStdString();
        EXPECT_TRUE(find<QWidget>("create_form")->isVisible());
        // The whole name is selected, so typing replaces it at once.
        EXPECT_EQ(name->selectedText(), QString::fromUtf8(c.typed));
        EXPECT_TRUE(name->hasFocus());
        EXPECT_EQ(service.requests("POST", "/accounts").size(), posted + (c.sent ? 1 : 0));
        EXPECT_TRUE(find<QPushButton>("create_btn")->isEnabled());
    }
    // The one mailbox is the one made before the loop; no refused name added another.
    EXPECT_EQ(find<Mailboxes>("mailboxes")->all().size(), 1u);
}

TEST_F(CreateFormTest, AProviderThatFailsOffersTheOtherAndOnlyTheClickUsesIt) {
    ScriptedReply down;
    down.status = 503;
    service.script("GET", "/domains", down);
    click(find<QPushButton>("create_btn"));
    ASSERT_TRUE(wait_for_status(QStringLiteral("Сбой на стороне mail.tm, ошибка 503 — создать на mail.gw?")));
    auto* offer = find<QPushButton>("fallback_btn");
    ASSERT_TRUE(offer->isVisible());
    EXPECT_EQ(offer->text(), QStringLiteral("Создать на mail.gw"));
    // Nothing goes to mail.gw by itself.
    pump(std::chrono::milliseconds(300));
    EXPECT_TRUE(other.requests().empty());
    EXPECT_TRUE(boxes.empty());

    click(offer);
    ASSERT_TRUE(wait_created(other, 1)) << status().toStdString();
    EXPECT_FALSE(offer->isVisible());
    EXPECT_TRUE(QString::fromStdString(address_sent(other)).endsWith(QStringLiteral("@fake.test")));
    EXPECT_EQ(service.requests("POST", "/accounts").size(), 0u);
    for (const auto& host : hosts_at(other)) EXPECT_EQ(host, gw_host());
}

TEST_F(CreateFormTest, TheOfferTakesTheChosenNameAlongToTheOthersNewestDomain) {
    ScriptedReply down;
    down.status = 503;
    service.script("POST", "/accounts", down);
    open_form(QStringLiteral("@new.test"));
    auto* name = find<QLineEdit>("create_name");
    QTest::keyClicks(name, QStringLiteral("shop-2026"));
    const std::string password = find<QLineEdit>("create_password")->text().toStdString();
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(wait_for_status(QStringLiteral("Сбой на стороне mail.tm, ошибка 503 — создать на mail.gw?")));
    EXPECT_TRUE(find<QWidget>("create_form")->isVisible());
    EXPECT_TRUE(other.requests().empty());

    click(find<QPushButton>("fallback_btn"));
    ASSERT_TRUE(wait_created(other, 1)) << status().toStdString();
    const auto posted = other.requests("POST", "/accounts");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(json::parse(posted[0].body),
              (json{{"address", "shop-2026@fake.test"}, {"password", password}}));
}

// A 429 is an answer from a working provider, unlike the 503 above, so the form shows the wait
// from Retry-After, 30 seconds, and does not send the user elsewhere.
TEST_F(CreateFormTest, AnAnswerOtherThanAFailureOfTheProviderOffersNothing) {
    ScriptedReply limited;
    limited.status = 429;
    limited.headers = {{"Retry-After", "30"}};
    service.script_once("POST", "/accounts", limited);
    open_form(QStringLiteral("@new.test"));
    QTest::keyClick(find<QLineEdit>("create_name"), Qt::Key_Return);
    auto* note = find<QLabel>("create_note");
    ASSERT_TRUE(wait_until([&] { return note->isVisible(); }));
    EXPECT_EQ(note->text(), QStringLiteral("Сервис просит подождать 30 с перед новым ящиком"));
    EXPECT_FALSE(find<QPushButton>("fallback_btn")->isVisible());
    EXPECT_TRUE(other.requests("POST", "/accounts").empty());
}

TEST_F(CreateFormTest, BehavesAsADialog) {
    open_form(QStringLiteral("@new.test"));
    auto* form = find<QWidget>("create_form");
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    // The frame is the form's own choice, so that the window manager adds no
    // minimise or maximise button of its own.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    // No label shows an "&": each marks a mnemonic that moves to its field.
    const std::pair<QString, const char*> mnemonics[] = {{QStringLiteral("&Имя"), "create_name"},
                                                         {QStringLiteral("&Домен"), "create_domain"},
                                                         {QStringLiteral("&Сервис"), "create_provider"},
                                                         {QStringLiteral("&Пароль"), "create_password"}};
    for (const auto& [text, field] : mnemonics) {
        QLabel* label = nullptr;
        for (QLabel* each : form->findChildren<QLabel*>())
            if (each->text() == text) label = each;
        ASSERT_TRUE(label) << text.toStdString();
        EXPECT_EQ(label->buddy(), find<QWidget>(field)) << text.toStdString();
    }
    for (QLabel* each : form->findChildren<QLabel*>()) {
        if (each->text().contains(QLatin1Char('&'))) {
            EXPECT_TRUE(each->buddy()) << each->text().toStdString();
        }
    }
    QTest::sendKeyEvent(QTest::Press, find<QWidget>("create_name"), Qt::Key(QChar(u'П').unicode()),
                        QStringLiteral("п"), Qt::AltModifier);
    EXPECT_TRUE(find<QWidget>("create_password")->hasFocus());

    // Under the password, that it stays as it is.
    auto* note = find<QLabel>("create_password_note");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    // and where it can be copied later.
    EXPECT_EQ(note->text(),
              QStringLiteral("Пароль нельзя изменить; скопировать его можно и потом: «⋯» → «Копировать пароль»"));
    EXPECT_GT(note->geometry().top(), find<QWidget>("create_password")->geometry().bottom());
    // Kept for a person to look at.
    QDir().mkpath(QStringLiteral(SKORVANE_TEST_ARTEFACTS));
    form->grab().save(QStringLiteral(SKORVANE_TEST_ARTEFACTS "/create_form.png"));

    // "Отмена" and Escape close it, and nothing is created.
    auto* cancel = find<QPushButton>("create_cancel");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), QStringLiteral("Отмена"));
    click(cancel);
    EXPECT_FALSE(form->isVisible());
    open_form(QStringLiteral("@new.test"));
    QTest::keyClick(find<QLineEdit>("create_name"), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(service.requests("POST", "/accounts").empty());
}

}  // namespace
}  // namespace skorvane::testing
