// A row of controls that goes on as many lines as its width needs: each
// control keeps its size, and one that no longer fits beside the others starts
// the next line. The lines keep to the left or to the right. A control wider
// than the whole row gets the row's width, and the height it needs in it.
#pragma once

#include <QLayout>
#include <QList>

namespace skorvane {

class FlowLayout : public QLayout {
public:
    // `alignment`: Qt::AlignLeft or Qt::AlignRight, where each line keeps to.
    explicit FlowLayout(Qt::Alignment alignment, int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    // The gap between lines; `spacing` unless told.
    void set_line_spacing(int spacing);

    void addItem(QLayoutItem* item) override;
    // `widget` as the `index`th control (at the end when out of range).
    void insert_widget(int index, QWidget* widget);
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (only measuring unless `apply`); the
    // height used.
    int _lay_out(const QRect& rect, bool apply) const;
    // What `item` takes in a row `width` pixels wide.
    static QSize _size_in(const QLayoutItem* item, int width);

    QList<QLayoutItem*> items_;
    const Qt::Alignment alignment_;
    const int gap_;
    int line_gap_;
};

}  // namespace skorvane
