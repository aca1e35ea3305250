// "Создать" and the address copy, driven through the window's buttons.
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "ui/style.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

class CreateFlowTest : public WindowTest {};

TEST_F(CreateFlowTest, CreationShowsTheAddressAndHandsOverToTheInbox) {
    // A slow inbox keeps the refresh's own status on screen long enough to see.
    service.script("GET", "/messages", {.status = 200, .body = R"({"hydra:member":[]})", .delay = 400ms});

    click(window->create_btn);
    EXPECT_FALSE(window->create_btn->isEnabled());
    EXPECT_EQ(window->create_btn->text(), "⏳");
    EXPECT_EQ(window->status_bar->text(), "Создаётся почта...");

    ASSERT_TRUE(wait_until([&] { return window->create_btn->isEnabled(); }));
    EXPECT_EQ(window->create_btn->text(), "Создать");
    const QString address = QString::fromStdString(window->mail->mailbox_address().value_or(""));
    EXPECT_TRUE(QRegularExpression("^[a-z0-9]{10}@fake\\.test$").match(address).hasMatch())
        << address.toStdString();
    EXPECT_EQ(window->email_label->text(), "📧 " + address);
    EXPECT_TRUE(window->copy_btn->isEnabled());
    // The success text is replaced by the refresh in the same handler.
    EXPECT_EQ(window->status_bar->text(), "Обновление...");
    EXPECT_EQ(style::text_color(window->status_bar), QColor("#BEBEBE"));

    std::vector<std::string> sent;
    for (const auto& request : service.requests()) sent.push_back(request.method + " " + request.path);
    EXPECT_EQ(sent,
              (std::vector<std::string>{"GET /domains", "POST /accounts", "POST /token", "GET /messages"}));
    EXPECT_TRUE(boxes.empty());
    // What comes next is copying the address: the keyboard is there already.
    EXPECT_EQ(window->focusWidget(), window->copy_btn);
}

struct CreationFailure {
    const char* method;
    const char* path;
    int status;
    const char* message;
};

void PrintTo(const CreationFailure& failure, std::ostream* out) {
    *out << failure.method << ' ' << failure.path << " answered " << failure.status;
}

class CreationFailureTest : public WindowTest, public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(CreationFailureTest, IsShownInTheStatusLineAndAnErrorBox) {
    const CreationFailure& failure = GetParam();
    service.script(failure.method, failure.path, {.status = failure.status, .body = "{}"});
    answer_next_box("OK");

    click(window->create_btn);
    ASSERT_TRUE(wait_until([&] { return window->create_btn->isEnabled() && !boxes.empty(); }));

    const QString message = QString::fromUtf8(failure.message);
    EXPECT_EQ(window->status_bar->text(), "Ошибка: " + message);
    EXPECT_EQ(style::text_color(window->status_bar), QColor("#FF3B30"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Ошибка");
    EXPECT_EQ(boxes[0].text, "Не удалось создать почту:\n" + message);
    EXPECT_EQ(boxes[0].buttons, QStringList{"OK"});
    EXPECT_EQ(window->create_btn->text(), "Создать");
    EXPECT_EQ(window->email_label->text(), "📭 Почта не создана");
    EXPECT_FALSE(window->copy_btn->isEnabled());
    EXPECT_TRUE(service.requests("GET", "/messages").empty());
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, CreationFailureTest,
    ::testing::Values(CreationFailure{"GET", "/domains", 500, "Не удалось получить домены"},
                      CreationFailure{"POST", "/accounts", 200, "Ошибка регистрации"},
                      CreationFailure{"POST", "/token", 401, "Не удалось получить токен"}),
    [](const ::testing::TestParamInfo<CreationFailure>& info) {
        return std::string(info.param.method) + std::to_string(info.param.status) +
               std::string(info.param.path).substr(1);
    });

TEST_F(CreateFlowTest, TransportFailureCarriesItsOwnDescription) {
    service.script("GET", "/domains", {.drop = true});
    answer_next_box("OK");
    click(window->create_btn);
    ASSERT_TRUE(wait_until([&] { return window->create_btn->isEnabled() && !boxes.empty(); }));
    EXPECT_TRUE(window->status_bar->text().startsWith("Ошибка: "));
    EXPECT_GT(window->status_bar->text().size(), QString("Ошибка: ").size());
    EXPECT_EQ(style::text_color(window->status_bar), QColor("#FF3B30"));
}

TEST_F(CreateFlowTest, CopyPutsTheAddressOnTheClipboardAndRestoresTheLabel) {
    create_mailbox();
    const QString address = window->email_label->text().mid(QString("📧 ").size());
    QGuiApplication::clipboard()->clear();

    QElapsedTimer since_first;
    click(window->copy_btn);
    since_first.start();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    EXPECT_EQ(window->status_bar->text(), "✅ Адрес скопирован");
    EXPECT_EQ(window->copy_btn->text(), "✅");

    pump(500ms);
    click(window->copy_btn);
    EXPECT_EQ(window->copy_btn->text(), "✅");
    ASSERT_TRUE(wait_until([&] { return window->copy_btn->text() == "Копировать"; }, 5s));
    // Timers never fire early: the first restore is due two seconds after the first click.
    EXPECT_GE(since_first.elapsed(), 1990);
    EXPECT_TRUE(window->copy_btn->isEnabled());
}

TEST_F(CreateFlowTest, AfterAFailedSecondCreationCopyStillGivesTheShownAddress) {
    create_mailbox();
    const QString shown = window->email_label->text();
    const std::string first = window->mail->mailbox_address().value_or("");

    service.script("POST", "/token", {.status = 500, .body = "{}"});
    answer_next_box("OK");
    click(window->create_btn);
    ASSERT_TRUE(wait_until([&] { return window->create_btn->isEnabled() && !boxes.empty(); }));
    ASSERT_EQ(window->email_label->text(), shown);
    // The failed attempt did register a new address, without a token for it.
    ASSERT_NE(window->mail->email().value_or(""), first);

    click(window->copy_btn);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), first);
    EXPECT_EQ("📧 " + QGuiApplication::clipboard()->text(), shown);
}

}  // namespace
}  // namespace skorvane::testing
