// Keyboard use and accessibility of the main window: every button reachable
// with Tab and pressed from the keyboard, names for assistive technology that
// hold the words on the buttons and stay meaningful while a button shows only
// an emoji, the list's rows named, readable button colours, and nothing cut off
// at the minimum size when the desktop scales the display to 200 %.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>

#include "mail_flow_support.h"
#include "rendered_text.h"
#include "text/message_age.h"
#include "ui/elided_label.h"
#include "ui/inbox_view.h"
#include "ui/style.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

class AccessibilityTest : public WindowTest {
protected:
    // Buttons in the order the window lays them out.
    std::vector<QPushButton*> all_buttons() const {
        std::vector<QPushButton*> buttons;
        for (const char* name :
             {"create_btn", "create_more_btn", "copy_btn", "close_mailbox_btn", "refresh_btn",
              "mark_read_btn", "clear_all_btn", "copy_text_btn", "show_html_btn"})
            buttons.push_back(push_button(name));
        return buttons;
    }
    // The same and the buttons that open a menu, in the order they lie in.
    std::vector<QPushButton*> all_tab_stops() const {
        std::vector<QPushButton*> stops = all_buttons();
        stops.insert(stops.begin() + 4, push_button("mailbox_menu_btn"));
        return stops;
    }
    QPushButton* push_button(const char* name) const { return find<QPushButton>(name); }
    // The buttons that are off until there is something for them to act on.
    void enable_optional_buttons(bool enabled) {
        for (const char* name : {"copy_btn", "close_mailbox_btn", "copy_text_btn", "show_html_btn"})
            push_button(name)->setEnabled(enabled);
    }

    // Widgets that keyboard focus visits from `start`, pressing `key` (Tab or
    // Backtab) until focus comes back to `start` or `limit` presses are spent.
    std::vector<QWidget*> focus_walk(QWidget* start, Qt::Key key, int limit = 60) {
        window->activateWindow();
        start->setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> visited;
        for (int i = 0; i < limit; ++i) {
            QWidget* current = QApplication::focusWidget();
            if (current == nullptr) break;
            QTest::keyClick(current, key);
            QWidget* next = QApplication::focusWidget();
            if (next == nullptr || next == start) break;
            visited.push_back(next);
        }
        return visited;
    }

    static QString accessible_name(QWidget* widget) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face != nullptr ? face->text(QAccessible::Name) : QString();
    }
};

// Letters make a name a screen reader can say; "⏳" or "✅" alone is none.
bool has_words(const QString& text) {
    static const QRegularExpression word(QStringLiteral("\\p{L}{3,}"));
    return word.match(text).hasMatch();
}

// The relative luminance and contrast ratio of WCAG 2.
double relative_luminance(const QColor& colour) {
    auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = relative_luminance(a), lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(AccessibilityTest, TabReachesEveryEnabledButtonInLayoutOrderBothWays) {
    for (bool optional_enabled : {false, true}) {
        SCOPED_TRACE(optional_enabled ? "copy buttons and HTML enabled" : "start state");
        enable_optional_buttons(optional_enabled);

        std::vector<QPushButton*> expected;
        for (QPushButton* b : all_tab_stops())
            if (b->isEnabled()) expected.push_back(b);

        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
            const std::vector<QWidget*> walk = focus_walk(expected.front(), key);
            ASSERT_LT(walk.size(), 60u) << "focus never came back to create_btn: a focus trap";
            // The buttons met on the walk, in the order met, starting from create_btn.
            std::vector<QPushButton*> met{expected.front()};
            for (QWidget* w : walk) {
                auto* b = qobject_cast<QPushButton*>(w);
                if (b != nullptr && b != expected.front()) met.push_back(b);
            }
            std::vector<QPushButton*> want = expected;
            if (key == Qt::Key_Backtab) std::reverse(want.begin() + 1, want.end());
            std::vector<QString> met_names, want_names;
            for (auto* b : met) met_names.push_back(b->objectName());
            for (auto* b : want) want_names.push_back(b->objectName());
            EXPECT_EQ(met_names, want_names);
        }
    }
}

TEST_F(AccessibilityTest, SpaceReturnAndEnterPressTheFocusedButton) {
    enable_optional_buttons(true);
    for (QPushButton* button : all_buttons()) {
        // Only the press is under test here, not the flow behind it.
        QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, button, [&clicks] { ++clicks; });
        for (auto [key, name] :
             {std::pair{Qt::Key_Space, "Space"}, {Qt::Key_Return, "Return"}, {Qt::Key_Enter, "Enter"}}) {
            SCOPED_TRACE(button->objectName().toStdString() + " with " + name);
            window->activateWindow();
            button->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(button->hasFocus());
            const int before = clicks;
            QTest::keyClick(button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_TRUE(wait_until([&] { return clicks == before + 1; }, 2s))
                << "clicks: " << clicks - before;
            // No second, delayed click either.
            pump(150ms);
            EXPECT_EQ(clicks, before + 1);
        }
        QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
    }
}

