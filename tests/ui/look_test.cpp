// The window's one look: every kind of control the program shows is drawn in
// the design's dark colours, never in the toolkit's light default; the mail's
// own page alone stays light.
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBrowser>
#include <QToolTip>
#include <QVBoxLayout>

#include "ui/style.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

double channel(int value) {
    const double v = value / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most common colour of `area` in `image`, to 4 bits a channel, as the
// mean of the pixels in that bucket: the face of a control.
QColor dominant(const QImage& image, QRect area = {}) {
    if (area.isNull()) area = image.rect();
    struct Sum {
        long count = 0, r = 0, g = 0, b = 0;
    };
    std::map<int, Sum> buckets;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            Sum& s = buckets[(c.red() >> 4) << 8 | (c.green() >> 4) << 4 | (c.blue() >> 4)];
            ++s.count;
            s.r += c.red();
            s.g += c.green();
            s.b += c.blue();
        }
    }
    Sum best;
    for (const auto& [key, sum] : buckets)
        if (sum.count > best.count) best = sum;
    if (best.count == 0) return {};
    return QColor(int(best.r / best.count), int(best.g / best.count), int(best.b / best.count));
}

// The design's colours: a face may be light only in one of them.
bool is_token(const QColor& c) {
    using namespace style;
    for (const QColor& token :
         {accent, accent_hover, danger, danger_hover, accent_button, danger_button, button_text,
          disabled_button, disabled_text, panel, card, card_hover, selection, text, muted}) {
        if (std::abs(c.red() - token.red()) <= 8 && std::abs(c.green() - token.green()) <= 8 &&
            std::abs(c.blue() - token.blue()) <= 8)
            return true;
    }
    return false;
}

bool is_light(const QColor& c) {
    return c.lightnessF() > 0.35;
}

// Most contrast between `background` and any pixel of `area`.
double most_contrast(const QImage& image, QRect area, const QColor& background) {
    double most = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            most = std::max(most, contrast(image.pixelColor(x, y), background));
    return most;
}

class LookTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        stage_ = new QWidget(window.data(), Qt::Window);
        stage_->setObjectName(QStringLiteral("look_stage"));
        layout_ = new QVBoxLayout(stage_);
    }
    void TearDown() override {
        delete stage_.data();
        WindowTest::TearDown();
    }

    template <typename W>
    W* add(W* widget) {
        layout_->addWidget(widget);
        return widget;
    }
    // A text view with more lines than it shows: its scroll bar is up.
    QPlainTextEdit* add_scrolling_text() {
        auto* text = add(new QPlainTextEdit);
        QStringList lines;
        for (int i = 0; i < 200; ++i) lines << QStringLiteral("строка %1").arg(i);
        text->setPlainText(lines.join('\n'));
        text->setFixedSize(240, 120);
        return text;
    }
    void show_stage() {
        stage_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(stage_.data()));
        pump(std::chrono::milliseconds(30));
    }

    // `widget` as it is on screen, kept as look_<name>.png.
    QImage shot(QWidget* widget, const char* name) {
        QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString dir = QStringLiteral(SKORVANE_TEST_ARTEFACTS);
        QDir().mkpath(dir);
        image.save(dir + QStringLiteral("/look_") + QString::fromLatin1(name) + QStringLiteral(".png"));
        return image;
    }
    // The face of `widget` is dark, or one of the design's colours.
    void expect_dark_face(QWidget* widget, const char* name) {
        const QColor face = dominant(shot(widget, name));
        EXPECT_TRUE(!is_light(face) || is_token(face)) << name << ": face " << face.name().toStdString();
    }

    QPointer<QWidget> stage_;
    QVBoxLayout* layout_ = nullptr;
};

// The program sets the style sheet only once its first frame is on screen: that
// frame must already be what the window looks like with it, or the window
// would change under the user's eyes.
TEST_F(LookTest, TheFirstFrameIsTheSameWithoutTheStyleSheet) {
    const QString sheet = qApp->styleSheet();
    ASSERT_FALSE(sheet.isEmpty());
    // The other tests find the sheet as the program has it, whatever happens here.
    const struct Back {
        QString sheet;
        ~Back() { qApp->setStyleSheet(sheet); }
    } back{sheet};
    qApp->setStyleSheet(QString());
    // The window as the program shows it: grabbed as soon as it is exposed,
    // before what waits for its first frame has been made.
    MailWindow shown(window_settings());
    bool on_screen = false;
    QObject::connect(&shown, &MailWindow::on_screen, &shown, [&on_screen] { on_screen = true; });
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    const QImage first = shot(&shown, "first_frame");
    ASSERT_TRUE(wait_until([&] { return on_screen; }));
    QApplication::processEvents();
    style::apply_style_sheet(*qApp);
    pump(std::chrono::milliseconds(30));
    const QImage styled = shot(&shown, "first_frame_styled");
    ASSERT_EQ(first.size(), styled.size());
    int differ = 0;
    QRect where;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            if (first.pixel(x, y) != styled.pixel(x, y)) {
                ++differ;
                where |= QRect(x, y, 1, 1);
            }
        }
    }
    EXPECT_EQ(differ, 0) << "pixels changed within " << where.x() << "," << where.y() << " " << where.width()
                         << "x" << where.height();
    EXPECT_EQ(qApp->styleSheet(), sheet);
}

