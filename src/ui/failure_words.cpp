/*
 * Turns a Failure into a Russian phrase chosen by its kind, with the HTTP status or the wait put
 * in where the phrase needs it. failure_words() does the main work; creation_failure_words()
 * answers a rate limit itself and passes other kinds on. Text from outside, the provider's name
 * and the failure's detail, goes through field_text() before it joins a phrase.
 */
#include "ui/failure_words.h"

#include <algorithm>

#include "ui/outside_text.h"

namespace skorvane {

QString wait_words(std::chrono::seconds wait) {
    // A zero or negative wait reads as "1 с".
    const long long seconds = std::max<long long>(wait.count(), 1);
    if (seconds <= 120) return QStringLiteral("%1 с").arg(seconds);
    // Adding 59 before the division rounds up: 121 seconds give 180 / 60 = 3 minutes, so the wait
    // shown is not shorter than the real one.
    return QStringLiteral("%1 мин").arg((seconds + 59) / 60);
}

QString allowed_name_words() {
    return QStringLiteral("Имя: строчные латинские буквы, цифры, «.», «-» и «_», от 3 до 64 знаков");
}

QString creation_failure_words(const Failure& failure, const QString& provider) {
    // Returns before failure_words(), so neither the provider nor the detail appears in this text.
    if (failure.kind == FailureKind::rate_limited)
        return QStringLiteral("Сервис просит подождать %1 перед новым ящиком").arg(wait_words(failure.retry_after));
    return failure_words(failure, provider);
}

QString failure_words(const Failure& failure, const QString& provider) {
    // The service by its name, or in general words where none is given; the
    // forms are those of the sentences below (a name does not decline).
    const QString name = field_text(provider);
    // Tested after field_text(), so a name that comes out empty falls back to the general words.
    const bool named = !name.isEmpty();
    const QString subject = named ? name : QStringLiteral("сервис");
    const QString with = named ? name : QStringLiteral("сервисом");
    const QString of = named ? name : QStringLiteral("сервиса");
    QString words;
    // There is no default: a kind without a case here would leave the words empty but for the
    // detail.
    switch (failure.kind) {
        case FailureKind::no_connection:
            words = QStringLiteral("нет соединения с ") + with;
            break;
        case FailureKind::name_not_found:
            words = QStringLiteral("имя ") + of + QStringLiteral(" не найдено в DNS");
            break;
        case FailureKind::connection_refused:
            words = subject + QStringLiteral(" не принимает соединение");
            break;
        case FailureKind::timed_out:
            words = subject + QStringLiteral(" не отвечает");
            break;
        case FailureKind::certificate_refused:
            words = QStringLiteral("сертификат ") + of +
                    QStringLiteral(" не прошёл проверку — соединение не защищено");
            break;
        case FailureKind::tls_failed:
            words = QStringLiteral("защищённое соединение с ") + with + QStringLiteral(" не установлено");
            break;
        case FailureKind::interrupted:
            words = QStringLiteral("связь с ") + with + QStringLiteral(" прервалась");
            break;
        case FailureKind::unauthorized:
            words = QStringLiteral("сессия истекла, создайте почту заново");
            break;
        case FailureKind::rate_limited:
            words = QStringLiteral("слишком много запросов, следующая попытка через %1")
                        .arg(wait_words(failure.retry_after));
            break;
        case FailureKind::http_status:
            if (!named) {
                words = QStringLiteral("ошибка сервиса %1").arg(failure.http_status);
            } else if (failure.http_status >= 500) {
                // Status 503 from mail.tm reads "сбой на стороне mail.tm, ошибка 503", while 404
                // takes the branch below. Both values go into one arg() call, so a "%2" inside the
                // name is not taken for a placeholder.
                words = QStringLiteral("сбой на стороне %1, ошибка %2")
                            .arg(name, QString::number(failure.http_status));
            } else {
                words =
                    QStringLiteral("%1 ответил ошибкой %2").arg(name, QString::number(failure.http_status));
            }
            break;
        case FailureKind::bad_reply:
            words = subject + QStringLiteral(" прислал непонятный ответ");
            break;
        case FailureKind::too_large:
            // The limit is fixed text here, not taken from the failure.
            words = QStringLiteral("ответ ") + of + QStringLiteral(" больше 32 МБ, он не принят");
            break;
        case FailureKind::closed:
            words = QStringLiteral("программа закрывается");
            break;
        case FailureKind::domains_refused:
            // This kind and those after it return their whole text at once, so the provider and
            // the detail stay out of it.
            return QStringLiteral("Не удалось получить домены");
        case FailureKind::registration_refused:
            return QStringLiteral("Ошибка регистрации");
        case FailureKind::token_refused:
            return QStringLiteral("Не удалось получить токен");
        case FailureKind::address_taken:
            return QStringLiteral("Адрес уже занят");
        case FailureKind::address_refused:
            return allowed_name_words();
    }
    // The detail may quote the reply: plain text, one line, bounded.
    if (!failure.detail.empty())
        words += QStringLiteral(" (") + field_text(QString::fromStdString(failure.detail)) + ')';
    return words;
}

}  // namespace skorvane
