// Modal boxes with Russian button texts ("OK", "Да", "Нет").
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace skorvane {

// `detail`, when there is one, is behind "Подробнее".
void show_error_box(QWidget* parent, const QString& title, const QString& text, const QString& detail = {});
void show_info_box(QWidget* parent, const QString& title, const QString& text);
// True when the user answered "Да".
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);
// A question with its own answers, `answers[fallback]` the default and what
// Escape gives; the index of the answer given.
int ask_choice(QWidget* parent, const QString& title, const QString& text, const QStringList& answers,
               int fallback);

}  // namespace skorvane
