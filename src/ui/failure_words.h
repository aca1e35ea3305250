// What a failure of the mailbox client means, in words a person understands.
#pragma once

#include <chrono>

#include <QString>

#include "mailbox/mailbox_types.h"

namespace skorvane {

// A Russian description of `failure`, with the transport's own text after it
// in parentheses when there is one, e.g. "сервис не принимает соединение
// (Couldn't connect to server)". The creation's own refusals keep their fixed
// texts ("Ошибка регистрации"). With `provider` ("mail.tm") the words name
// the service that failed: "mail.tm не принимает соединение".
QString failure_words(const Failure& failure, const QString& provider = {});

// A wait in words: "N с" up to two minutes, "N мин" (rounded up) beyond.
QString wait_words(std::chrono::seconds wait);

// Which names the service takes before the "@".
QString allowed_name_words();

// What "Создать" says when the service did not make a new mailbox: for a
// 429, "Сервис просит подождать N с перед новым ящиком"; otherwise as
// failure_words().
QString creation_failure_words(const Failure& failure, const QString& provider = {});

}  // namespace skorvane
