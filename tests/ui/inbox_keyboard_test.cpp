// The inbox list without a mouse: keys that move through the list open the
// message they reach, Enter opens the current one again, and the list and the
// text view show where the keyboard is.
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "mail_flow_support.h"
#include "ui/rounded_frame.h"
#include "ui/style.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

class InboxKeyboardTest : public WindowTest {
protected:
    // A mailbox holding m1..m<count>, m1 first in the list and open, the list
    // with the keyboard focus.
    void mailbox_with(int count) {
        for (int i = count; i >= 1; --i) {
            const std::string n = std::to_string(i);
            service.add_message(full_message("m" + n, "Тема " + n, "u" + n + "@example.org", "Текст " + n));
        }
        create_mailbox();
        ASSERT_TRUE(wait_for_open("m1"));
        window->activateWindow();
        list_of(*window)->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(wait_until([&] { return list_of(*window)->hasFocus(); }));
    }

    // Until `id` is the message on screen, its text in the view.
    bool wait_for_open(const std::string& id) {
        const std::string n = id.substr(1);
        return wait_until([&] {
            return selected_id(*window) == id && shown_text(*window) == "Текст " + n &&
                   status().toStdString() == "Письмо загружено: Тема " + n;
        });
    }

    void press(Qt::Key key) { QTest::keyClick(list_of(*window), key); }
    int current_row() const { return list_of(*window)->currentIndex().row(); }
};

TEST_F(InboxKeyboardTest, KeysThatMoveThroughTheListOpenTheMessageTheyReach) {
    mailbox_with(30);
    struct Step {
        Qt::Key key;
        const char* opens;  // "" for a page away, checked by its position
    };
    const std::vector<Step> steps = {{Qt::Key_Down, "m2"},  {Qt::Key_Down, "m3"}, {Qt::Key_Up, "m2"},
                                     {Qt::Key_End, "m30"},  {Qt::Key_Home, "m1"}, {Qt::Key_PageDown, ""},
                                     {Qt::Key_PageUp, "m1"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        const int before = current_row();
        press(step.key);
        std::string expected = step.opens;
        if (expected.empty()) {
            // A page further: beyond the next row, still short of the end.
            ASSERT_GT(current_row(), before + 1);
            ASSERT_LT(current_row(), 29);
            expected = model_of(*window)->id_at(current_row());
        }
        ASSERT_TRUE(wait_for_open(expected)) << "selected " << selected_id(*window);
        EXPECT_EQ(model_of(*window)->id_at(current_row()), expected);
        EXPECT_TRUE(model_of(*window)->index(current_row()).data(InboxModel::ReadRole).toBool());
        // The row reached is on screen.
        const QRect card = card_on_screen(*window, expected);
        EXPECT_TRUE(list_of(*window)->viewport()->rect().contains(card));
        EXPECT_TRUE(list_of(*window)->hasFocus());
    }
    // Each message was fetched once: coming back to one shows what was loaded.
    EXPECT_EQ(service.requests("GET", "/messages/m2").size(), 1u);
    EXPECT_EQ(service.requests("GET", "/messages/m1").size(), 1u);
    // And marked read on the service once.
    EXPECT_EQ(service.requests("PATCH", "/messages/m2").size(), 1u);
}

// Down held through twenty messages, against a service that answers in 50 ms:
// one load at a time at most, the message the keys stop at shown, and only it
// marked read, in the list and on the service.
TEST_F(InboxKeyboardTest, HoldingDownOpensOnlyTheMessageItStopsAt) {
    mailbox_with(21);
    for (int i = 1; i <= 21; ++i) {
        const std::string n = std::to_string(i);
        const std::string path = "/messages/m" + n;
        service.script(
            "GET", path,
            ScriptedReply{
                .body = full_message("m" + n, "Тема " + n, "u" + n + "@example.org", "Текст " + n).dump(),
                .delay = 50ms});
        service.script("PATCH", path, ScriptedReply{.body = "{}", .delay = 50ms});
    }
    struct Pass {
        const char* name;
        std::chrono::milliseconds between;  // events run between two presses
        Qt::Key key;
        int presses;
        int lands_on;  // the row, of message m<row + 1>
    };
    // Down from m1 to m21, with nothing run between the presses; then up to
    // m2 at a key's auto-repeat rate.
    int from = 0;
    for (const Pass& pass : {Pass{"down at once", 0ms, Qt::Key_Down, 20, 20},
                             Pass{"up at the auto-repeat rate", 30ms, Qt::Key_Up, 19, 1}}) {
        SCOPED_TRACE(pass.name);
        const std::string landed = "m" + std::to_string(pass.lands_on + 1);
        pump(200ms);
        service.clear_requests();
        for (int i = 0; i < pass.presses; ++i) {
            press(pass.key);
            if (pass.between.count() > 0) pump(pass.between);
        }
        ASSERT_TRUE(wait_for_open(landed));
        pump(200ms);

        // Each load stays at the fake for its 50 ms: no two of them overlap.
        std::vector<std::chrono::steady_clock::time_point> loads;
        std::size_t marks = 0;
        for (const auto& r : service.requests()) {
            if (r.method == "GET" && r.path.rfind("/messages/m", 0) == 0) loads.push_back(r.at);
            if (r.method == "PATCH") ++marks;
        }
        ASSERT_FALSE(loads.empty());
        for (std::size_t i = 1; i < loads.size(); ++i)
            EXPECT_GE(loads[i] - loads[i - 1], 50ms) << "loads " << i - 1 << " and " << i << " overlap";
        EXPECT_LE(loads.size(), 2u) << "messages passed on the way were loaded";
        EXPECT_EQ(marks, 1u);
        EXPECT_EQ(service.requests("PATCH", "/messages/" + landed).size(), 1u);
        // Passed on the way: unread, and shown so.
        for (int row = std::min(from, pass.lands_on) + 1; row < std::max(from, pass.lands_on); ++row) {
            EXPECT_FALSE(model_of(*window)->index(row).data(InboxModel::ReadRole).toBool()) << "row " << row;
            EXPECT_FALSE(model_of(*window)->index(row).data(InboxModel::RestyledRole).toBool())
                << "row " << row;
        }
        EXPECT_TRUE(model_of(*window)->index(pass.lands_on).data(InboxModel::ReadRole).toBool());
        from = pass.lands_on;
    }
}

TEST_F(InboxKeyboardTest, EnterAndSpaceOpenTheCurrentMessageAgain) {
    mailbox_with(4);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
        const char* id;  // the next message down, which fails to load the first time
        int row;
    };
    for (const Case& c : {Case{Qt::Key_Return, Qt::NoModifier, "Return", "m2", 1},
                          Case{Qt::Key_Enter, Qt::KeypadModifier, "Enter", "m3", 2},
                          Case{Qt::Key_Space, Qt::NoModifier, "Space", "m4", 3}}) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/messages/") + c.id;
        service.script_once("GET", path, ScriptedReply{.status = 500, .body = "{}"});
        press(Qt::Key_Down);
        ASSERT_TRUE(wait_for_status("Письмо не загружено: ошибка сервиса 500"));
        EXPECT_EQ(find<QLabel>("detail_subject")->text(), "Ошибка загрузки");
        ASSERT_EQ(current_row(), c.row);

        QTest::keyClick(list_of(*window), c.key, c.modifiers);
        ASSERT_TRUE(wait_for_open(c.id));
        EXPECT_EQ(current_row(), c.row);
        EXPECT_EQ(service.requests("GET", path).size(), 2u);

        // Once more on the message on screen: it stays as it is, nothing is
        // loaded anew.
        QTest::keyClick(list_of(*window), c.key, c.modifiers);
        pump(50ms);
        EXPECT_EQ(status().toStdString(), "Письмо загружено: Тема " + std::string(c.id + 1));
        EXPECT_EQ(service.requests("GET", path).size(), 2u);
    }
}

