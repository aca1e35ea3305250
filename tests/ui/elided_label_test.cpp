// The label that ends what does not fit with "…": one line or several, broken
// between words, and a part that is kept together.
#include <gtest/gtest.h>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/elided_label.h"
#include "ui/style.h"
#include "rendered_text.h"

namespace skorvane::testing {
namespace {

// For failure messages only: the bar shows where one line ends and the next begins.
std::string joined(const QStringList& lines) {
    return lines.join(" | ").toStdString();
}

// Widths are given as texts and not as pixels, so the cases do not depend on the exact font. For
// the same reason a cut line is only marked: where the cut falls depends on the glyphs. The size
// of `lines` is also the expected number of lines.
struct Case {
    const char* name;
    QString text;
    int max_lines;
    QString together_after;  // "" for none
    QString fits;            // the width is this text's, plus 2 pixels; "" for half the text's
    QStringList lines;       // what is shown; "…" marks a line that ends with it
};

// GoogleTest finds this by the type of its argument; without it a failing case would be printed as
// raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class ElidedLabelTest : public ::testing::TestWithParam<Case> {};

TEST_P(ElidedLabelTest, ShowsTheLinesThatFit) {
    const Case& c = GetParam();
    ElidedLabel label(c.text);
    label.setFont(style::font(style::heading_family, 18, true));
    label.set_max_lines(c.max_lines);
    if (!c.together_after.isEmpty()) label.keep_together_after(c.together_after);
    // Taken after setFont(), so that the test measures with the font the label breaks its lines
    // with.
    const QFontMetrics metrics = label.fontMetrics();
    const int width =
        c.fits.isEmpty() ? metrics.horizontalAdvance(c.text) / 2 : metrics.horizontalAdvance(c.fits) + 2;
    // A label that gives no positive height for the width gets 40 pixels instead.
    label.resize(width, label.heightForWidth(width) > 0 ? label.heightForWidth(width) : 40);
    label.grab();  // paints, which sets the tool tip

    const QStringList shown = label.shown_lines();
    // Has to stop the test on a mismatch, since the loop below indexes c.lines by the lines shown.
    ASSERT_EQ(shown.size(), c.lines.size()) << joined(shown);
    bool cut = false;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // `cut` comes from the expected lines, not from the label, so the two checks after the
        // loop do not rest on the label's own word.
        if (c.lines[i] == "…") {
            EXPECT_TRUE(shown[i].endsWith("…")) << joined(shown);
            cut = true;
        } else {
            EXPECT_EQ(shown[i].toStdString(), c.lines[i].toStdString());
        }
    }
    EXPECT_EQ(label.shows_whole_text(), !cut);
    // The tool tip carries the full text only when something is cut; otherwise it stays empty.
    EXPECT_EQ(rendered_tip(label.toolTip()), cut ? c.text : QString());
    if (c.max_lines > 1) {
        // The first line takes the font's height and each further one a line spacing, so two lines
        // need height() + lineSpacing().
        EXPECT_EQ(label.heightForWidth(width), metrics.height() + (shown.size() - 1) * metrics.lineSpacing());
    }
}

const QString subject = "Подтвердите адрес электронной почты";
const QString heading = "Входящие (30) • 30 новых";

// The two cases with the width of "Входящие (30) • 30" differ only in the separator. With it the
// break moves back to before "•", so the count stays whole; without it "новых" is left alone on
// the second line. In "SecondLineCut" the text is the subject twice, so five words are left for a
// second line that has room for about three.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElidedLabelTest,
    ::testing::Values(Case{"OneLineThatFits", subject, 1, "", subject, {subject}},
                      Case{"OneLineCut", subject, 1, "", "", {"…"}},
                      Case{"TwoLinesOnOne", subject, 2, "", subject, {subject}},
                      Case{"BrokenBetweenWords",
                           subject,
                           2,
                           "",
                           "Подтвердите адрес электронной",
                           {"Подтвердите адрес электронной", "почты"}},
                      Case{"SecondLineCut",
                           subject + " " + subject,
                           2,
                           "",
                           "Подтвердите адрес электронной",
                           {"Подтвердите адрес электронной", "…"}},
                      Case{"KeptTogetherBrokenBeforeTheSeparator",
                           heading,
                           2,
                           " • ",
                           "Входящие (30) • 30",
                           {"Входящие (30)", "• 30 новых"}},
                      Case{"KeptTogetherOnOneLine", heading, 2, " • ", heading, {heading}},
                      Case{"WithoutKeepingTogetherTheCountIsTornApart",
                           heading,
                           2,
                           "",
                           "Входящие (30) • 30",
                           {"Входящие (30) • 30", "новых"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ElidedLabelLayoutTest, LayoutGivesItTheHeightOfItsLines) {
    QWidget box;
    auto* layout = new QVBoxLayout(&box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new ElidedLabel(heading, &box);
    label->setFont(style::font(style::heading_family, 18, true));
    label->set_max_lines(2);
    label->keep_together_after(" • ");
    layout->addWidget(label);
    layout->addStretch(1);
    // `box` owns the layout and the label, so neither is deleted here.
    const QFontMetrics metrics = label->fontMetrics();
    const int whole = metrics.horizontalAdvance(heading);
    // Ten pixels more than the whole text needs give one line, ten fewer give two.
    for (auto [width, lines] : {std::pair{whole + 10, 1}, {whole - 10, 2}}) {
        SCOPED_TRACE(width);
        // Setting the geometry on the layout itself places the label without showing the window.
        // The stretch below the label takes up the rest of the 200 pixels, so the label's height
        // is its own.
        layout->setGeometry(QRect(0, 0, width, 200));
        EXPECT_EQ(label->shown_lines().size(), lines) << joined(label->shown_lines());
        EXPECT_EQ(label->height(), metrics.height() + (lines - 1) * metrics.lineSpacing());
    }
}

// With two lines allowed, the wanted width is less than the text on one line. It is exact to the
// pixel: at that width everything shows, and one pixel less cuts the text.
TEST(ElidedLabelLayoutTest, AsksForTheNarrowestWidthThatShowsItWhole) {
    ElidedLabel label(subject);
    label.setFont(style::font(style::heading_family, 20, true));
    label.set_max_lines(2);
    const int wanted = label.sizeHint().width();
    EXPECT_LT(wanted, label.fontMetrics().horizontalAdvance(subject));
    label.resize(wanted, 60);
    EXPECT_TRUE(label.shows_whole_text());
    label.resize(wanted - 1, 60);
    EXPECT_FALSE(label.shows_whole_text());

    // Or only for the least it can do with.
    label.set_asks_for_width(false);
    EXPECT_EQ(label.sizeHint().width(), label.minimumSizeHint().width());
    // The least width has room for the first letter and the "…".
    EXPECT_EQ(label.minimumSizeHint().width(), label.fontMetrics().horizontalAdvance("П…"));
}

}  // namespace
}  // namespace skorvane::testing
