// A megabyte on one line, without a place to break it, in the reading pane and
// in the HTML window: the window goes on answering while it is shown.
//
// Measured by a 10 ms timer that notes its own lateness: the longest time the
// GUI thread went without running it, from before the message is asked for
// until its text is in the view, laid out and painted. Timed, so it runs
// outside the sanitizer runs (label no-sanitizer) and by itself (RUN_SERIAL).
#include <algorithm>
#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include "mail_flow_support.h"
#include "ui/html_window.h"
#include "ui/outside_text.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

// Our own code runs several times slower unoptimised or under a sanitizer
// (Qt's does not): 190 ms under AddressSanitizer, where 1 MiB took 80 s before
// the view prepared its text. The ctest label keeps sanitizer runs out anyway.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr auto most_lateness = 100ms;
#else
constexpr auto most_lateness = 500ms;
#endif

// The longest the GUI thread has gone without running a 10 ms timer.
class Lateness {
public:
    Lateness() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }

    std::chrono::milliseconds longest() const {
        const qint64 since_last = clock_.nsecsElapsed() - last_;
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::nanoseconds(std::max(longest_, since_last)));
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Paints of text views: how long the document of each was when its viewport
// was last painted.
class PaintWatch : public QObject {
public:
    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    int characters_of(const QPlainTextEdit* view) const { return painted_.value(view, -1); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (auto* painted = qobject_cast<QPlainTextEdit*>(watched->parent());
                painted != nullptr && painted->viewport() == watched) {
                painted_.insert(painted, painted->document()->characterCount());
            }
        }
        return false;
    }

private:
    // Views never go while a test runs.
    QHash<const QPlainTextEdit*, int> painted_;
};

// `size` letters without a space or any other place to break a line.
std::string one_line(qsizetype size) {
    std::string line;
    line.reserve(static_cast<std::size_t>(size));
    for (qsizetype i = 0; i < size; ++i) line += static_cast<char>('a' + i % 26);
    return line;
}

class LongLineTest : public WindowTest {
protected:
    // Waits until `view` has all of `text` (and what it adds for the layout),
    // has been painted with it, and its first block is laid out in lines.
    void wait_for_painted(const std::function<QPlainTextEdit*()>& view, qsizetype text_size) {
        ASSERT_TRUE(wait_until(
            [&] {
                QPlainTextEdit* v = view();
                return v != nullptr && v->document()->characterCount() > text_size &&
                       paints.characters_of(v) == v->document()->characterCount();
            },
            30s))
            << "never shown: " << (view() ? view()->document()->characterCount() : -1) << " characters, "
            << paints.characters_of(view()) << " painted";
        // The paint that was seen to begin has ended by now.
        pump(50ms);
        EXPECT_GT(view()->document()->firstBlock().layout()->lineCount(), 1) << "not laid out";
    }

    const qsizetype size = qsizetype{1} << 20;
    PaintWatch paints;
};

TEST_F(LongLineTest, ReadingPaneStaysResponsive) {
    const std::string body = one_line(size);
    service.add_message(full_message("long", "Длинная строка", "a@x.org", body));
    service.add_message(full_message("short", "Короткое", "a@x.org", "Привет"));
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return shown_text(*window) == "Привет"; }));

    const Lateness lateness;
    click_row(*window, "long");
    wait_for_painted([&] { return find<QPlainTextEdit>("detail_text"); }, size);
    EXPECT_LT(lateness.longest(), most_lateness);

    auto* pane = find<OutsideTextView>("detail_text");
    EXPECT_TRUE(pane->isVisible());
    EXPECT_GE(pane->viewport()->width(), 300);
    EXPECT_TRUE(pane->shown_text() == QString::fromStdString(body));
}

TEST_F(LongLineTest, HtmlWindowStaysResponsive) {
    const std::string html = "<div>" + one_line(size - 11) + "</div>";
    service.add_message(full_message("long", "Длинный HTML", "a@x.org", "Текст", html));
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Длинный HTML"));

    const Lateness lateness;
    click(find<QPushButton>("show_html_btn"));
    const auto html_view = [&]() -> QPlainTextEdit* {
        const auto opened = window->findChildren<HtmlWindow*>();
        return opened.isEmpty() ? nullptr : opened[0]->html_text;
    };
    wait_for_painted(html_view, size);
    EXPECT_LT(lateness.longest(), most_lateness);
    EXPECT_TRUE(html_view()->isVisible());
}

// A 20 MB body of HTML on one line: the HTML window shows its first 2 MB with
// the note, opened and painted within a second of the click.
TEST_F(LongLineTest, TwentyMegabytesOfHtmlOpenTheWindowWithinASecond) {
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    constexpr auto most_wait = 1000ms;
#else
    constexpr auto most_wait = 5000ms;
#endif
    const qsizetype whole = qsizetype{20} << 20;
    const std::string html = "<div>" + one_line(whole - 11) + "</div>";
    service.add_message(full_message("huge", "Огромный HTML", "a@x.org", "Текст", html));
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Огромный HTML", 60s));

    const Lateness lateness;
    QElapsedTimer clock;
    clock.start();
    click(find<QPushButton>("show_html_btn"));
    const auto html_view = [&]() -> QPlainTextEdit* {
        const auto opened = window->findChildren<HtmlWindow*>();
        return opened.isEmpty() ? nullptr : opened[0]->html_text;
    };
    wait_for_painted(html_view, kMostViewChars);
    const auto waited = std::chrono::milliseconds(clock.elapsed());
    std::printf("20 MB of HTML: window painted %lld ms after the click, longest pause %lld ms\n",
                static_cast<long long>(waited.count()), static_cast<long long>(lateness.longest().count()));
    EXPECT_LT(waited, most_wait);
    EXPECT_EQ(html_view()->document()->lastBlock().text(),
              "Показано 2 МБ из 20 МБ — сохраните письмо, чтобы прочитать его целиком");
}

}  // namespace
}  // namespace skorvane::testing
