// A mailbox is not lost by one key, and any mailbox can be come back to:
// quitting with mailboxes that are not kept asks first, the password of a
// random one can be had, and one made before opens by its address and
// password at the provider its domain is at.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <nlohmann/json.hpp>

#include "mail_flow_support.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

class ComeBackTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        auto settings = window_settings();
        settings.confirm_quit = true;
        open_window(settings);
    }
    void quit() {
        // The keys reach the window once it is in front again, after a box.
        window->activateWindow();
        ASSERT_TRUE(wait_until([&] { return window->isActiveWindow(); }));
        QTest::keyClick(window.data(), Qt::Key_Q, Qt::ControlModifier);
    }
};

TEST_F(ComeBackTest, QuittingWithUnkeptMailboxesAsksOnceAndNoKeepsTheWindow) {
    create_mailbox();
    create_mailbox();
    answer_next_box("Нет");
    quit();
    pump(100ms);
    ASSERT_EQ(boxes.size(), 1u) << "no question before quitting";
    EXPECT_TRUE(boxes[0].text.startsWith("Ящиков не сохранено: 2. Закрыть программу?")) << boxes[0].text.toStdString();
    EXPECT_FALSE(boxes[0].buttons.contains("Сохранить и закрыть")) << "keeping offered without a secret store";
    ASSERT_FALSE(window.isNull()) << "«Нет» closed the window";
    EXPECT_TRUE(window->isVisible());

    answer_next_box("Да");
    quit();
    ASSERT_TRUE(wait_until([&] { return window.isNull(); })) << "«Да» left the window open";
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(ComeBackTest, QuittingWithNothingOpenAsksNothing) {
    quit();
    ASSERT_TRUE(wait_until([&] { return window.isNull(); }));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ComeBackTest, AClosedMailboxIsTakenBackWithItsListAndPlaceWithoutANewLogin) {
    service.add_message(full_message("m2", "Второе", "a@shop.example", "т"));
    service.add_message(full_message("m1", "Код", "a@shop.example", "Ваш код: 583016"));
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return row_of(*window, "m2").has_value(); }));
    click_row(*window, "m2");
    ASSERT_TRUE(wait_until([&] { return selected_id(*window) == "m2"; }));
    const QString address = find<QLabel>("email_label")->text();
    const auto logins = service.requests("POST", "/token").size();
    const auto made = service.requests("POST", "/accounts").size();

    window->activateWindow();
    ASSERT_TRUE(wait_until([&] { return window->isActiveWindow(); }));
    QTest::keyClick(window.data(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(find<QLabel>("email_label")->text(), "📭 Почта не создана");
    auto* take_back = find<QPushButton>("return_mailbox_btn");
    ASSERT_TRUE(take_back->isVisible()) << status().toStdString();
    EXPECT_TRUE(status().contains("Вернуть")) << status().toStdString();
    // What was on the wire at the close may still reach the service; nothing after it.
    pump(200ms);
    const auto lists = service.requests("GET", "/messages").size();
    pump(200ms);
    EXPECT_EQ(service.requests("GET", "/messages").size(), lists) << "a closed mailbox still asks the service";

    QTest::keyClick(window.data(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&] { return find<QLabel>("email_label")->text() == address; }));
    EXPECT_FALSE(take_back->isVisible());
    EXPECT_EQ(selected_id(*window), "m2") << "its place was lost";
    EXPECT_TRUE(row_of(*window, "m1").has_value());
    EXPECT_EQ(service.requests("POST", "/token").size(), logins) << "taken back with a new login";
    EXPECT_EQ(service.requests("POST", "/accounts").size(), made);
    // And it lives again: its refresh asks the service.
    click(find<QPushButton>("refresh_btn"));
    EXPECT_TRUE(wait_until([&] { return service.requests("GET", "/messages").size() > lists; }));
}

TEST_F(ComeBackTest, AfterItsTimeAClosedMailboxIsGoneAndTheOfferWithIt) {
    auto settings = window_settings();
    settings.return_grace = 300ms;
    open_window(settings);
    create_mailbox();
    click(find<QPushButton>("close_mailbox_btn"));
    auto* take_back = find<QPushButton>("return_mailbox_btn");
    ASSERT_TRUE(take_back->isVisible());
    ASSERT_TRUE(wait_until([&] { return !take_back->isVisible(); })) << "the offer outlived the mailbox";
    EXPECT_FALSE(status().contains("Вернуть")) << status().toStdString();
    window->activateWindow();
    ASSERT_TRUE(wait_until([&] { return window->isActiveWindow(); }));
    QTest::keyClick(window.data(), Qt::Key_Z, Qt::ControlModifier);
    pump(100ms);
    EXPECT_EQ(find<QLabel>("email_label")->text(), "📭 Почта не создана");
}

TEST_F(ComeBackTest, ARandomMailboxsPasswordIsCopiedAsASecret) {
    create_mailbox();
    const auto made = service.requests("POST", "/accounts");
    ASSERT_FALSE(made.empty());
    const std::string password = nlohmann::json::parse(made.back().body).at("password");
    ASSERT_FALSE(password.empty());

    auto* copy = window->findChild<QAction*>(QStringLiteral("copy_password_action"));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text().toStdString(), password);
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), "secret");
    EXPECT_TRUE(status().contains("Пароль скопирован")) << status().toStdString();
    EXPECT_FALSE(status().contains(QString::fromStdString(password))) << "the password on the status line";
}

