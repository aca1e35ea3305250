#include "ui/elided_label.h"

#include <QPainter>

namespace skorvane {

QSize ElidedLabel::minimumSizeHint() const {
    // However narrow, the label still shows how its text begins.
    const QString least = text().isEmpty() ? QString() : text().left(1) + QStringLiteral("…");
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(least) + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    // What the ellipsis hides stays readable on hover.
    const QString tip = shown == text() ? QString() : text();
    if (toolTip() != tip) setToolTip(tip);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine, shown);
}

}  // namespace skorvane
