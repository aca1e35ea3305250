#include "ui/weighted_columns.h"

#include <QEvent>
#include <QGridLayout>
#include <QLayoutItem>
#include <QWidget>

namespace skorvane {

WeightedColumns::WeightedColumns(QWidget* container, QGridLayout* grid, int left_weight, int right_weight)
    : QObject(container),
      container_(container),
      grid_(grid),
      left_weight_(left_weight),
      right_weight_(right_weight) {
    container->installEventFilter(this);
    _share();
}

bool WeightedColumns::eventFilter(QObject* watched, QEvent* event) {
    if (watched == container_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        _share();
    return false;
}

void WeightedColumns::_share() {
    auto natural = [this](int column) {
        QLayoutItem* item = grid_->itemAtPosition(0, column);
        return item ? item->sizeHint().width() : 0;
    };
    const int left = natural(0), right = natural(1);
    const int extra = container_->width() - left - right;
    // The grid shares its whole width by stretch; stretches proportional to the
    // wanted widths give each column exactly its natural width plus its share of
    // the extra. Without extra, no stretch: both shrink from their natural widths.
    int left_stretch = 0, right_stretch = 0;
    const int weights = left_weight_ + right_weight_;
    if (extra > 0 && weights > 0) {
        left_stretch = left + extra * left_weight_ / weights;
        right_stretch = right + extra * right_weight_ / weights;
    }
    // Only a change invalidates the grid, so the layout request it causes settles.
    if (grid_->columnStretch(0) != left_stretch) grid_->setColumnStretch(0, left_stretch);
    if (grid_->columnStretch(1) != right_stretch) grid_->setColumnStretch(1, right_stretch);
}

}  // namespace skorvane
