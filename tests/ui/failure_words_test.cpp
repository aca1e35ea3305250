// Failures named for what they are: the words of each kind, with and without
// the provider's name, and how the window tells them when it creates a mailbox
// or is asked to refresh during a wait the service asked for.
#include <chrono>
#include <string>

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "support/test_certificate.h"
#include "ui/failure_line.h"
#include "ui/failure_words.h"
#include "ui/style.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

Failure failure_of(FailureKind kind, long status = 0, std::chrono::seconds wait = 0s) {
    return Failure{kind, status, wait, {}};
}

struct WordsCase {
    const char* name;
    Failure failure;
    const char* general;  // without a provider's name
    const char* named;    // at "mail.tm"
};

TEST(FailureWordsTest, EachKindSaysWhatHappened) {
    const WordsCase cases[] = {
        {"NoConnection", failure_of(FailureKind::no_connection), "нет соединения с сервисом",
         "нет соединения с mail.tm"},
        {"NameNotFound", failure_of(FailureKind::name_not_found), "имя сервиса не найдено в DNS",
         "имя mail.tm не найдено в DNS"},
        {"Refused", failure_of(FailureKind::connection_refused), "сервис не принимает соединение",
         "mail.tm не принимает соединение"},
        {"TimedOut", failure_of(FailureKind::timed_out), "сервис не отвечает", "mail.tm не отвечает"},
        {"Certificate", failure_of(FailureKind::certificate_refused),
         "сертификат сервиса не прошёл проверку — соединение не защищено",
         "сертификат mail.tm не прошёл проверку — соединение не защищено"},
        {"Tls", failure_of(FailureKind::tls_failed), "защищённое соединение с сервисом не установлено",
         "защищённое соединение с mail.tm не установлено"},
        {"Cut", failure_of(FailureKind::interrupted), "связь с сервисом прервалась",
         "связь с mail.tm прервалась"},
        {"ServerError", failure_of(FailureKind::http_status, 503), "ошибка сервиса 503",
         "сбой на стороне mail.tm, ошибка 503"},
        {"OtherStatus", failure_of(FailureKind::http_status, 404), "ошибка сервиса 404",
         "mail.tm ответил ошибкой 404"},
        {"BadReply", failure_of(FailureKind::bad_reply), "сервис прислал непонятный ответ",
         "mail.tm прислал непонятный ответ"},
        {"TooLarge", failure_of(FailureKind::too_large), "ответ сервиса больше 32 МБ, он не принят",
         "ответ mail.tm больше 32 МБ, он не принят"},
        {"RateLimited", failure_of(FailureKind::rate_limited, 429, 240s),
         "слишком много запросов, следующая попытка через 4 мин",
         "слишком много запросов, следующая попытка через 4 мин"},
        {"Unauthorized", failure_of(FailureKind::unauthorized, 401), "сессия истекла, создайте почту заново",
         "сессия истекла, создайте почту заново"},
        {"Closed", failure_of(FailureKind::closed), "программа закрывается", "программа закрывается"},
        {"DomainsRefused", failure_of(FailureKind::domains_refused, 500), "Не удалось получить домены",
         "Не удалось получить домены"},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure_words(c.failure), QString::fromUtf8(c.general));
        EXPECT_EQ(failure_words(c.failure, QStringLiteral("mail.tm")), QString::fromUtf8(c.named));
    }
    // Nothing but a service that did not answer in time says it does not.
    for (const WordsCase& c : cases) {
        if (c.failure.kind == FailureKind::timed_out) continue;
        EXPECT_FALSE(
            failure_words(c.failure, QStringLiteral("mail.tm")).contains(QStringLiteral("не отвечает")))
            << c.name;
    }
}

TEST(FailureWordsTest, TheNameIsShownAsPlainTextAndTheDetailFollows) {
    Failure failure = failure_of(FailureKind::certificate_refused);
    failure.detail = "SSL peer certificate or SSH remote key was not OK";
    EXPECT_EQ(failure_words(failure, QStringLiteral("mail\u202E.tm\n")),
              QStringLiteral("сертификат mail.tm  не прошёл проверку — соединение не защищено "
                             "(SSL peer certificate or SSH remote key was not OK)"));
    // A name is put in as it is, whatever it holds.
    EXPECT_EQ(failure_words(failure_of(FailureKind::http_status, 503), QStringLiteral("mail%1.tm")),
              QStringLiteral("сбой на стороне mail%1.tm, ошибка 503"));
    EXPECT_EQ(failure_words(failure_of(FailureKind::http_status, 404), QStringLiteral("%2mail")),
              QStringLiteral("%2mail ответил ошибкой 404"));
    EXPECT_EQ(error_line(failure, QStringLiteral("mail.tm")),
              QStringLiteral("Ошибка: сертификат mail.tm не прошёл проверку — соединение не защищено"));
}

// How "Создать" tells a failure of the connection: what it was, at which
// provider, and whether the other one is offered.
struct CreationCase {
    const char* name;
    enum { untrusted_certificate, no_service } what;
    bool other_provider;
    const char* line;  // the status line
    const char* box;   // the error box's words; "" when there is none
};

