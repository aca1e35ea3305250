// "Создать" and the address copy, driven through the window's buttons.
#include <set>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "rendered_text.h"
#include "ui/style.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

class CreateFlowTest : public WindowTest {
protected:
    // With one provider there is no other to offer: a failure is told in words.
    void SetUp() override {
        MailWindow::Settings settings = window_settings();
        settings.core.other_providers.clear();
        open_window(settings);
    }
    // The address the label shows, without its sign.
    QString shown_address() const {
        return find<QLabel>("email_label")->text().mid(QStringLiteral("📧 ").size());
    }
};

TEST_F(CreateFlowTest, CreationShowsTheAddressAndHandsOverToTheInbox) {
    // A slow inbox keeps the refresh's own status on screen long enough to see.
    service.script("GET", "/messages", {.status = 200, .body = R"({"hydra:member":[]})", .delay = 400ms});

    auto* create = find<QPushButton>("create_btn");
    auto* copy = find<QPushButton>("copy_btn");
    ASSERT_TRUE(create && copy);
    click(create);
    EXPECT_FALSE(create->isEnabled());
    EXPECT_EQ(create->text(), "⏳");
    EXPECT_EQ(status(), "Создаётся почта...");

    ASSERT_TRUE(wait_until([&] { return create->isEnabled(); }));
    EXPECT_EQ(create->text(), "Создать");
    // The address the service registered, as the label shows it.
    const auto registered = service.requests("POST", "/accounts");
    ASSERT_EQ(registered.size(), 1u);
    const QString address =
        QString::fromStdString(nlohmann::json::parse(registered[0].body).value("address", std::string{}));
    EXPECT_TRUE(QRegularExpression("^[a-z0-9]{10}@fake\\.test$").match(address).hasMatch())
        << address.toStdString();
    EXPECT_EQ(find<QLabel>("email_label")->text(), "📧 " + address);
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(find("close_mailbox_btn")->isEnabled());
    // The success text is replaced by the refresh in the same handler.
    EXPECT_EQ(status(), "Обновление...");
    EXPECT_EQ(style::text_color(find("status_bar")), QColor("#BEBEBE"));

    // The creation's three steps in order; then the first listing and the
    // mailbox's use of its quota, which go out side by side (they are on
    // their way, not necessarily at the service yet).
    EXPECT_TRUE(wait_until([&] { return service.requests().size() >= 5; }));
    std::vector<std::string> sent;
    for (const auto& request : service.requests()) sent.push_back(request.method + " " + request.path);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 3),
              (std::vector<std::string>{"GET /domains", "POST /accounts", "POST /token"}));
    EXPECT_EQ(std::set<std::string>(sent.begin() + 3, sent.end()),
              (std::set<std::string>{"GET /messages", "GET /me"}));
    EXPECT_TRUE(boxes.empty());
    // What comes next is copying the address: the keyboard is there already.
    EXPECT_EQ(window->focusWidget(), copy);

    // The first listing is the user's own refresh: it says what it found.
    ASSERT_TRUE(wait_for_status("Входящие пусты"));
    EXPECT_EQ(find<QLabel>("inbox_label")->text(), "Входящие (0) • 0 новых");
}

struct CreationFailure {
    const char* method;
    const char* path;
    int status;
    const char* message;
    const char* line;  // the status line
};

void PrintTo(const CreationFailure& failure, std::ostream* out) {
    *out << failure.method << ' ' << failure.path << " answered " << failure.status;
}

class CreationFailureTest : public WindowTest, public ::testing::WithParamInterface<CreationFailure> {
protected:
    // With one provider there is no other to offer: a failure is told in words.
    void SetUp() override {
        MailWindow::Settings settings = window_settings();
        settings.core.other_providers.clear();
        open_window(settings);
    }
};

