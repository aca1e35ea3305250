// The wrapping row: controls keep their size and go onto the next line when
// they no longer fit; one wider than the whole row gets the row's width and
// the height it needs there; an inserted control takes its place in order.
#include <gtest/gtest.h>
#include <QWidget>

#include "ui/flow_layout.h"

namespace skorvane {
namespace {

// A control of a fixed preferred size; a "text" one is 250 pixels of words,
// on as many 20-pixel lines as a narrower width needs.
class Box : public QWidget {
public:
    Box(QSize size, bool text) : size_(size), text_(text) {}
    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return QSize(text_ ? 10 : size_.width(), 20); }
    bool hasHeightForWidth() const override { return text_; }
    int heightForWidth(int width) const override { return 20 * ((size_.width() + width - 1) / width); }

private:
    QSize size_;
    bool text_;
};

struct Case {
    const char* name;
    int width;
    std::vector<QRect> expected;  // of the three boxes, in order
    int height;
};

TEST(FlowLayoutTest, WrapsAndGivesAnOverWideControlTheRowsWidth) {
    const std::vector<Case> cases = {
        {"all on one line", 500, {QRect(0, 0, 100, 20), QRect(106, 0, 60, 20), QRect(172, 0, 250, 20)}, 20},
        {"the text on a line of its own",
         300,
         {QRect(0, 0, 100, 20), QRect(106, 0, 60, 20), QRect(0, 22, 250, 20)},
         42},
        {"the text narrowed to the row, on three lines",
         120,
         {QRect(0, 0, 100, 20), QRect(0, 22, 60, 20), QRect(0, 44, 120, 60)},
         104},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget row;
        auto* flow = new FlowLayout(Qt::AlignLeft, 6, &row);
        flow->set_line_spacing(2);
        auto* first = new Box(QSize(100, 20), false);
        auto* second = new Box(QSize(60, 20), false);
        auto* text = new Box(QSize(250, 20), true);
        flow->addWidget(first);
        flow->addWidget(text);
        // In second place, though added last.
        flow->insert_widget(1, second);
        EXPECT_EQ(flow->heightForWidth(c.width), c.height);
        flow->setGeometry(QRect(0, 0, c.width, c.height));
        EXPECT_EQ(first->geometry(), c.expected[0]);
        EXPECT_EQ(second->geometry(), c.expected[1]);
        EXPECT_EQ(text->geometry(), c.expected[2]);
    }
}

}  // namespace
}  // namespace skorvane
