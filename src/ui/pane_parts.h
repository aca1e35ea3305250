// Small pieces every pane builds its controls with: grid cells with outer
// margins, role names, and the window's buttons.
#pragma once

#include <QColor>
#include <QMargins>
#include <QSize>
#include <QString>

#include "ui/style.h"

class QGridLayout;
class QPushButton;
class QWidget;

namespace skorvane {

// Where a control keeps to inside its grid cell, by the sides it sticks to
// ("n", "s", "e", "w" in any mix; none centres it).
Qt::Alignment sticks(const char* sides);

// Puts `widget` into a grid cell with outer margins (left, top, right, bottom).
void place(QGridLayout* grid, QWidget* widget, int row, int column, QMargins outer, const char* side = "",
           int column_span = 1);

// A grid over `container` with no margins or spacing of its own.
QGridLayout* grid_of(QWidget* container);

// Controls are found by their role name, in tests and accessibility tools alike.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A button of the window's look, named by its role and spoken as `spoken`. The
// spoken name starts with the words on the button: speech input users say what
// they see.
QPushButton* role_button(const char* name, const QString& text, const QString& spoken, QWidget* parent,
                         QSize size, int font_pixels, int radius, const QColor& color = style::accent_button,
                         const QColor& hover = style::accent_hover);

}  // namespace skorvane