TEST_F(AccessibilityTest, DisabledButtonIgnoresTheKeyboard) {
    QPushButton* button = push_button("copy_btn");
    ASSERT_FALSE(button->isEnabled());
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, button, [&clicks] { ++clicks; });
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) QTest::keyClick(button, key);
    pump(200ms);
    EXPECT_EQ(clicks, 0);
}

TEST_F(AccessibilityTest, EveryButtonHasASpokenName) {
    std::set<QString> names;
    for (QPushButton* button : all_buttons()) {
        const QString name = accessible_name(button);
        EXPECT_TRUE(has_words(name)) << button->objectName().toStdString() << ": \"" << name.toStdString()
                                     << "\"";
        names.insert(name);
    }
    // "Копировать" is on two buttons; what each copies must be told apart.
    EXPECT_EQ(names.size(), all_buttons().size());
}

TEST_F(AccessibilityTest, SpokenNamesHoldTheWordsOnTheButtons) {
    enable_optional_buttons(true);
    for (QPushButton* button : all_buttons()) {
        SCOPED_TRACE(button->objectName().toStdString());
        // A sign alone ("✕") is no word to say; such a button is said by its name.
        if (!has_words(button->text())) continue;
        // Speech input users say what they see: the name starts with it.
        EXPECT_TRUE(accessible_name(button).startsWith(button->text(), Qt::CaseInsensitive))
            << accessible_name(button).toStdString() << " / " << button->text().toStdString();
    }
    EXPECT_EQ(accessible_name(push_button("mark_read_btn")), "Прочитано: отметить все письма прочитанными");
    EXPECT_EQ(accessible_name(push_button("clear_all_btn")), "Очистить: удалить все письма");
}

TEST_F(AccessibilityTest, RowsOfTheListAreNamedBySubjectSenderAgeAndReadState) {
    for (int i = 3; i >= 1; --i) {
        const std::string n = std::to_string(i);
        service.add_message(
            testing::full_message("m" + n, "Тема " + n, "user" + n + "@example.org", "Текст"));
    }
    service.add_message({{"id", "bare"}});
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return status() == "Письмо загружено: (без темы)"; }));

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(list_of(*window));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), "Входящие письма");
    ASSERT_EQ(list->childCount(), 4);
    const QString age = QString::fromStdString(format_message_age("2024-01-01T10:00:00+00:00"));
    const QStringList expected = {"без темы, отправитель неизвестен, прочитано",
                                  "Тема 1, от user1@example.org, " + age + ", не прочитано",
                                  "Тема 2, от user2@example.org, " + age + ", не прочитано",
                                  "Тема 3, от user3@example.org, " + age + ", не прочитано"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* row = list->child(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(QAccessible::Name).toStdString(), expected[i].toStdString());
    }
    // Opened, a row says so.
    testing::click_row(*window, "m2");
    ASSERT_TRUE(wait_until([&] { return status() == "Письмо загружено: Тема 2"; }));
    EXPECT_TRUE(list->child(2)->text(QAccessible::Name).endsWith(", прочитано"));
    EXPECT_TRUE(list->child(3)->text(QAccessible::Name).endsWith(", не прочитано"));
}

TEST_F(AccessibilityTest, TheOpenMessagesCardStandsOutFromTheOthersWithOrWithoutTheFocus) {
    for (int i = 4; i >= 1; --i) {
        const std::string n = std::to_string(i);
        service.add_message(testing::full_message("m" + n, "Тема " + n, "u@example.org", "Текст " + n));
    }
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));
    testing::click_row(*window, "m2");
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 2"));
    // Besides it: a card read (m1), one unread (m3), one unread that the
    // pointer passed over and that keeps the lighter hover colour (m4).
    InboxView* list = list_of(*window);
    // (Sent as the event itself: QTest's pointer moves miss at 200 %.)
    auto move_pointer = [&](QPoint to) {
        QMouseEvent move(QEvent::MouseMove, to, list->viewport()->mapToGlobal(to), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
    };
    move_pointer(testing::card_on_screen(*window, "m4").center());
    move_pointer({list->viewport()->width() / 2, list->viewport()->height() - 5});
    ASSERT_EQ(testing::row_of(*window, "m4")->card_colour, style::card_hover);

    struct Case {
        const char* name;
        QWidget* focus;
    };
    for (const Case& c :
         {Case{"the list focused", list}, Case{"the text focused", find<QWidget>("detail_text")}}) {
        SCOPED_TRACE(c.name);
        window->activateWindow();
        c.focus->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(wait_until([&] { return c.focus->hasFocus(); }));
        pump(20ms);
        const QImage shot = list->viewport()->grab().toImage();
        const qreal scale = shot.devicePixelRatio();
        const QRect open = testing::card_on_screen(*window, "m2");
        for (const char* other_id : {"m1", "m3", "m4"}) {
            SCOPED_TRACE(other_id);
            const QRect other = testing::card_on_screen(*window, other_id);
            // Down the card's left edge, clear of its corners and texts: on
            // every line some pixel near the edge differs from the same pixel
            // of the other card by at least 3 : 1.
            int unmarked_lines = 0, lines = 0;
            const int dy = other.top() - open.top();
            for (int y = int((open.top() + InboxDelegate::card_radius) * scale);
                 y < int((open.bottom() - InboxDelegate::card_radius) * scale); ++y, ++lines) {
                double best = 1;
                for (int x = int((open.left() - 2) * scale); x < int((open.left() + 4) * scale); ++x)
                    best = std::max(best,
                                    contrast(shot.pixelColor(x, y), shot.pixelColor(x, y + int(dy * scale))));
                unmarked_lines += best < 3.0;
            }
            ASSERT_GT(lines, 10);
            EXPECT_EQ(unmarked_lines, 0) << "of " << lines << " lines";
        }
    }
    // Assistive technology hears which row is the open one.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(face->childCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(face->child(i)->state().selected, i == 1) << i;
}

