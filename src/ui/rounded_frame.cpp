#include "ui/rounded_frame.h"

#include <QPainter>

namespace skorvane {

RoundedFrame::RoundedFrame(const QColor& color, int radius, QWidget* parent)
    : QWidget(parent), color_(color), radius_(radius) {}

void RoundedFrame::set_color(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void RoundedFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    if (radius_ <= 0) {
        painter.drawRect(rect());
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawRoundedRect(rect(), radius_, radius_);
}

}  // namespace skorvane
