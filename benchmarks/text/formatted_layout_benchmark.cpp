// The formatted view's work for a message: sanitize_html, then a text
// document given the kept form and laid out at the view's width, for markup
// written to stall the layout (sizes, nesting, cells, heights, long words,
// hidden text) beside an ordinary newsletter of the same size, in the same
// run. Printed at the end: the time of each, its ratio to the newsletter's,
// whether the view gets a formatted form or falls back to the text, the
// sanitiser's estimates of the work and the height, and the height of the
// layout (which the estimate is to exceed: past 2^23 pixels the layout never
// ends).
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sample_mail.h"
#include "text/html_sanitize.h"

namespace {

// Appends whole pieces until head, pieces and tail together reach `size`, so the body is never cut
// inside a tag and overshoots by less than one piece. The tail is counted in the loop, which keeps
// the closing markup within the same bound. `piece` must not be empty, or the loop would never
// end.
std::string repeated_to(std::size_t size, const std::string& head, const std::string& piece,
                        const std::string& tail = {}) {
    std::string html = head;
    while (html.size() + tail.size() < size) html += piece;
    return html + tail;
}

// Opens every level before `core` and closes them after it, so a single cell holds the text at the
// bottom. With depth 30 and a core of 14 bytes a piece is 30 × 15 + 14 + 30 × 18 = 1004 bytes, and
// 131 of them fill 128 KiB.
std::string nested_tables(int depth, const std::string& core) {
    std::string html;
    for (int i = 0; i < depth; ++i) html += "<table><tr><td>";
    html += core;
    for (int i = 0; i < depth; ++i) html += "</td></tr></table>";
    return html;
}

// Each pass puts two copies of the markup so far into a new table, so size and table count double
// while the nesting grows by one. Depth 7 gives 128 innermost tables, 255 in all, nested 8 deep,
// in 10,966 bytes; one more level would roughly double that.
std::string table_tree(int depth) {
    std::string html = "<table><tr><td>a</td><td>b</td></tr></table>";
    for (int i = 0; i < depth; ++i)
        html = "<table><tr><td>" + html + "</td><td>" + html + "</td></tr></table>";
    return html;
}

// One shape of markup. `name` is part of the benchmark's name and of the key for the stored input,
// so it must be unique; `shape` is only printed. `make` is a plain function pointer, so the
// lambdas given for it cannot capture anything.
struct Family {
    const char* name;
    const char* shape;
    std::string (*make)(std::size_t size);
};

// The newsletter must stay first, because the report takes the front entry as the base of its
// ratios. The vector is a static that is never changed after it is built, so the pointers to its
// elements handed to the registered benchmarks stay valid.
const std::vector<Family>& families() {
    static const std::vector<Family> all = {
        {"newsletter", "the ordinary newsletter",
         [](std::size_t size) { return skorvane::bench::newsletter(size); }},
        {"cellpadding", "<table cellpadding=100000000> of one cell",
         [](std::size_t size) {
             return repeated_to(size, "", "<table cellpadding=\"100000000\"><tr><td>x</td></tr></table>");
         }},
        {"cellspacing", "<table cellspacing=100000000> of one cell",
         [](std::size_t size) {
             return repeated_to(size, "", "<table cellspacing=\"100000000\"><tr><td>x</td></tr></table>");
         }},
        {"margins", "cells and paragraphs with margin and padding of 33554431px",
         [](std::size_t size) {
             return repeated_to(
                 size, "<table>",
                 "<tr><td style=\"padding:33554431px;margin:33554431px\">x</td></tr>"
                 "<tr><td><p style=\"margin:33554431px;text-indent:99999999px\">y</p></td></tr>",
                 "</table>");
         }},
        {"deep_tables", "30 tables nested, a word in each",
         [](std::size_t size) { return repeated_to(size, "", nested_tables(30, "word word word")); }},
        {"table_tree", "tables nested 8 deep, two in each cell",
         [](std::size_t size) { return repeated_to(size, "", table_tree(7)); }},
        {"sizes", "font-size, line-height, letter-spacing past any screen",
         [](std::size_t size) {
             return repeated_to(size, "",
                                "<p style=\"font-size:10000px;line-height:100000;letter-spacing:100000px;"
                                "word-spacing:100000px\">word word</p>");
         }},
        {"boxes", "pictures and cells 10^8 pixels wide and high",
         [](std::size_t size) {
             return repeated_to(size, "<table width=\"100000000\">",
                                "<tr><td width=\"100000000\" height=\"100000000\">x<img width=\"100000000\" "
                                "height=\"100000000\"></td></tr>",
                                "</table>");
         }},
        {"many_cells", "one table of rows of ten one-letter cells",
         [](std::size_t size) {
             // A row is 109 bytes for ten cells, so the 128 KiB body has 1203 rows and 12,030
             // cells, all in one table.
             return repeated_to(size, "<table>",
                                "<tr><td>x</td><td>x</td><td>x</td><td>x</td><td>x</td><td>x</td><td>x</td>"
                                "<td>x</td><td>x</td><td>x</td></tr>",
                                "</table>");
         }},
        {"spans", "rows of one cell spanning 10^6 columns",
         [](std::size_t size) {
             return repeated_to(size, "<table>",
                                "<tr><td colspan=\"1000000\" rowspan=\"1000000\">x</td></tr>", "</table>");
         }},
        {"tall", "72px lines three times their height, broken by <br>",
         [](std::size_t size) {
             // Five bytes ask for one line of 3 × 72 = 216 px. At 512 KiB that is 104,849 lines,
             // or about 22.6 million px if the style were kept as written, well past 2^23; at 128
             // KiB it is about 5.7 million.
             return repeated_to(size, "<p style=\"font-size:72px;line-height:3\">", "w<br>", "</p>");
         }},
        {"long_word", "one word without a place to break it",
         [](std::size_t size) { return "<p>" + std::string(size, 'w') + "</p>"; }},
        {"nowrap", "white-space:nowrap on words at 72px",
         [](std::size_t size) {
             return repeated_to(size, "<p style=\"white-space:nowrap;font-size:72px\">", "wordy ", "</p>");
         }},
        {"hidden", "hidden preheaders and zero-size text among paragraphs",
         [](std::size_t size) {
             return repeated_to(size, "",
                                "<div style=\"display:none;max-height:0;overflow:hidden\">Preheader text "
                                "&#8204;&nbsp;&#8204;</div><span style=\"font-size:0\">hidden</span>"
                                "<p>A visible paragraph of ordinary words.</p>");
         }},
    };
    return all;
}

// Whole multiples of 1024, since the benchmark names and the table print the size divided by 1024.
constexpr std::size_t kSizes[] = {128 * 1024, 512 * 1024};

// Makes each body on first use and keeps it, so the timed runs and the report read the same bytes.
// References into a std::map survive later insertions, which lets callers hold the result while
// other inputs are added.
const std::string& input(const Family& family, std::size_t size) {
    static std::map<std::pair<std::string, std::size_t>, std::string> inputs;
    auto [it, added] = inputs.try_emplace({family.name, size});
    if (added) it->second = family.make(size);
    return it->second;
}

// What the formatted view does with a body: its sanitised form laid out at
// the view's width, or nothing when there is none.
double show_formatted(const std::string& html, skorvane::SanitizedHtml* kept = nullptr) {
    const skorvane::SanitizedHtml clean = skorvane::sanitize_html(html);
    double height = -1;
    if (clean.parsed) {
        QTextDocument document;
        document.setHtml(QString::fromUtf8(clean.html.data(), static_cast<qsizetype>(clean.html.size())));
        document.setTextWidth(600);
        // Qt lays a document out lazily; asking for its full size makes it finish the layout.
        // Without this call the timing would miss much of the work being measured.
        height = document.documentLayout()->documentSize().height();
    }
    // Copied only when asked for, so the timed runs, which pass no `kept`, do not pay for the
    // copy.
    if (kept) *kept = clean;
    return height;
}

// Serves both to register a run and to find its time again, for example "formatted/tall/128KiB";
// the two uses must give the same text.
std::string benchmark_name(const Family& family, std::size_t size) {
    return std::string("formatted/") + family.name + "/" + std::to_string(size / 1024) + "KiB";
}

void run_family(benchmark::State& state, const Family* family, std::size_t size) {
    // Fetched before the loop, so generating the body is not part of the measured time.
    const std::string& html = input(*family, size);
    for (auto _ : state) benchmark::DoNotOptimize(show_formatted(html));
}

// Prints to the console as usual and also keeps the median of each benchmark, in seconds, for the
// table printed at the end.
class MedianTimes : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            // `function_name` is the registered name without the suffixes the library adds for
            // minimum time, repetitions and real time, so it matches `benchmark_name`.
            seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
        }
    }
    std::map<std::string, double> seconds;
};