TEST_F(AccessibilityTest, TheEmptyListSaysItIsEmpty) {
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Входящие пусты"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list_of(*window));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), "Входящие письма");
    EXPECT_EQ(face->text(QAccessible::Description), "📭 Нет писем");
    EXPECT_EQ(face->childCount(), 0);

    // Once there is mail the rows speak for themselves.
    service.add_message(testing::full_message("m1", "Тема 1", "u@example.org", "Текст"));
    click(push_button("refresh_btn"));
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));
    EXPECT_EQ(face->text(QAccessible::Description), "");
    EXPECT_EQ(face->childCount(), 1);
}

TEST_F(AccessibilityTest, ButtonTextsReadWellAndDisabledButtonsLookDisabled) {
    // White text on every colour a button takes while it can be pressed.
    for (const QColor& background :
         {style::accent_button, style::accent_hover, style::danger_button, style::danger_hover}) {
        SCOPED_TRACE(background.name().toStdString());
        EXPECT_GE(contrast(style::button_text, background), 4.5);
    }
    // The colours the window was drawn in before did not read well enough.
    EXPECT_LT(contrast(style::button_text, style::accent), 4.5);
    EXPECT_LT(contrast(style::button_text, style::danger), 4.5);
    // Still the same blue and red, a shade darker.
    for (auto [shade, colour] :
         {std::pair{style::accent_button, style::accent}, {style::danger_button, style::danger}}) {
        const int hues_apart = std::abs(shade.hslHue() - colour.hslHue());
        EXPECT_LT(std::min(hues_apart, 360 - hues_apart), 8) << shade.name().toStdString();
        EXPECT_LT(shade.lightness(), colour.lightness()) << shade.name().toStdString();
        EXPECT_LT(contrast(shade, colour), 1.3) << shade.name().toStdString();
    }
    // A disabled button's text can still be read, in grey on grey.
    EXPECT_GE(contrast(style::disabled_text, style::disabled_button), 3.0);
    EXPECT_LT(style::disabled_button.hslSaturation(), 10);
    EXPECT_LT(style::disabled_text.hslSaturation(), 10);

    // As painted: what fills the button, and its text (the pixel farthest from
    // the fill), enabled and disabled.
    auto look = [](QPushButton* button) {
        const QImage shot = button->grab().toImage();
        const qreal scale = shot.devicePixelRatio();
        const QColor fill = shot.pixelColor(int(8 * scale), shot.height() / 2);
        QColor text = fill;
        int farthest = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                const int d = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                              std::abs(c.blue() - fill.blue());
                if (d > farthest) farthest = d, text = c;
            }
        }
        return std::pair{fill, text};
    };
    auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
               std::abs(a.blue() - b.blue()) <= 6;
    };
    QPushButton* button = push_button("show_html_btn");
    struct Case {
        bool enabled;
        QColor fill, text;
    };
    for (const Case& c : {Case{true, style::accent_button, style::button_text},
                          Case{false, style::disabled_button, style::disabled_text}}) {
        SCOPED_TRACE(c.enabled ? "enabled" : "disabled");
        button->setEnabled(c.enabled);
        const auto [fill, text] = look(button);
        EXPECT_TRUE(near(fill, c.fill)) << fill.name().toStdString();
        EXPECT_TRUE(near(text, c.text)) << text.name().toStdString();
    }
    // The danger red too.
    const auto [danger_fill, danger_text] = look(push_button("clear_all_btn"));
    EXPECT_TRUE(near(danger_fill, style::danger_button)) << danger_fill.name().toStdString();
    EXPECT_TRUE(near(danger_text, style::button_text)) << danger_text.name().toStdString();
}