TEST_F(InboxKeyboardTest, TheListAndTheTextViewShowTheirFocus) {
    mailbox_with(2);
    // The accent colour, as painted (the ring is 2 pixels wide).
    auto is_accent = [](const QColor& c) {
        return std::abs(c.red() - style::accent.red()) <= 24 &&
               std::abs(c.green() - style::accent.green()) <= 24 &&
               std::abs(c.blue() - style::accent.blue()) <= 24;
    };
    auto ring_painted = [&](RoundedFrame* frame) {
        const QRect ring = frame->focus_ring();
        if (ring.isEmpty()) return false;
        const QImage shot = frame->grab().toImage();
        // Halfway down its left side, away from the rounded corners.
        return is_accent(shot.pixelColor(ring.left() + 1, ring.center().y()));
    };

    // The list has the focus: a ring around it, and one around its current card.
    ASSERT_TRUE(list_of(*window)->hasFocus());
    EXPECT_EQ(find<RoundedFrame>("left_frame")->focus_ring(),
              list_of(*window)->geometry().adjusted(-2, -2, 2, 2));
    EXPECT_TRUE(ring_painted(find<RoundedFrame>("left_frame")));
    EXPECT_TRUE(find<RoundedFrame>("message_card")->focus_ring().isEmpty());
    const QRect card = list_of(*window)->card_rect(current_row());
    const QImage list = list_of(*window)->viewport()->grab().toImage();
    EXPECT_TRUE(is_accent(list.pixelColor(card.left() - 1, card.center().y())));

    // Tab onwards to the text view: the ring goes with the focus.
    find<OutsideTextView>("detail_text")->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(wait_until([&] { return find<OutsideTextView>("detail_text")->hasFocus(); }));
    pump(20ms);
    EXPECT_TRUE(find<RoundedFrame>("left_frame")->focus_ring().isEmpty());
    EXPECT_FALSE(ring_painted(find<RoundedFrame>("left_frame")));
    EXPECT_EQ(find<RoundedFrame>("message_card")->focus_ring(),
              find<OutsideTextView>("detail_text")->geometry().adjusted(-2, -2, 2, 2));
    EXPECT_TRUE(ring_painted(find<RoundedFrame>("message_card")));
    // Without the list's focus its current card has no ring.
    const QImage unfocused = list_of(*window)->viewport()->grab().toImage();
    EXPECT_FALSE(is_accent(unfocused.pixelColor(card.left() - 1, card.center().y())));
}

}  // namespace
}  // namespace skorvane::testing
