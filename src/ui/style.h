// The window's palette and fonts, in one place.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QLabel;
class QPushButton;
class QWidget;

namespace skorvane {
class ElidedLabel;
}

namespace skorvane::style {

inline const QColor accent{"#007AFF"};
inline const QColor accent_hover{"#0055CC"};
inline const QColor danger{"#FF3B30"};
inline const QColor danger_hover{"#D70015"};
// Behind a button's white text the accent and the danger red are taken a shade
// darker, the nearest shades in which white text reads at 4.5 : 1 (#007AFF
// gives 4.0 : 1, #FF3B30 3.6 : 1). The hover colours are dark enough as they are.
inline const QColor accent_button{"#006EFE"};
inline const QColor danger_button{"#E22E2F"};
inline const QColor button_text{"#FFFFFF"};
// A disabled button: a dim panel grey with grey text, never the accent.
inline const QColor disabled_button{"#3A3A3C"};
inline const QColor disabled_text{"#8E8E93"};
inline const QColor panel{"#1C1C1E"};
inline const QColor card{"#2C2C2E"};
inline const QColor card_hover{"#3A3A3C"};
// The edge of the open message's card: 4.9 : 1 against a card, 4.0 : 1 against
// a hovered one (the accent gives 3.5 and 2.8).
inline const QColor selection{"#409CFF"};
inline const QColor text{"#FFFFFF"};   // "white"
inline const QColor muted{"#BEBEBE"};  // "gray" of the X11 colour list
// The surfaces the layout does not paint itself: the window behind the panels,
// the fields and lists inside dialogs, and their edges.
inline const QColor window_back{"#242424"};
inline const QColor field{"#1D1E1E"};
inline const QColor edge{"#48484A"};
// A scroll bar's handle on its groove of the card's colour.
inline const QColor scroll_handle{"#636366"};
// The mail's own page in the formatted view: the sender wrote it for paper.
inline const QColor page{"#FFFFFF"};
inline const QColor page_text{"#000000"};

inline const QString heading_family = QStringLiteral("SF Pro Display");
inline const QString text_family = QStringLiteral("SF Pro Text");
inline const QString code_family = QStringLiteral("Courier New");

// The look of the whole application, set once before any window: the Fusion
// style (its check box indicator drawn in the colours above), the dark palette
// and one style sheet built from the colours above, for every control the
// layout does not paint itself (buttons, check boxes, drop-downs and their
// lists, fields, scroll bars without arrows, tool tips, menus, message boxes,
// dialogs). The formatted view's page alone keeps the mail's light page.
void apply_to(QApplication& app);
// The same in two steps, as the program starts: the style and the palette
// before any window, and the style sheet once the first frame is on screen.
// The controls of the first frame look the same without it (the window's
// own buttons, labels and panels paint themselves from the colours above),
// and it is the costliest part of the look to set up.
void apply_first_look(QApplication& app);
void apply_style_sheet(QApplication& app);

// A font of `family` at `pixels` pixels; missing families fall back to the
// toolkit's font.
QFont font(const QString& family, int pixels, bool bold = false);

// Text colour of a label or any other widget, through its palette.
void set_text_color(QWidget* widget, const QColor& color);
QColor text_color(const QWidget* widget);

// A push button of the window's look: fixed size, rounded, coloured with a hover
// colour and a dimmed disabled state.
QPushButton* make_button(const QString& text, QWidget* parent, int width, int height, int font_pixels,
                         int radius, const QColor& color = accent_button, const QColor& hover = accent_hover);

// A button that shows a passing state with a sign instead of its words ("⏳",
// "✅"): `shown` on the button and `spoken` as its accessible description, so
// that assistive technology hears of the change. An empty `spoken` ends the
// state.
void show_button_state(QPushButton* button, const QString& shown, const QString& spoken);

// A plain-text label in `font` and `color`.
QLabel* make_label(const QString& text, QWidget* parent, const QFont& font, const QColor& color);
// The same for text of any length: it shrinks with its container instead of
// widening the window, and text that does not fit ends with "…".
ElidedLabel* make_elided_label(const QString& text, QWidget* parent, const QFont& font, const QColor& color);

}  // namespace skorvane::style
