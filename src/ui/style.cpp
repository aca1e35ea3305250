#include "ui/style.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSizePolicy>

namespace skorvane::style {

namespace {

// Space presses a focused push button already; Return and Enter do too here,
// as keyboard users expect outside dialogs.
class Button : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Enter on the keypad carries the keypad modifier.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (isEnabled()) animateClick();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

}  // namespace

QFont font(const QString& family, int pixels, bool bold) {
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void set_text_color(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

QColor text_color(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

QPushButton* make_button(const QString& text, QWidget* parent, int width, int height,
                         int font_pixels, int radius, const QColor& color, const QColor& hover) {
    auto* button = new Button(text, parent);
    button->setFixedSize(width, height);
    button->setFont(font(text_family, font_pixels));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: %1; color: #FFFFFF; border: 2px solid %1;"
        " border-radius: %3px; padding: 0 4px; }"
        "QPushButton:hover { background-color: %2; border-color: %2; }"
        "QPushButton:focus { border-color: #FFFFFF; }"
        "QPushButton:disabled { color: #8E8E93; }")
                              .arg(color.name(), hover.name())
                              .arg(radius));
    return button;
}

void let_shrink(QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    widget->setSizePolicy(policy);
    widget->setMinimumWidth(0);
}

}  // namespace skorvane::style
