// Modal boxes with Russian button texts ("OK", "Да", "Нет").
#pragma once

#include <QString>

class QWidget;

namespace skorvane {

void show_error_box(QWidget* parent, const QString& title, const QString& text);
void show_info_box(QWidget* parent, const QString& title, const QString& text);
// True when the user answered "Да".
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);

}  // namespace skorvane
