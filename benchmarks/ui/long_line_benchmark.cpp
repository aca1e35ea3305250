// The cost of filling the reading pane and the HTML window with a line without
// a place to break it (base64, minified HTML), beside ordinary text of the
// same size (words and line breaks) in the same run.
//
// Every side is timed the same way: the view is given the text as the window
// gives it, then the posted events run and the view is repainted, which lays
// out what is on screen.
//   Pane         the reading pane of a shown main window at its first size.
//   HtmlWindow   the text view of a shown HTML window.
//   PlainEdit    for reference: a bare QPlainTextEdit of the pane's size and
//                wrap mode given the single line as it is (16 KiB only: larger
//                ones take seconds to minutes).
// Printed at the end: the time of each fill and the ratio of the single line
// to the ordinary text, for 16 KiB, 128 KiB and 1 MiB.
#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include "bench_runs.h"
#include "bench_window.h"
#include "ui/html_window.h"
#include "ui/mail_window.h"
#include "ui/outside_text_view.h"

namespace {

enum Kind : int { single_line = 0, ordinary = 1 };

QString body_of(Kind kind, qsizetype size) {
    QString text;
    text.reserve(size + 100);
    if (kind == single_line) {
        for (qsizetype i = 0; i < size; ++i) text += QChar(char16_t(u'A' + i % 26));
        return text;
    }
    while (text.size() < size)
        text += QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.\n");
    text.truncate(size);
    return text;
}

QString html_of(Kind kind, qsizetype size) {
    QString html;
    html.reserve(size + 100);
    if (kind == single_line) {
        html = QStringLiteral("<img src=\"data:image/png;base64,");
        for (qsizetype i = html.size(); i < size - 2; ++i) html += QChar(char16_t(u'a' + i % 26));
        return html + QStringLiteral("\">");
    }
    while (html.size() < size)
        html += QStringLiteral("<p class=\"text\">Съешь же ещё этих мягких <b>французских</b> булок</p>\n");
    html.truncate(size);
    return html;
}

// One window of each kind for every run; they live from the start of main to its end.
std::unique_ptr<skorvane::MailWindow> the_window;
std::unique_ptr<QWidget> html_owner;
skorvane::HtmlWindow* the_html_window = nullptr;

skorvane::MailWindow& shared_window() {
    if (!the_window)
        the_window = skorvane::bench::shown_window(skorvane::bench::window_settings("http://127.0.0.1:9"));
    return *the_window;
}

// The main window's reading pane, found by its name.
skorvane::OutsideTextView& pane() {
    return skorvane::bench::control<skorvane::OutsideTextView>(shared_window(), "detail_text");
}

skorvane::HtmlWindow& shared_html_window() {
    if (the_html_window == nullptr) {
        html_owner = std::make_unique<QWidget>();
        the_html_window = new skorvane::HtmlWindow(QString(), html_owner.get());
        the_html_window->show();
        QApplication::processEvents();
    }
    return *the_html_window;
}

// Lays out what is on screen and paints it; false if its first block was not laid out.
bool settle(QPlainTextEdit& view) {
    QCoreApplication::sendPostedEvents();
    view.viewport()->repaint();
    return view.document()->firstBlock().layout()->lineCount() > 0;
}

void fill(benchmark::State& state, skorvane::OutsideTextView& view, const QString& text,
          const QString& when_cut = {}) {
    for (auto _ : state) {
        view.show_text(text, when_cut);
        if (!settle(view)) {
            state.SkipWithError("not laid out");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
}

void BM_Pane(benchmark::State& state) {
    const QString body = body_of(Kind(state.range(1)), state.range(0));
    // The pane is filled the way the window fills it.
    fill(state, pane(), body, QStringLiteral(" — «Копировать» копирует письмо целиком"));
}

void BM_HtmlWindow(benchmark::State& state) {
    const QString html = html_of(Kind(state.range(1)), state.range(0));
    fill(state, *shared_html_window().html_text, html);
}

void BM_PlainEdit(benchmark::State& state) {
    const QString body = body_of(Kind(state.range(1)), state.range(0));
    const skorvane::OutsideTextView& shown = pane();
    QPlainTextEdit view;
    view.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view.setFont(shown.font());
    view.resize(shown.size());
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        view.clear();
        view.insertPlainText(body);
        view.moveCursor(QTextCursor::Start);
        settle(view);
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    for (const int64_t size : {16 << 10, 128 << 10, 1 << 20})
        for (const int64_t kind : {single_line, ordinary}) b->Args({size, kind});
}

BENCHMARK(BM_Pane)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlWindow)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEdit)
    ->Args({16 << 10, single_line})
    ->Args({16 << 10, ordinary})
    ->Unit(benchmark::kMillisecond);

// The time of each fill and the ratio of the single line to the ordinary text.
void print_ratios(const skorvane::bench::MeanTimes& times) {
    std::printf("\n%-11s %8s %14s %12s %8s\n", "view", "size", "one line ms", "ordinary ms", "ratio");
    for (const char* view : {"Pane", "HtmlWindow", "PlainEdit"}) {
        for (const int size : {16 << 10, 128 << 10, 1 << 20}) {
            const std::string name = std::string("BM_") + view + "/" + std::to_string(size) + "/";
            const auto line = times.seconds(name + std::to_string(single_line));
            const auto words = times.seconds(name + std::to_string(ordinary));
            if (!line || !words) continue;
            std::printf("%-11s %5d KiB %14.3f %12.3f %8.2f\n", view, size >> 10, *line * 1e3, *words * 1e3,
                        *line / *words);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    return skorvane::bench::run_benchmarks(argc, argv, print_ratios, [] {
        html_owner.reset();
        the_window.reset();
    });
}
