/*
 * Splits what failure_words() puts into one string into the message and the transport's own text,
 * and gives the message its error prefix.
 */
#include "ui/failure_line.h"

#include "ui/failure_words.h"
#include "ui/outside_text.h"

namespace skorvane {

QString failure_words_alone(const Failure& failure, const QString& provider) {
    Failure without = failure;
    without.detail.clear();
    return failure_words(without, provider);
}

QString failure_detail(const Failure& failure) {
    return field_text(QString::fromStdString(failure.detail));
}

QString error_line(const Failure& failure, const QString& provider) {
    const QString words = failure_words_alone(failure, provider);
    const QString error = QStringLiteral("Ошибка");
    // Cutting the prefix off and adding it again turns "ошибка сервиса 500" into "Ошибка сервиса
    // 500".
    if (words.startsWith(error, Qt::CaseInsensitive)) return error + words.mid(error.size());
    return error + QStringLiteral(": ") + words;
}

}  // namespace skorvane
