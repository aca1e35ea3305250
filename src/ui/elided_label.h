// A one-line label that ends text too long for its width with "…" instead of
// cutting it off mid-letter, and shows the whole text as its tool tip then.
// text() keeps the whole text.
#pragma once

#include <QLabel>

namespace skorvane {

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace skorvane