TEST_P(CreationFailureTest, IsShownInTheStatusLineAndAnErrorBox) {
    const CreationFailure& failure = GetParam();
    service.script(failure.method, failure.path, {.status = failure.status, .body = "{}"});
    answer_next_box("OK");

    auto* create = find<QPushButton>("create_btn");
    ASSERT_NE(create, nullptr);
    click(create);
    ASSERT_TRUE(wait_until([&] { return create->isEnabled() && !boxes.empty(); }));

    const QString message = QString::fromUtf8(failure.message);
    EXPECT_EQ(status(), QString::fromUtf8(failure.line));
    EXPECT_EQ(style::text_color(find("status_bar")), QColor("#FF3B30"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Ошибка");
    EXPECT_EQ(boxes[0].text, "Не удалось создать почту:\n" + message);
    EXPECT_EQ(boxes[0].buttons, QStringList{"OK"});
    EXPECT_EQ(create->text(), "Создать");
    EXPECT_EQ(find<QLabel>("email_label")->text(), "📭 Почта не создана");
    EXPECT_FALSE(find("copy_btn")->isEnabled());
    EXPECT_FALSE(find("close_mailbox_btn")->isEnabled());
    EXPECT_TRUE(service.requests("GET", "/messages").empty());
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, CreationFailureTest,
    ::testing::Values(CreationFailure{"GET", "/domains", 500, "Не удалось получить домены",
                                      "Ошибка: Не удалось получить домены"},
                      // "Ошибка" once, not "Ошибка: Ошибка регистрации".
                      CreationFailure{"POST", "/accounts", 200, "Ошибка регистрации", "Ошибка регистрации"},
                      CreationFailure{"POST", "/token", 401, "Не удалось получить токен",
                                      "Ошибка: Не удалось получить токен"}),
    [](const ::testing::TestParamInfo<CreationFailure>& info) {
        return std::string(info.param.method) + std::to_string(info.param.status) +
               std::string(info.param.path).substr(1);
    });

TEST_F(CreateFlowTest, TransportFailureCarriesItsOwnDescription) {
    service.script("GET", "/domains", {.drop = true});
    answer_next_box("OK");
    auto* create = find<QPushButton>("create_btn");
    ASSERT_NE(create, nullptr);
    click(create);
    ASSERT_TRUE(wait_until([&] { return create->isEnabled() && !boxes.empty(); }));
    // The line says what it means; libcurl's own words are in its tool tip and
    // behind the box's "Подробнее".
    EXPECT_EQ(status(), "Ошибка: связь с mail.tm прервалась");
    EXPECT_EQ(style::text_color(find("status_bar")), QColor("#FF3B30"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Не удалось создать почту:\nсвязь с mail.tm прервалась");
    EXPECT_FALSE(boxes[0].detail.isEmpty());
    EXPECT_TRUE(boxes[0].buttons.contains("Подробнее")) << boxes[0].buttons.join(", ").toStdString();
    pump(20ms);
    EXPECT_EQ(rendered_tip(find("status_bar")->toolTip()), boxes[0].detail);
}

// The service limits new mailboxes tightly: "Создать" says how long to wait,
// asks nothing meanwhile, and comes back by itself once the wait is over.
TEST_F(CreateFlowTest, ACreationThatMustWaitSaysHowLongAndComesBackByItself) {
    service.script_once("POST", "/accounts", {.status = 429, .headers = {{"Retry-After", "2"}}});
    answer_next_box("OK");
    auto* create = find<QPushButton>("create_btn");
    ASSERT_NE(create, nullptr);
    click(create);
    ASSERT_TRUE(wait_until([&] { return !boxes.empty(); }));
    EXPECT_TRUE(status().startsWith("Сервис просит подождать ")) << status().toStdString();
    EXPECT_TRUE(status().endsWith(" с перед новым ящиком")) << status().toStdString();
    EXPECT_FALSE(create->isEnabled()) << "\"Создать\" during the wait";
    const std::size_t asked = service.requests("POST", "/accounts").size();
    // Back once the wait is over, and then it works.
    ASSERT_TRUE(wait_until([&] { return create->isEnabled(); }, 5s));
    EXPECT_EQ(service.requests("POST", "/accounts").size(), asked);
    create_mailbox();
    EXPECT_TRUE(find<QLabel>("email_label")->text().startsWith("📧 "));
}

TEST_F(CreateFlowTest, CopyPutsTheAddressOnTheClipboardAndRestoresTheLabel) {
    create_mailbox();
    const QString address = shown_address();
    auto* copy = find<QPushButton>("copy_btn");
    ASSERT_NE(copy, nullptr);
    QGuiApplication::clipboard()->clear();

    QElapsedTimer since_first;
    click(copy);
    since_first.start();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    EXPECT_EQ(status(), "✅ Адрес скопирован");
    EXPECT_EQ(copy->text(), "✅");

    pump(500ms);
    click(copy);
    EXPECT_EQ(copy->text(), "✅");
    ASSERT_TRUE(wait_until([&] { return copy->text() == "Копировать"; }, 5s));
    // Timers never fire early: the first restore is due two seconds after the first click.
    EXPECT_GE(since_first.elapsed(), 1990);
    EXPECT_TRUE(copy->isEnabled());
}

TEST_F(CreateFlowTest, AfterAFailedSecondCreationCopyStillGivesTheShownAddress) {
    create_mailbox();
    const QString shown = find<QLabel>("email_label")->text();
    const std::string first = shown_address().toStdString();

    service.script("POST", "/token", {.status = 500, .body = "{}"});
    answer_next_box("OK");
    auto* create = find<QPushButton>("create_btn");
    ASSERT_NE(create, nullptr);
    click(create);
    ASSERT_TRUE(wait_until([&] { return create->isEnabled() && !boxes.empty(); }));
    ASSERT_EQ(find<QLabel>("email_label")->text(), shown);
    auto* switcher = window->findChild<QWidget*>(QStringLiteral("mailbox_switch"));
    EXPECT_TRUE(switcher == nullptr || !switcher->isVisible()) << "the failed mailbox was added";
    // The failed attempt did register a new address, without a token for it.
    const auto registered = service.requests("POST", "/accounts");
    ASSERT_EQ(registered.size(), 2u);
    ASSERT_NE(nlohmann::json::parse(registered[1].body).value("address", std::string{}), first);

    click(find("copy_btn"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), first);
    EXPECT_EQ("📧 " + QGuiApplication::clipboard()->text(), shown);
}

}  // namespace
}  // namespace skorvane::testing
