// What comes under the open message's text (its files, the links' fold, «Вид»
// and its pictures' note, «Сохранить письмо (.eml)») at the sizes a user
// gives the window, with «Вид» off and on and with no file, one and six: every
// control lies inside its pane and overlaps no other, every button shows its
// whole label, and the text keeps its share of the message card. Screenshots
// are kept as test artefacts (extras_<size>_<view>_<files>.png).
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include "booking_mail.h"
#include "mail_flow_support.h"
#include "ui/formatted_view.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

// Measures the reading pane by comparing rectangles that are all mapped into the window's
// coordinates. The pane's visible buttons, labels and text view are collected first, then each is
// checked against its containers and against the others. Scrolled lists are clipped to what they
// show, so hidden rows neither count as controls nor as overlaps. The test loads its three
// messages once and then walks window sizes, view modes and messages in nested loops, so the state
// of the view toggle carries over from one step to the next. Events are pumped before measuring,
// because layout follows a resize or a click later.
class MessageExtrasLayoutTest : public WindowTest {
protected:
    // mapTo needs the window to be an ancestor of the widget. The size is the widget's own, so a
    // row scrolled out of a list still gets its full rectangle here.
    QRect in_window(const QWidget* widget) const {
        return QRect(widget->mapTo(window.data(), QPoint(0, 0)), widget->size());
    }
    // The part of `widget` on screen: what a scrolling list around it shows.
    QRect shown_part(const QWidget* widget) const {
        // Starts from the full rectangle and cuts it by every scrolling ancestor. A row 30 pixels
        // high at y 500, in a viewport that ends after y 509, keeps 10 pixels; a row wholly
        // outside becomes empty.
        QRect part = in_window(widget);
        for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
            // The viewport is used and not the scroll area itself, so its frame and scroll bars do
            // not count as room for the contents.
            if (const auto* scroll = qobject_cast<const QAbstractScrollArea*>(up))
                part &= in_window(scroll->viewport());
        }
        return part;
    }

    // The controls of the reading pane on screen, and the text (plain or
    // formatted) that the card shows.
    struct Shown {
        // Stays null when neither view is visible, which expect_nothing_cut treats as a failure.
        QWidget* text = nullptr;
        std::vector<QWidget*> controls;
    };
    Shown shown_controls() const {
        Shown shown;
        auto* pane = window->findChild<QWidget*>("right_frame");
        for (QWidget* widget : pane->findChildren<QWidget*>()) {
            // isVisible is true even for a row scrolled out of sight, so the clipped rectangle has
            // to be looked at too.
            if (!widget->isVisible() || shown_part(widget).isEmpty()) continue;
            const auto* label = qobject_cast<QLabel*>(widget);
            if (qobject_cast<QAbstractButton*>(widget) || (label && !label->text().isEmpty()))
                shown.controls.push_back(widget);
        }
        // At most one of the two views may be visible. The cast gives both list elements one type,
        // which the braced list needs.
        for (QWidget* text : {window->findChild<QWidget*>("detail_text"),
                              static_cast<QWidget*>(window->findChild<FormattedView*>())}) {
            if (text && text->isVisible()) {
                EXPECT_EQ(shown.text, nullptr) << "the text twice";
                shown.text = text;
                shown.controls.push_back(text);
            }
        }
        return shown;
    }

    // The ASSERT lines leave only this function; the calling test goes on with its next step.
    void expect_nothing_cut() {
        auto* pane = find("right_frame");
        auto* card = find("message_card");
        ASSERT_TRUE(pane && card);
        const Shown shown = shown_controls();
        ASSERT_NE(shown.text, nullptr);
        // At least 40 percent of the card, in whole numbers: a card 500 high needs a text of 200,
        // as 200 * 10 equals 500 * 4.
        EXPECT_GE(shown.text->height() * 10, card->height() * 4)
            << shown.text->height() << " of " << card->height();
        for (std::size_t i = 0; i < shown.controls.size(); ++i) {
            QWidget* control = shown.controls[i];
            SCOPED_TRACE(control->objectName().toStdString() + " " + control->metaObject()->className());
            const QRect at = shown_part(control);
            EXPECT_TRUE(in_window(pane).contains(at)) << "outside the pane";
            // Controls of the pane that are not in the card are held to the pane alone.
            if (card->isAncestorOf(control)) {
                EXPECT_TRUE(in_window(card).contains(at)) << "outside the card";
            }
            // Uses the button's own width, not the clipped part, since the question is whether its
            // label fits.
            if (auto* button = qobject_cast<QPushButton*>(control)) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            }
            // Starting at i + 1 takes each pair once: four controls give six comparisons.
            for (std::size_t j = i + 1; j < shown.controls.size(); ++j) {
                QWidget* other = shown.controls[j];
                // A child lies on its parent by nature, so such pairs are no overlap.
                if (control->isAncestorOf(other) || other->isAncestorOf(control)) continue;
                EXPECT_FALSE(at.intersects(shown_part(other)))
                    << "overlaps " << other->objectName().toStdString() << " "
                    << other->metaObject()->className();
            }
        }
    }
};

