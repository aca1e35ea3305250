/*
 * Breaks a row of layout items into lines by width and places them. heightForWidth() and
 * setGeometry() both run _lay_out(), the first only to measure, so the height promised for a width
 * matches the placing. The layout owns the items in its list and deletes those still there when it
 * is destroyed; items that report themselves empty take no room.
 */
#include "ui/flow_layout.h"

#include <algorithm>

#include <QWidget>

namespace skorvane {

FlowLayout::FlowLayout(Qt::Alignment alignment, int spacing, QWidget* parent)
    : QLayout(parent), alignment_(alignment), gap_(spacing), line_gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

void FlowLayout::set_line_spacing(int spacing) {
    line_gap_ = spacing;
    invalidate();
}

void FlowLayout::insert_widget(int index, QWidget* widget) {
    // Gives the widget its parent; the list is then filled directly, without addItem().
    addChildWidget(widget);
    items_.insert(index < 0 || index > items_.size() ? items_.size() : index, new QWidgetItem(widget));
    invalidate();
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    // value() gives null for an index out of range, which is how Qt's walk over a layout's items
    // ends.
    return items_.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    return _lay_out(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const {
    // All on one line.
    int width = 0, height = 0, shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        width += item->sizeHint().width() + (shown++ > 0 ? gap_ : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const {
    // The widest item alone on its line.
    QSize size;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _lay_out(rect, true);
}

int FlowLayout::_lay_out(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // The items of each line first, then placed once the line is known.
    QList<QLayoutItem*> line;
    int line_width = 0, line_height = 0, y = area.y();
    const auto place_line = [&] {
        if (line.isEmpty()) return;
        // right() is the last pixel inside, hence the + 1: in an area from 0, 100 wide, a line of
        // 60 starts at 99 + 1 - 60 = 40.
        int x = alignment_ & Qt::AlignRight ? area.right() + 1 - line_width : area.x();
        for (QLayoutItem* item : line) {
            const QSize size = _size_in(item, area.width());
            if (apply) item->setGeometry(QRect(QPoint(x, y + (line_height - size.height()) / 2), size));
            x += size.width() + gap_;
        }
        y += line_height + line_gap_;
        line.clear();
        line_width = line_height = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize size = _size_in(item, area.width());
        // With width 100 and gap 6, two items of 40 take 86 and a third would need 132, so it
        // starts a new line. An item too wide for the row still goes on an empty line.
        if (!line.isEmpty() && line_width + gap_ + size.width() > area.width()) place_line();
        line_width += (line.isEmpty() ? 0 : gap_) + size.width();
        line_height = std::max(line_height, size.height());
        line.append(item);
    }
    place_line();
    // Each placed line added a gap below itself; the last one is taken off again.
    const int used = y > area.y() ? y - line_gap_ - area.y() : 0;
    const QMargins m = contentsMargins();
    return used + m.top() + m.bottom();
}

QSize FlowLayout::_size_in(const QLayoutItem* item, int width) {
    QSize size = item->sizeHint();
    if (size.width() <= width) return size;
    // The item's minimum width wins over the row's, so it may stick out of a very narrow row.
    size.setWidth(std::max(width, item->minimumSize().width()));
    if (item->hasHeightForWidth()) size.setHeight(item->heightForWidth(size.width()));
    return size;
}

}  // namespace skorvane
