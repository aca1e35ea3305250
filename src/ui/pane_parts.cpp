/*
 * Gives panes their grid cells and buttons. place() wraps a widget in a layout of its own, which
 * carries the outer margins, and leaves its alignment inside them to sticks().
 */
#include "ui/pane_parts.h"

#include <string>

#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace skorvane {

// Each axis is settled alone: one side pins the widget there, neither centres it, and both set no
// flag, which lets the layout stretch it. So "new" gives only AlignTop, full width at the top, and
// "nsew" gives no flags and fills the cell. `sides` must not be null.
Qt::Alignment sticks(const char* sides) {
    const std::string s(sides);
    const bool n = s.find('n') != std::string::npos, south = s.find('s') != std::string::npos;
    const bool e = s.find('e') != std::string::npos, w = s.find('w') != std::string::npos;
    Qt::Alignment a;
    if (e && !w) a |= Qt::AlignRight;
    if (w && !e) a |= Qt::AlignLeft;
    if (!e && !w) a |= Qt::AlignHCenter;
    if (n && !south) a |= Qt::AlignTop;
    if (south && !n) a |= Qt::AlignBottom;
    if (!n && !south) a |= Qt::AlignVCenter;
    return a;
}

// The cell always spans one row; the grid takes ownership of its layout.
void place(QGridLayout* grid, QWidget* widget, int row, int column, QMargins outer, const char* side,
           int column_span) {
    auto* cell = new QVBoxLayout;
    cell->setContentsMargins(outer);
    cell->setSpacing(0);
    cell->addWidget(widget, 0, sticks(side));
    grid->addLayout(cell, row, column, 1, column_span);
}

QGridLayout* grid_of(QWidget* container) {
    auto* grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    return grid;
}

QPushButton* role_button(const char* name, const QString& text, const QString& spoken, QWidget* parent,
                         QSize size, int font_pixels, int radius, const QColor& color, const QColor& hover) {
    QPushButton* made =
        named(style::make_button(text, parent, size.width(), size.height(), font_pixels, radius, color, hover), name);
    // `spoken` serves as the tool tip too, so pointer and screen reader users get the same words.
    made->setAccessibleName(spoken);
    made->setToolTip(spoken);
    return made;
}

}  // namespace skorvane
