#include "ui/style.h"

#include "ui/elided_label.h"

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

QLabel* set_up_label(QLabel* label, const QFont& font, const QColor& color) {
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    set_text_color(label, color);
    return label;
}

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

QPushButton* make_button(const QString& text, QWidget* parent, int width, int height, int font_pixels,
                         int radius, const QColor& color, const QColor& hover) {
    auto* button = new Button(text, parent);
    button->setFixedSize(width, height);
    button->setFont(font(text_family, font_pixels));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: %3; border: 2px solid %1;"
                       " border-radius: %6px; padding: 0 4px; }"
                       "QPushButton:hover { background-color: %2; border-color: %2; }"
                       "QPushButton:focus { border-color: %3; }"
                       "QPushButton:disabled { background-color: %4; border-color: %4; color: %5; }")
            .arg(color.name(), hover.name(), button_text.name(), disabled_button.name(), disabled_text.name())
            .arg(radius));
    return button;
}

void show_button_state(QPushButton* button, const QString& shown, const QString& spoken) {
    // A new text brings its own mnemonic as the button's shortcut (none here);
    // the button keeps the one it has.
    const QKeySequence shortcut = button->shortcut();
    button->setText(shown);
    button->setShortcut(shortcut);
    if (button->accessibleDescription() == spoken) return;
    button->setAccessibleDescription(spoken);
}

QLabel* make_label(const QString& text, QWidget* parent, const QFont& font, const QColor& color) {
    return set_up_label(new QLabel(text, parent), font, color);
}

ElidedLabel* make_elided_label(const QString& text, QWidget* parent, const QFont& font, const QColor& color) {
    auto* label = new ElidedLabel(text, parent);
    set_up_label(label, font, color);
    return label;
}

}  // namespace skorvane::style
