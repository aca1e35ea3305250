// A failure as the window tells it: the words on the status line or in a box,
// and the transport's own text apart from them, for a tool tip or "Подробнее".
#pragma once

#include <QString>

#include "mailbox/mailbox_types.h"

namespace skorvane {

// failure_words without the transport's text.
QString failure_words_alone(const Failure& failure, const QString& provider = {});
// The transport's text as plain text, "" when it gave none.
QString failure_detail(const Failure& failure);
// A line that says "ошибка" once: "Ошибка: нет соединения с сервисом", but
// "Ошибка сервиса 500" and "Ошибка регистрации".
QString error_line(const Failure& failure, const QString& provider = {});

}  // namespace skorvane