TEST_F(AccessibilityTest, NamesStayMeaningfulWhileButtonsShowOnlyAnEmoji) {
    const QString create_name = accessible_name(push_button("create_btn"));
    const QString refresh_name = accessible_name(push_button("refresh_btn"));
    const QString copy_name = accessible_name(push_button("copy_btn"));

    // "⏳" on create_btn from the click until the creation completes.
    click(push_button("create_btn"));
    ASSERT_EQ(push_button("create_btn")->text(), "⏳");
    EXPECT_EQ(accessible_name(push_button("create_btn")), create_name);
    ASSERT_TRUE(wait_until([&] { return push_button("create_btn")->isEnabled(); }));
    ASSERT_TRUE(wait_until([&] { return push_button("refresh_btn")->isEnabled(); }));

    // "⏳" on refresh_btn from the click until the list comes back.
    click(push_button("refresh_btn"));
    ASSERT_EQ(push_button("refresh_btn")->text(), "⏳");
    EXPECT_EQ(accessible_name(push_button("refresh_btn")), refresh_name);
    ASSERT_TRUE(wait_until([&] { return push_button("refresh_btn")->isEnabled(); }));

    // "✅" on copy_btn for two seconds after copying the address.
    ASSERT_TRUE(push_button("copy_btn")->isEnabled());
    click(push_button("copy_btn"));
    ASSERT_EQ(push_button("copy_btn")->text(), "✅");
    EXPECT_EQ(accessible_name(push_button("copy_btn")), copy_name);

    for (const QString& name : {create_name, refresh_name, copy_name})
        EXPECT_TRUE(has_words(name)) << name.toStdString();
}

// The whole binary runs at 200 % (see main): sizes are logical pixels, so the
// window's 750 x 600 minimum covers 1500 x 1200 device pixels.
TEST_F(AccessibilityTest, AtTwiceTheScaleNothingIsCutOffAtTheMinimumSize) {
    ASSERT_DOUBLE_EQ(window->devicePixelRatioF(), 2.0);
    window->resize(window->minimumSize());
    ASSERT_TRUE(wait_until([&] { return window->size() == QSize(750, 600); }, 2s))
        << window->width() << " x " << window->height();
    pump(50ms);

    std::vector<QWidget*> controls;
    for (QPushButton* b : all_buttons()) controls.push_back(b);
    for (const char* name :
         {"title_label", "email_label", "inbox_label", "detail_subject", "detail_from", "status_bar"})
        controls.push_back(find<QLabel>(name));
    for (QWidget* w : controls) {
        SCOPED_TRACE(w->objectName().toStdString());
        ASSERT_NE(w->parentWidget(), nullptr);
        const QRect inside = w->parentWidget()->rect();
        EXPECT_TRUE(inside.contains(w->geometry()))
            << "geometry " << w->x() << "," << w->y() << " " << w->width() << " x " << w->height()
            << " outside its parent's " << inside.width() << " x " << inside.height();
        // Mapped up to the window, the control lies within it too.
        const QRect in_window(w->mapTo(window.data(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(window->rect().contains(in_window));
        // Buttons and fixed labels fit whole. The two panel headings cannot both
        // fit beside their buttons at the minimum width: a label that shortens
        // its text with "…" still shows how the text begins, and the whole text
        // is its tool tip.
        auto* label = qobject_cast<QLabel*>(w);
        const bool elides = qobject_cast<ElidedLabel*>(w) != nullptr;
        QSize hint = label && !elides ? w->sizeHint() : w->minimumSizeHint();
        // A button with a sign on it ("✕") is square: it needs room for the
        // sign and the button's margin, not the width the style gives words.
        if (auto* b = qobject_cast<QPushButton*>(w); b != nullptr && !has_words(b->text())) {
            const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
            hint = b->fontMetrics().size(Qt::TextShowMnemonic, b->text()) + QSize(margin, margin);
        }
        EXPECT_GE(w->width(), hint.width())
            << "\"" << (label ? label->text().toStdString() : std::string()) << "\" needs " << hint.width();
        EXPECT_GE(w->height(), hint.height()) << "needs " << hint.height();
        if (elides && w->width() < w->sizeHint().width()) {
            EXPECT_EQ(rendered_tip(label->toolTip()), label->text())
                << "cut text without its whole text at hand";
        }
    }
}

}  // namespace
}  // namespace skorvane::testing

int main(int argc, char** argv) {
    // As a desktop at 200 % display scaling sets it, before the application
    // reads it.
    setenv("QT_SCALE_FACTOR", "2", 1);
    // Listing the tests for ctest happens without the test's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    skorvane::testing::as_the_program_starts(app);
    return RUN_ALL_TESTS();
}
