// Modal boxes with Russian button texts ("OK", "Да", "Нет").
#pragma once

#include <QString>

class QWidget;

namespace skorvane {

// `detail`, when there is one, is behind "Подробнее".
void show_error_box(QWidget* parent, const QString& title, const QString& text, const QString& detail = {});
void show_info_box(QWidget* parent, const QString& title, const QString& text);
// True when the user answered "Да".
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);

}  // namespace skorvane
