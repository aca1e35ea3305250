#include "ui/style.h"

#include <algorithm>
#include <utility>

#include "ui/elided_label.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QSizePolicy>
#include <QStyleFactory>
#include <QStyleOption>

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
        // The style sheet's push buttons leave it alone (no fill behind its
        // rounded corners).
        setProperty("paints_itself", true);
    }

    // As wide as its words with the border and some room on either side; the
    // height is a push button's.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 2 * (2 + 8), QPushButton::sizeHint().height()};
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

// Fusion, with a check box whose box shows on the dark window: a grey edge
// around an empty box, the accent with a white tick when checked. (Fusion's
// own draws it in the field's colour with an edge a shade darker than the
// window, next to invisible on a dark one.)
class Look : public QProxyStyle {
public:
    Look() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) return 16;
        if (metric == PM_CheckBoxLabelSpacing) return 8;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool enabled = option->state & State_Enabled;
        const bool on = option->state & State_On;
        const bool partly = option->state & State_NoChange;
        const QColor fill = !(on || partly) ? field : enabled ? accent_button : disabled_button;
        const QColor edge_colour = on || partly                      ? fill
                                   : !enabled                        ? disabled_text
                                   : option->state & State_MouseOver ? accent
                                                                     : muted;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        painter->setPen(QPen(edge_colour, 1.5));
        painter->setBrush(fill);
        painter->drawRoundedRect(box, 3.5, 3.5);
        painter->setPen(
            QPen(enabled ? button_text : disabled_text, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        const auto at = [&box](qreal x, qreal y) {
            return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
        };
        if (on) {
            QPainterPath tick(at(0.24, 0.52));
            tick.lineTo(at(0.43, 0.71));
            tick.lineTo(at(0.77, 0.31));
            painter->drawPath(tick);
        } else if (partly) {
            painter->drawLine(at(0.26, 0.5), at(0.74, 0.5));
        }
        painter->restore();
    }
};

// The colours of every control that neither the layout nor the style sheet
// colours: the window, texts, fields, selections, disabled controls.
QPalette dark_palette() {
    QPalette p;
    const QColor words("#DCE4EE"), dim("#7A7A7A");
    p.setColor(QPalette::Window, window_back);
    p.setColor(QPalette::WindowText, words);
    p.setColor(QPalette::Base, field);
    p.setColor(QPalette::AlternateBase, QColor("#2B2B2B"));
    p.setColor(QPalette::Text, words);
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, button_text);
    p.setColor(QPalette::BrightText, button_text);
    p.setColor(QPalette::Highlight, accent_button);
    p.setColor(QPalette::HighlightedText, button_text);
    p.setColor(QPalette::ToolTipBase, card);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dim);
    p.setColor(QPalette::Link, QColor("#3B8ED0"));
    p.setColor(QPalette::Light, card_hover);
    p.setColor(QPalette::Midlight, card_hover);
    p.setColor(QPalette::Mid, edge);
    p.setColor(QPalette::Dark, QColor("#1A1A1A"));
    p.setColor(QPalette::Shadow, QColor("#000000"));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dim);
    p.setColor(QPalette::Disabled, QPalette::Button, disabled_button);
    return p;
}

// The style sheet, written with the names of the colours above in angle
// brackets.
constexpr const char* kSheet = R"(
QPushButton {
    background: <accent_button>; color: <button_text>;
    border: 2px solid <accent_button>; border-radius: 8px;
    padding: 4px 12px;
}
QPushButton:hover, QPushButton:pressed, QPushButton:checked {
    background: <accent_hover>; border-color: <accent_hover>;
}
QPushButton:focus { border-color: <button_text>; }
QPushButton:disabled {
    background: <disabled_button>; border-color: <disabled_button>; color: <disabled_text>;
}
QPushButton[paints_itself="true"] { background: transparent; border: none; padding: 0; }
QComboBox {
    background: <card>; color: <text>;
    border: 1px solid <edge>; border-radius: 6px;
    padding: 3px 8px;
}
QComboBox:hover, QComboBox:focus, QComboBox:on { border-color: <accent>; }
QComboBox:disabled { background: <panel>; color: <disabled_text>; }
QComboBox QAbstractItemView {
    background: <card>; color: <text>; border: 1px solid <edge>; outline: 0;
    selection-background-color: <accent_button>; selection-color: <button_text>;
}
QLineEdit {
    background: <field>; color: <text>;
    border: 1px solid <edge>; border-radius: 6px; padding: 3px 6px;
    selection-background-color: <accent_button>; selection-color: <button_text>;
}
QLineEdit:focus { border-color: <accent>; }
QLineEdit:disabled { color: <disabled_text>; }
QScrollBar { background: <card>; border: none; margin: 0; }
QScrollBar:vertical { width: 12px; }
QScrollBar:horizontal { height: 12px; }
QScrollBar::handle { background: <scroll_handle>; border-radius: 4px; margin: 2px; }
QScrollBar::handle:vertical { min-height: 28px; }
QScrollBar::handle:horizontal { min-width: 28px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: <disabled_text>; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QToolTip { background: <card>; color: <text>; border: 1px solid <edge>; padding: 4px 6px; }
QMenu { background: <card>; color: <text>; border: 1px solid <edge>; padding: 4px 0; }
QMenu::item { background: transparent; padding: 4px 24px 4px 20px; }
QMenu::item:selected { background: <accent_button>; color: <button_text>; }
QMenu::item:disabled { color: <disabled_text>; }
QMenu::separator { height: 1px; background: <edge>; margin: 4px 8px; }
QHeaderView::section {
    background: <card>; color: <muted>;
    border: none; border-right: 1px solid <edge>; border-bottom: 1px solid <edge>; padding: 3px 6px;
}
QToolButton { background: transparent; border: 1px solid transparent; border-radius: 6px; padding: 3px; }
QToolButton:hover, QToolButton:pressed, QToolButton:checked { background: <card_hover>; border-color: <edge>; }
QProgressBar {
    background: <card>; color: <text>; border: none; border-radius: 4px; text-align: center;
}
QProgressBar::chunk { background: <accent_button>; border-radius: 4px; }
QTextBrowser#formatted_view { background: <page>; color: <page_text>; }
)";

// The style sheet, its colours filled in.
QString style_sheet() {
    const std::pair<const char*, const QColor*> colours[] = {
        {"accent_button", &accent_button},
        {"accent_hover", &accent_hover},
        {"accent", &accent},
        {"button_text", &button_text},
        {"disabled_button", &disabled_button},
        {"disabled_text", &disabled_text},
        {"card_hover", &card_hover},
        {"card", &card},
        {"panel", &panel},
        {"text", &text},
        {"muted", &muted},
        {"field", &field},
        {"edge", &edge},
        {"scroll_handle", &scroll_handle},
        {"page_text", &page_text},
        {"page", &page},
    };
    QString sheet = QString::fromLatin1(kSheet);
    for (const auto& [name, colour] : colours)
        sheet.replace(QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>'), colour->name());
    return sheet;
}

QLabel* set_up_label(QLabel* label, const QFont& font, const QColor& color) {
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    set_text_color(label, color);
    return label;
}

}  // namespace

void apply_to(QApplication& app) {
    apply_first_look(app);
    apply_style_sheet(app);
}

void apply_first_look(QApplication&) {
    QApplication::setStyle(new Look);
    QApplication::setPalette(dark_palette());
}

void apply_style_sheet(QApplication& app) {
    app.setStyleSheet(style_sheet());
}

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
