// Shares the width of a two-column grid the way column weights are meant:
// each column first gets its natural width, and only the space beyond both
// natural widths is shared by weight. When the natural widths do not fit, both
// columns give way alike, so that neither side's heading is squeezed to nothing.
#pragma once

#include <QObject>

class QGridLayout;
class QWidget;

namespace skorvane {

class WeightedColumns : public QObject {
public:
    // `grid` lays out `container`; the columns are 0 and 1 of its row 0.
    WeightedColumns(QWidget* container, QGridLayout* grid, int left_weight, int right_weight);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _share();

    QWidget* container_;
    QGridLayout* grid_;
    const int left_weight_;
    const int right_weight_;
};

}  // namespace skorvane
