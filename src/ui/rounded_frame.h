// A frame that paints itself as a rounded rectangle of one colour.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace skorvane {

class RoundedFrame : public QWidget {
    Q_OBJECT

public:
    RoundedFrame(const QColor& color, int radius, QWidget* parent = nullptr);

    void set_color(const QColor& color);
    QColor color() const { return color_; }
    int radius() const { return radius_; }

    // While `inside` (a child of this frame) has the keyboard focus, the frame
    // draws a ring in the accent colour around it: lists and text views have
    // no focus frame of their own in this window's look.
    void show_focus_of(QWidget* inside);
    QWidget* focus_shown_for() const { return focus_target_; }
    // The ring's place in this frame's coordinates, empty while there is none.
    QRect focus_ring() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QColor color_;
    int radius_;
    QPointer<QWidget> focus_target_;
};

}  // namespace skorvane
