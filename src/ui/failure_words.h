// What a failure of the mailbox client means, in words a person understands.
#pragma once

#include <QString>

#include "mailbox/mailbox_types.h"

namespace skorvane {

// A Russian description of `failure`, with the transport's own text after it
// in parentheses when there is one, e.g. "нет соединения с сервисом
// (Couldn't connect to server)". The creation's own refusals keep their fixed
// texts ("Ошибка регистрации").
QString failure_words(const Failure& failure);

}  // namespace skorvane
