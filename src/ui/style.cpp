#include "ui/style.h"

#include <algorithm>

#include "ui/elided_label.h"

#include <QFontDatabase>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QSizePolicy>

namespace skorvane::style {

namespace {

// A button of the window's look, painted by itself: a rounded fill of its
// colour (the hover colour under the pointer, a dim grey when disabled), a
// 2-pixel border in the fill's colour or white while it has the focus, and its
// text in the middle, white or, disabled, grey. Painting it here rather than
// through a style sheet spares every button the style sheet machinery.
//
// Space presses a focused push button already; Return and Enter do too here,
// as keyboard users expect outside dialogs.
class Button : public QPushButton {
public:
    Button(const QString& text, QWidget* parent, const QColor& color, const QColor& hover, int radius)
        : QPushButton(text, parent), color_(color), hover_(hover), radius_(radius) {
        setAttribute(Qt::WA_Hover);
    }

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

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool enabled = isEnabled();
        const QColor fill = !enabled ? disabled_button : underMouse() ? hover_ : color_;
        const QColor border = enabled && hasFocus() ? button_text : fill;
        constexpr qreal half = 1.0;  // half the border's width
        painter.setPen(QPen(border, 2 * half));
        painter.setBrush(fill);
        const qreal corner = std::max<qreal>(0, radius_ - half);
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), corner, corner);
        painter.setPen(enabled ? button_text : disabled_text);
        painter.setFont(font());
        // 2 pixels of border and 4 of padding on either side.
        painter.drawText(rect().adjusted(6, 2, -6, -2), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

    bool event(QEvent* event) override {
        // The fill follows the pointer.
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
        return QPushButton::event(event);
    }

private:
    const QColor color_, hover_;
    const int radius_;
};

QLabel* set_up_label(QLabel* label, const QFont& font, const QColor& color) {
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    set_text_color(label, color);
    return label;
}

}  // namespace

QFont font(const QString& family, int pixels, bool bold) {
    // The window's own families are asked for only where they are installed:
    // for a family that is not, the toolkit would first search for a stand-in
    // for every size and weight, to end on its default font all the same.
    static QHash<QString, bool> installed;
    const bool own = family == text_family || family == heading_family;
    auto known = installed.constFind(family);
    if (own && known == installed.constEnd())
        known = installed.insert(family, QFontDatabase::hasFamily(family));
    QFont f = own && !*known ? QFont() : QFont(family);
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
    auto* button = new Button(text, parent, color, hover, radius);
    button->setFixedSize(width, height);
    button->setFont(font(text_family, font_pixels));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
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