// Works from the stored medians but sanitises and lays out each body once more, untimed, to get
// the estimates and the real height.
void report(const MedianTimes& times) {
    std::printf(
        "\nSanitise and lay out at 600 px, beside a newsletter of the same size (median real time)\n");
    std::printf("%-12s %7s %9s %7s %10s %8s %11s %11s  %s\n", "family", "size", "ms", "ratio", "view",
                "work M", "estimate px", "layout px", "shape");
    double worst = 0;
    std::string worst_name;
    for (const std::size_t size : kSizes) {
        const auto base = times.seconds.find(benchmark_name(families().front(), size));
        // A filter on the command line may have left runs out. Without the newsletter there is no
        // base for that size, so its rows are skipped; a family that did not run loses only its
        // own row.
        if (base == times.seconds.end()) continue;
        for (const Family& family : families()) {
            const auto it = times.seconds.find(benchmark_name(family, size));
            if (it == times.seconds.end()) continue;
            skorvane::SanitizedHtml clean;
            const double height = show_formatted(input(family, size), &clean);
            const double ratio = it->second / base->second;
            std::printf("%-12s %4zuKiB %9.1f %7.2f %10s %8.2f %11.0f %11s  %s\n", family.name, size / 1024,
                        it->second * 1e3, ratio, clean.parsed ? "formatted" : "text", clean.layout_work / 1e6,
                        clean.layout_height, clean.parsed ? std::to_string(std::lround(height)).c_str() : "-",
                        family.shape);
            // The newsletter takes part with a ratio of 1.00, so the worst is at least that
            // whenever its base was measured.
            if (ratio > worst) {
                worst = ratio;
                worst_name = std::string(family.name) + " at " + std::to_string(size / 1024) + " KiB";
            }
        }
    }
    std::printf("ratio of the slowest family to the newsletter: %.2f (%s)\n", worst, worst_name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before the application is constructed, which is when Qt chooses its platform
    // plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    for (const std::size_t size : kSizes) {
        for (const Family& family : families()) {
            // The median exists only because of the repetitions: with a single one the library
            // reports no aggregates and the final table would be empty. The millisecond unit must
            // stay in step with the division by 1e3 in `ReportRuns`.
            benchmark::RegisterBenchmark(benchmark_name(family, size).c_str(), run_family, &family, size)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.2)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
        }
    }
    benchmark::Initialize(&argc, argv);
    // Qt and the benchmark library have each removed the options they know by now, so whatever is
    // left is a mistake and ends the program before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    report(times);
    benchmark::Shutdown();
    return 0;
}
