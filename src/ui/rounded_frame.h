// A frame that paints itself as a rounded rectangle of one colour.
#pragma once

#include <QColor>
#include <QWidget>

namespace skorvane {

class RoundedFrame : public QWidget {
    Q_OBJECT

public:
    RoundedFrame(const QColor& color, int radius, QWidget* parent = nullptr);

    void set_color(const QColor& color);
    QColor color() const { return color_; }
    int radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    int radius_;
};

}  // namespace skorvane