TEST_F(LookTest, EveryKindOfControlHasADarkFace) {
    auto* button = add(new QPushButton(QStringLiteral("Вид")));
    auto* edit = add(new QLineEdit(QStringLiteral("имя")));
    auto* combo = add(new QComboBox);
    combo->addItems({QStringLiteral("mail.tm"), QStringLiteral("mail.gw")});
    QPlainTextEdit* text = add_scrolling_text();
    show_stage();

    expect_dark_face(button, "button");
    expect_dark_face(edit, "line_edit");
    expect_dark_face(combo, "combo");
    expect_dark_face(text->verticalScrollBar(), "scroll_bar");

    combo->showPopup();
    ASSERT_TRUE(wait_until([&] { return combo->view()->isVisible(); }));
    pump(std::chrono::milliseconds(30));
    expect_dark_face(combo->view()->window(), "combo_popup");
    combo->hidePopup();

    QToolTip::showText(stage_->mapToGlobal(QPoint(10, 10)), QStringLiteral("Подсказка к кнопке"), stage_);
    QWidget* tip = nullptr;
    ASSERT_TRUE(wait_until([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("qtooltip_label") && top->isVisible()) tip = top;
        return tip != nullptr;
    }));
    expect_dark_face(tip, "tool_tip");
    QToolTip::hideText();
}

TEST_F(LookTest, ScrollBarsHaveNoArrowButtons) {
    QPlainTextEdit* text = add_scrolling_text();
    show_stage();
    QScrollBar* bar = text->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    for (auto control : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
        const QRect arrow = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar);
        EXPECT_TRUE(arrow.isEmpty()) << "an arrow button of " << arrow.width() << "×" << arrow.height();
    }
}

TEST_F(LookTest, ACheckBoxShowsItsIndicatorCheckedOrNot) {
    auto* unchecked = add(new QCheckBox(QStringLiteral("Сохранить")));
    auto* checked = add(new QCheckBox(QStringLiteral("Сохранить")));
    checked->setChecked(true);
    show_stage();
    QImage images[2];
    QRect indicator;
    for (int i = 0; i < 2; ++i) {
        QCheckBox* box = i == 0 ? unchecked : checked;
        const char* name = i == 0 ? "check_box_unchecked" : "check_box_checked";
        images[i] = shot(box, name);
        const QColor background = dominant(images[i]);
        EXPECT_TRUE(!is_light(background) || is_token(background))
            << name << ": face " << background.name().toStdString();
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        ASSERT_FALSE(indicator.isEmpty()) << name;
        // An edge that stands out as a control's edge does (3 : 1).
        EXPECT_GE(most_contrast(images[i], indicator, background), 3.0) << name;
    }
    // Checked or not is seen in the indicator itself.
    EXPECT_NE(images[0].copy(indicator), images[1].copy(indicator));
}

// The window's own buttons paint themselves: the style sheet's push button
// puts nothing behind them, and a red or grey one shows no blue at its
// rounded corners.
TEST_F(LookTest, TheWindowsOwnButtonsShowOnlyTheirOwnColours) {
    for (const char* name : {"clear_all_btn", "copy_btn", "close_mailbox_btn", "copy_text_btn"}) {
        auto* button = find<QPushButton>(name);
        ASSERT_TRUE(button);
        const QImage image = shot(button, name);
        int blue = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > c.red() + 60 && c.blue() > c.green() + 30) ++blue;
            }
        }
        EXPECT_EQ(blue, 0) << name;
    }
}

// The formatted view shows the mail on the light page its sender wrote it
// for; any other text view is dark.
TEST_F(LookTest, OnlyTheMailsOwnPageIsLight) {
    auto* page = add(new QTextBrowser);
    page->setObjectName(QStringLiteral("formatted_view"));
    page->setHtml(QStringLiteral("<p>Здравствуйте!</p>"));
    auto* other = add(new QTextBrowser);
    other->setHtml(QStringLiteral("<p>Здравствуйте!</p>"));
    show_stage();
    const QColor light = dominant(shot(page->viewport(), "formatted_page"));
    EXPECT_GT(light.lightnessF(), 0.9) << light.name().toStdString();
    expect_dark_face(other->viewport(), "text_browser");
}

TEST_F(LookTest, BoxesAndTheSaveDialogAreDark) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Очистить"), QStringLiteral("Удалить все письма?"),
                    QMessageBox::NoButton, window.data());
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    pump(std::chrono::milliseconds(30));
    expect_dark_face(&box, "message_box");
    expect_dark_face(yes, "message_box_yes");
    expect_dark_face(no, "message_box_no");
    box.hide();

    QFileDialog dialog(window.data(), QStringLiteral("Сохранить"), QDir::tempPath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    pump(std::chrono::milliseconds(50));
    expect_dark_face(&dialog, "file_dialog");
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->isVisible()) expect_dark_face(button, "file_dialog_button");
    dialog.hide();
}

}  // namespace
}  // namespace skorvane::testing