TEST_F(MessageExtrasLayoutTest, EveryControlUnderTheTextIsWholeAndInItsPaneAtEverySize) {
    for (const auto& [id, files] : {std::pair{"none", 0}, std::pair{"one", 1}, std::pair{"six", 6}})
        service.add_message(booking(id, files));
    create_mailbox();
    const QString shots = QStringLiteral(SKORVANE_TEST_ARTEFACTS);

    for (const QSize size : {QSize(750, 600), QSize(880, 740), QSize(1200, 900)}) {
        window->resize(size);
        pump(30ms);
        // A minimum size can keep a resize from taking full effect; going on would measure a size
        // other than the one in the trace.
        ASSERT_EQ(window->size(), size);
        for (const bool formatted : {false, true}) {
            for (const auto& [id, files] : {std::pair{"none", 0}, std::pair{"one", 1}, std::pair{"six", 6}}) {
                const QString name = QString::number(size.width()) + "x" + QString::number(size.height()) +
                                     (formatted ? "_vid_" : "_text_") + id;
                SCOPED_TRACE(name.toStdString());
                click_row(*window, id);
                // The copy id = id is there because lambdas could not capture structured bindings
                // before C++20. The row is checked as well as the status, whose opening words are
                // the same for every message.
                ASSERT_TRUE(wait_until([&, id = id] {
                    return selected_id(*window) == id && status().startsWith("Письмо загружено: ");
                })) << status().toStdString();
                auto* toggle = find<QPushButton>("formatted_toggle");
                ASSERT_TRUE(toggle && toggle->isVisible());
                // The toggle may still be set from the step before, so it is clicked only when it
                // differs from the mode wanted.
                if (toggle->isChecked() != formatted) click(toggle);
                ASSERT_EQ(toggle->isChecked(), formatted);
                pump(30ms);
                // What the window let go of is gone.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                EXPECT_EQ(find("formatted_note")->isVisible(), formatted);
                if (formatted) {
                    EXPECT_EQ(find<QLabel>("formatted_note")->text(),
                              QStringLiteral("Картинки: 3 заблокированы"));
                }
                EXPECT_TRUE(find("links_toggle")->isVisible());
                EXPECT_TRUE(find("copy_code_btn")->isVisible());
                EXPECT_TRUE(find("save_eml_btn")->isVisible());
                // findChildren also returns hidden buttons, so six are counted while folded. It
                // would return buttons awaiting deletion too, which is why deferred deletes are
                // sent first.
                const auto saves = window->findChildren<QPushButton*>("save_attachment_btn");
                EXPECT_EQ(saves.size(), files);
                for (auto* label : window->findChildren<QLabel*>("attachment_label")) {
                    // Only the first 20 characters are looked for in the label, while the tool tip
                    // must hold the whole name.
                    if (label->text().contains(QString::fromStdString(booking_long_name).left(20))) {
                        EXPECT_TRUE(label->toolTip().contains(QString::fromStdString(booking_long_name)));
                    }
                }
                // Pictures are kept for widths 750 and 880; the 1200 size is measured without one.
                if (size.width() < 1200) WindowTest::screenshot(shots, "extras_" + name);
                {
                    SCOPED_TRACE("files folded or none");
                    expect_nothing_cut();
                }
                if (files < 6) continue;

                // Six files fold into one button, and open into a list that
                // scrolls within its bound.
                auto* fold = find<QPushButton>("attachments_toggle");
                ASSERT_TRUE(fold && fold->isVisible());
                EXPECT_EQ(fold->text(), "Вложения (6) ▸");
                // Folding hides the buttons without removing them, so the same pointer can be
                // checked again after each click.
                EXPECT_FALSE(saves[0]->isVisible());
                click(fold);
                pump(30ms);
                EXPECT_EQ(fold->text(), "Вложения (6) ▾");
                EXPECT_TRUE(saves[0]->isVisible());
                if (size.width() < 1200) WindowTest::screenshot(shots, "extras_" + name + "_open");
                {
                    SCOPED_TRACE("files open");
                    expect_nothing_cut();
                }
                click(fold);
                pump(10ms);
                EXPECT_FALSE(saves[0]->isVisible());
            }
        }
    }
}

}  // namespace
}  // namespace skorvane::testing
