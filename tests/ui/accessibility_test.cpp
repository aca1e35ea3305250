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
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "mail_flow_support.h"
#include "text/message_age.h"
#include "ui/elided_label.h"
#include "ui/style.h"
#include "ui/window_harness.h"
#include "rendered_text.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

class AccessibilityTest : public WindowTest {
protected:
    // Buttons in the order the window lays them out.
    std::vector<QPushButton*> all_buttons() const {
        return {window->create_btn,    window->copy_btn,      window->refresh_btn,  window->mark_read_btn,
                window->clear_all_btn, window->copy_text_btn, window->show_html_btn};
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
        window->copy_btn->setEnabled(optional_enabled);
        window->copy_text_btn->setEnabled(optional_enabled);
        window->show_html_btn->setEnabled(optional_enabled);

        std::vector<QPushButton*> expected;
        for (QPushButton* b : all_buttons())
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
    window->copy_btn->setEnabled(true);
    window->copy_text_btn->setEnabled(true);
    window->show_html_btn->setEnabled(true);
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
    QPushButton* button = window->copy_btn;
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
    window->copy_btn->setEnabled(true);
    for (QPushButton* button : all_buttons()) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Speech input users say what they see: the name starts with it.
        EXPECT_TRUE(accessible_name(button).startsWith(button->text(), Qt::CaseInsensitive))
            << accessible_name(button).toStdString() << " / " << button->text().toStdString();
    }
    EXPECT_EQ(accessible_name(window->mark_read_btn), "Прочитано: отметить все письма прочитанными");
    EXPECT_EQ(accessible_name(window->clear_all_btn), "Очистить: удалить все письма");
}

TEST_F(AccessibilityTest, RowsOfTheListAreNamedBySubjectSenderAgeAndReadState) {
    for (int i = 3; i >= 1; --i) {
        const std::string n = std::to_string(i);
        service.add_message(
            testing::full_message("m" + n, "Тема " + n, "user" + n + "@example.org", "Текст"));
    }
    service.add_message({{"id", "bare"}});
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return window->status_bar->text() == "Письмо загружено: (без темы)"; }));

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window->messages_list);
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
    ASSERT_TRUE(wait_until([&] { return window->status_bar->text() == "Письмо загружено: Тема 2"; }));
    EXPECT_TRUE(list->child(2)->text(QAccessible::Name).endsWith(", прочитано"));
    EXPECT_TRUE(list->child(3)->text(QAccessible::Name).endsWith(", не прочитано"));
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
    QPushButton* button = window->show_html_btn;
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
    const auto [danger_fill, danger_text] = look(window->clear_all_btn);
    EXPECT_TRUE(near(danger_fill, style::danger_button)) << danger_fill.name().toStdString();
    EXPECT_TRUE(near(danger_text, style::button_text)) << danger_text.name().toStdString();
}

TEST_F(AccessibilityTest, NamesStayMeaningfulWhileButtonsShowOnlyAnEmoji) {
    const QString create_name = accessible_name(window->create_btn);
    const QString refresh_name = accessible_name(window->refresh_btn);
    const QString copy_name = accessible_name(window->copy_btn);

    // "⏳" on create_btn from the click until the creation completes.
    click(window->create_btn);
    ASSERT_EQ(window->create_btn->text(), "⏳");
    EXPECT_EQ(accessible_name(window->create_btn), create_name);
    ASSERT_TRUE(wait_until([&] { return window->create_btn->isEnabled(); }));
    ASSERT_TRUE(wait_until([&] { return window->refresh_btn->isEnabled(); }));

    // "⏳" on refresh_btn from the click until the list comes back.
    click(window->refresh_btn);
    ASSERT_EQ(window->refresh_btn->text(), "⏳");
    EXPECT_EQ(accessible_name(window->refresh_btn), refresh_name);
    ASSERT_TRUE(wait_until([&] { return window->refresh_btn->isEnabled(); }));

    // "✅" on copy_btn for two seconds after copying the address.
    ASSERT_TRUE(window->copy_btn->isEnabled());
    click(window->copy_btn);
    ASSERT_EQ(window->copy_btn->text(), "✅");
    EXPECT_EQ(accessible_name(window->copy_btn), copy_name);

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
    for (QLabel* l : {window->title_label, window->email_label, window->inbox_label, window->detail_subject,
                      window->detail_from, window->status_bar})
        controls.push_back(l);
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
        const QSize hint = label && !elides ? w->sizeHint() : w->minimumSizeHint();
        EXPECT_GE(w->width(), hint.width())
            << "\"" << (label ? label->text().toStdString() : std::string()) << "\" needs " << hint.width();
        EXPECT_GE(w->height(), hint.height()) << "needs " << hint.height();
        if (elides && w->width() < w->sizeHint().width()) {
            EXPECT_EQ(rendered_tip(label->toolTip()), label->text()) << "cut text without its whole text at hand";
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
    return RUN_ALL_TESTS();
}
