// Shares the width of a two-column grid by fixed weights, whatever the columns
// hold: what a column shows never widens it, so that nothing moves sideways
// when its content changes. Each column's content has to fit in its share at
// the window's minimum size (long texts elide or wrap, rows of buttons go on
// more lines).
#pragma once

class QGridLayout;

namespace skorvane {

// `grid`'s columns 0 and 1 of its row 0 get `left_weight` : `right_weight` of
// its width.
void share_columns(QGridLayout* grid, int left_weight, int right_weight);

}  // namespace skorvane