// mail.tm is `service` at fake.test, mail.gw is `other` at other.test.
class LogInExistingTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        other.offer_domains(nlohmann::json::array({{{"domain", "other.test"},
                                                    {"isActive", true},
                                                    {"isPrivate", false},
                                                    {"createdAt", "2024-01-01T00:00:00+00:00"}}}));
        auto settings = window_settings();
        settings.core.other_providers = {{"mail.gw", other.base(), ""}};
        open_window(settings);
    }
    // Ctrl+O, the address and password typed, Enter.
    void log_in(const QString& address, const QString& password) {
        window->activateWindow();
        ASSERT_TRUE(wait_until([&] { return window->isActiveWindow(); }));
        QTest::keyClick(window.data(), Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(wait_until([&] { return form() && form()->isVisible(); })) << "Ctrl+O opened no form";
        auto* address_edit = form()->findChild<QLineEdit*>(QStringLiteral("login_address"));
        auto* password_edit = form()->findChild<QLineEdit*>(QStringLiteral("login_password"));
        ASSERT_TRUE(address_edit && password_edit);
        address_edit->setText(address);
        password_edit->setText(password);
        QTest::keyClick(password_edit, Qt::Key_Return);
    }
    QWidget* form() const { return window->findChild<QWidget*>(QStringLiteral("login_form")); }
    QString note() const {
        auto* label = form()->findChild<QLabel*>(QStringLiteral("login_note"));
        return label && label->isVisible() ? label->text() : QString();
    }
    FakeService other;
};

TEST_F(LogInExistingTest, AMailboxMadeElsewhereOpensAtTheProviderOfItsDomain) {
    struct Case {
        const char* what;
        FakeService* at;
        FakeService* not_at;
        std::string address;
    };
    const Case cases[] = {
        {"mail.tm's domain", &service, &other, "old-friend@fake.test"},
        {"mail.gw's domain", &other, &service, "travel@other.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.at->add_account(c.address, "Kx7pQ2m9");
        c.at->add_message_to(c.address, full_message("old-1", "Сброс пароля", "noreply@shop.example",
                                                      "Код для входа: 583016"));
        c.not_at->clear_requests();
        log_in(QString::fromStdString(c.address), "Kx7pQ2m9");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(wait_until([&] { return !form()->isVisible(); })) << note().toStdString();
        ASSERT_TRUE(wait_until([&] { return row_of(*window, "old-1").has_value(); }))
            << "its mail never showed";
        EXPECT_TRUE(c.not_at->requests("POST", "/token").empty()) << "tried at the provider it is not at";
        auto* shown = find<QComboBox>("mailbox_switch");
        EXPECT_TRUE(shown->isVisible() ? shown->currentText().contains(QString::fromStdString(c.address))
                                       : find<QLabel>("email_label")->text().contains(QString::fromStdString(c.address)));
    }
    // The same address again switches to it instead of opening it twice.
    const std::size_t tokens = service.requests("POST", "/token").size();
    log_in("old-friend@fake.test", "Kx7pQ2m9");
    ASSERT_TRUE(wait_until([&] { return !form()->isVisible(); }));
    EXPECT_EQ(service.requests("POST", "/token").size(), tokens);
    EXPECT_TRUE(find<QComboBox>("mailbox_switch")->currentText().contains("old-friend@fake.test"));
}

TEST_F(LogInExistingTest, AWrongPasswordOrAWaitIsSaidAndWhatWasTypedStays) {
    service.add_account("me@fake.test", "right-one");
    struct Case {
        const char* what;
        std::optional<ScriptedReply> token;
        QString password;
        QString words;
    };
    const Case cases[] = {
        {"a wrong password", std::nullopt, "wrong-one", "Неверный адрес или пароль"},
        {"the service's wait", ScriptedReply{.status = 429, .headers = {{"Retry-After", "30"}}}, "right-one",
         "Сервис просит подождать 30 с перед новым входом"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.token) service.script_once("POST", "/token", *c.token);
        log_in("me@fake.test", c.password);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(wait_until([&] { return note() == c.words; })) << note().toStdString();
        EXPECT_TRUE(form()->isVisible());
        EXPECT_EQ(form()->findChild<QLineEdit*>(QStringLiteral("login_address"))->text(), "me@fake.test");
        EXPECT_EQ(form()->findChild<QLineEdit*>(QStringLiteral("login_password"))->text(), c.password);
        EXPECT_TRUE(rows_of(*window).empty());
        EXPECT_EQ(find<QLabel>("email_label")->text(), "📭 Почта не создана") << "a failed login left a mailbox";
        form()->hide();
    }
}

TEST_F(LogInExistingTest, TheCreationFormLeadsToIt) {
    window->activateWindow();
    ASSERT_TRUE(wait_until([&] { return window->isActiveWindow(); }));
    QTest::keyClick(window.data(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QWidget* create_form = nullptr;
    ASSERT_TRUE(wait_until([&] {
        create_form = window->findChild<QWidget*>(QStringLiteral("create_form"));
        return create_form && create_form->isVisible();
    }));
    click(create_form->findChild<QPushButton*>(QStringLiteral("create_login")));
    ASSERT_TRUE(wait_until([&] { return form() && form()->isVisible(); }));
    EXPECT_FALSE(create_form->isVisible());
}

TEST_F(LogInExistingTest, AnAddressNeitherListsAnyMoreIsTriedAtEach) {
    other.add_account("old@retired.test", "pw-123456");
    log_in("old@retired.test", "pw-123456");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(wait_until([&] { return !form()->isVisible(); })) << note().toStdString();
    EXPECT_EQ(service.requests("POST", "/token").size(), 1u) << "mail.tm was not tried first";
    EXPECT_EQ(other.requests("POST", "/token").size(), 1u);
    EXPECT_TRUE(find<QLabel>("email_label")->text().contains("old@retired.test"));
}

}  // namespace
}  // namespace skorvane::testing