void PrintTo(const CreationCase& c, std::ostream* out) {
    *out << c.name;
}

class ConnectionFailureTest : public WindowTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(ConnectionFailureTest, CreationSaysWhatHappenedAtWhichProvider) {
    const CreationCase& c = GetParam();
    // A service over TLS whose certificate the client does not trust: it
    // trusts another one, as if someone else answered in the service's place.
    FakeService tls(FakeService::Tls::on);
    TestCertificate stranger;
    std::string gone_base;
    {
        FakeService gone;
        gone_base = gone.base();
    }
    MailWindow::Settings settings = window_settings();
    if (c.what == CreationCase::untrusted_certificate) {
        settings.core.client.base = tls.base();
        settings.core.client.ca_file = stranger.cert_path();
    } else {
        settings.core.client.base = gone_base;
    }
    if (!c.other_provider) settings.core.other_providers.clear();
    open_window(settings);
    if (*c.box) answer_next_box("OK");

    auto* create = find<QPushButton>("create_btn");
    ASSERT_NE(create, nullptr);
    click(create);
    ASSERT_TRUE(wait_until([&] { return create->isEnabled(); }));
    pump(50ms);
    EXPECT_EQ(status(), QString::fromUtf8(c.line));
    EXPECT_FALSE(status().contains(QStringLiteral("не отвечает")));
    EXPECT_EQ(find<QPushButton>("fallback_btn")->isVisible(), c.other_provider);
    if (*c.box) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("Не удалось создать почту:\n") + QString::fromUtf8(c.box));
        // libcurl's own words are behind "Подробнее".
        EXPECT_FALSE(boxes[0].detail.isEmpty());
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    // Nothing reached the service whose certificate was refused.
    EXPECT_TRUE(tls.requests().empty());
    EXPECT_EQ(find<QLabel>("email_label")->text(), "📭 Почта не создана");
}

INSTANTIATE_TEST_SUITE_P(
    EachFailure, ConnectionFailureTest,
    ::testing::Values(
        CreationCase{"UntrustedCertificateAlone", CreationCase::untrusted_certificate, false,
                     "Ошибка: сертификат mail.tm не прошёл проверку — соединение не защищено",
                     "сертификат mail.tm не прошёл проверку — соединение не защищено"},
        // The other provider's certificate is checked as strictly: it may be
        // offered, after the words of what happened.
        CreationCase{
            "UntrustedCertificateWithAnother", CreationCase::untrusted_certificate, true,
            "Ошибка: сертификат mail.tm не прошёл проверку — соединение не защищено. Создать на mail.gw?",
            ""},
        CreationCase{"NoServiceAlone", CreationCase::no_service, false,
                     "Ошибка: mail.tm не принимает соединение", "mail.tm не принимает соединение"},
        CreationCase{"NoServiceWithAnother", CreationCase::no_service, true,
                     "mail.tm не принимает соединение — создать на mail.gw?", ""}),
    [](const ::testing::TestParamInfo<CreationCase>& info) { return std::string(info.param.name); });

// "Обновить" while the service's wait is being waited out sends nothing and
// says when the next try is, not that an update is under way.
class RefreshWaitTest : public WindowTest {
protected:
    // F5 where the keyboard is, as the user presses it.
    void press_f5() {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window.data(), Qt::Key_F5);
    }
};

TEST_F(RefreshWaitTest, RefreshDuringTheServicesWaitSaysTheWait) {
    create_mailbox();
    auto* refresh = find<QPushButton>("refresh_btn");
    ASSERT_NE(refresh, nullptr);
    service.script_once("GET", "/messages",
                        {.status = 429, .body = "{}", .headers = {{"Retry-After", "240"}}});
    press_f5();
    ASSERT_TRUE(
        wait_for_status(QStringLiteral("Ошибка: слишком много запросов, следующая попытка через 4 мин")))
        << status().toStdString();
    ASSERT_TRUE(wait_until([&] { return refresh->isEnabled(); }));
    pump(100ms);
    const std::size_t asked = service.requests().size();

    const QString wait = QStringLiteral("Сервис просит подождать — следующая попытка через 4 мин");
    // The key's click comes a moment after the key.
    press_f5();
    EXPECT_TRUE(wait_for_status(wait, 2s)) << status().toStdString();
    pump(200ms);
    EXPECT_EQ(status(), wait);
    EXPECT_EQ(refresh->text(), QStringLiteral("Обновить"));
    EXPECT_TRUE(refresh->isEnabled());
    // Asked again, it says it again, and still sends nothing.
    click(refresh);
    EXPECT_EQ(status(), wait);
    EXPECT_EQ(style::text_color(find("status_bar")), QColor("#BEBEBE"));
    pump(300ms);
    EXPECT_EQ(service.requests().size(), asked) << "a request went out during the wait";
}

}  // namespace
}  // namespace skorvane::testing
