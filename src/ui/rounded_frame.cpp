/*
 * Fills the frame with one colour and draws a ring over it around a single watched child. The
 * frame is that child's event filter, and each focus, move, resize, show or hide event there asks
 * for a repaint. Painting works the ring out afresh from the child's current state, so no copy of
 * it can go stale.
 */
#include "ui/rounded_frame.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>

#include "ui/style.h"

namespace skorvane {

namespace {

constexpr int ring_width = 2;

}  // namespace

RoundedFrame::RoundedFrame(const QColor& color, int radius, QWidget* parent)
    : QWidget(parent), color_(color), radius_(radius) {}

void RoundedFrame::set_color(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void RoundedFrame::show_focus_of(QWidget* inside) {
    // Without this the former target's events would still cause repaints. The pointer turns null
    // if that widget is destroyed.
    if (focus_target_) focus_target_->removeEventFilter(this);
    focus_target_ = inside;
    if (inside) inside->installEventFilter(this);
    update();
}

QRect RoundedFrame::focus_ring() const {
    if (!focus_target_ || !focus_target_->isVisible() || !focus_target_->hasFocus()) return {};
    // Just outside the view, in the margin around it.
    return focus_target_->geometry().adjusted(-ring_width, -ring_width, ring_width, ring_width);
}

bool RoundedFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == focus_target_) {
        switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                update();
                break;
            default:
                break;
        }
    }
    // Nothing is swallowed here: the target still handles its own events.
    return QWidget::eventFilter(watched, event);
}

void RoundedFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    if (radius_ <= 0) {
        painter.drawRect(rect());
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawRoundedRect(rect(), radius_, radius_);
    }
    const QRect ring = focus_ring();
    if (ring.isEmpty()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(style::accent, ring_width));
    // A pen is centred on its path, so moving in by 1 keeps the 2-pixel stroke inside the ring.
    const qreal half = ring_width / 2.0;
    // Held between 4 and 12: radius 0 gives 4, radius 20 gives 12.
    const qreal corner = std::max(4, std::min(radius_, 12));
    painter.drawRoundedRect(QRectF(ring).adjusted(half, half, -half, -half), corner, corner);
}

}  // namespace skorvane
