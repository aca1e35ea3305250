#include "ui/weighted_columns.h"

#include <QGridLayout>
#include <QLayoutItem>
#include <QWidget>

namespace skorvane {

namespace {

// The widgets a layout item holds, the item itself included.
void ignore_width_of(QLayoutItem* item) {
    if (item == nullptr) return;
    if (QWidget* widget = item->widget()) {
        QSizePolicy policy = widget->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        widget->setSizePolicy(policy);
    }
    if (QLayout* layout = item->layout())
        for (int i = 0; i < layout->count(); ++i) ignore_width_of(layout->itemAt(i));
}

}  // namespace

void share_columns(QGridLayout* grid, int left_weight, int right_weight) {
    // The grid shares by stretch only the width beyond the columns' natural
    // widths; with no natural width the stretches are the whole share.
    ignore_width_of(grid->itemAtPosition(0, 0));
    ignore_width_of(grid->itemAtPosition(0, 1));
    grid->setColumnStretch(0, left_weight);
    grid->setColumnStretch(1, right_weight);
}

}  // namespace skorvane
