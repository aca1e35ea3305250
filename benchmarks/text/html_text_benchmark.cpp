// Throughput of extract_text_from_html beside gumbo's parse alone of the same
// input, for a small mail, a newsletter and a large newsletter; then the time
// and peak memory of deeply nested, never closed markup, each case in a fresh
// process of its own so that its peak is measured alone.
#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sample_mail.h"
#include "text/html_parse.h"
#include "text/html_text.h"
#include "text/nesting_guard.h"

namespace {

using skorvane::bench::nested_unclosed;
using skorvane::bench::newsletter;
using skorvane::bench::small_mail;

struct Sample {
    std::string name;
    std::string html;
};

const std::vector<Sample>& samples() {
    static const std::vector<Sample> all = {
        {"small_mail", small_mail()},
        {"newsletter", newsletter(100 * 1024)},
        {"large_newsletter", newsletter(5 * 1024 * 1024)},
    };
    return all;
}

void extract(benchmark::State& state, const std::string* html) {
    for (auto _ : state) {
        std::string text = skorvane::extract_text_from_html(*html);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html->size()));
}

void parse_alone(benchmark::State& state, const std::string* html) {
    for (auto _ : state) {
        GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html->data(), html->size());
        benchmark::DoNotOptimize(output);
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html->size()));
}

// Keeps the throughput of every run, by name, besides the usual console table.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // The median of the repetitions stands for each benchmark.
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) bytes_per_second[run.run_name.function_name] = it->second;
        }
    }
    std::map<std::string, double> bytes_per_second;
};

struct HostileResult {
    double seconds = 0;
    long peak_kb = 0;       // growth of the child's peak resident set during the call
    double arena_mb = 0;    // memory the parser's arena took
    std::size_t lines = 0;  // lines of text that came out
    bool crashed = false;
};

// Resident-set figures of this process from /proc/self/status, in KB.
long status_kb(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long value = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            value = std::atol(line + length + 1);
            break;
        }
    }
    std::fclose(status);
    return value;
}

// The high-water mark is reset first, so that building the input does not
// count; the peak of the work is then the new mark above the resident set it
// started with.
class PeakMeter {
public:
    PeakMeter() {
        if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", clear);
            std::fclose(clear);
        }
        start_kb_ = status_kb("VmRSS");
    }
    long growth_kb() const { return status_kb("VmHWM") - start_kb_; }

private:
    long start_kb_ = 0;
};

HostileResult measure_extract(const char* tag, std::size_t depth) {
    const std::string html = nested_unclosed(tag, depth);
    HostileResult r;
    const PeakMeter meter;
    const auto start = std::chrono::steady_clock::now();
    const std::string text = skorvane::extract_text_from_html(html);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peak_kb = meter.growth_kb();
    r.lines = text.empty() ? 0 : 1;
    for (const char c : text) r.lines += c == '\n';
    // The arena's size, from a second parse of the same (depth-limited) markup.
    const std::string limited = skorvane::limit_nesting(html);
    const skorvane::HtmlParse parse(limited.empty() ? html : limited,
                                    skorvane::html_memory_limit(html.size()));
    r.arena_mb = static_cast<double>(parse.memory_used()) / (1024.0 * 1024.0);
    return r;
}

HostileResult measure_parse_alone(const char* tag, std::size_t depth) {
    const std::string html = nested_unclosed(tag, depth);
    HostileResult r;
    const PeakMeter meter;
    // Parse errors are not recorded: with the default options gumbo copies the
    // whole stack of open elements into every error, which takes 730 MB at a
    // depth of 10,000 and grows with the square of the depth.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    const auto start = std::chrono::steady_clock::now();
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    gumbo_destroy_output(&options, output);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peak_kb = meter.growth_kb();
    return r;
}

// Each hostile case runs in a fresh process of this program (started with
// "--hostile <extract|parse> <tag> <depth>"), so that its peak is its own and
// not hidden by memory the benchmarks above left resident.
int run_hostile_case(char** argv) {
    const std::string mode = argv[2];
    const auto depth = static_cast<std::size_t>(std::strtoul(argv[4], nullptr, 10));
    const HostileResult r =
        mode == "extract" ? measure_extract(argv[3], depth) : measure_parse_alone(argv[3], depth);
    std::printf("%.6f %ld %.3f %zu\n", r.seconds, r.peak_kb, r.arena_mb, r.lines);
    return 0;
}

HostileResult hostile_in_fresh_process(const char* mode, const char* tag, std::size_t depth) {
    HostileResult r;
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --hostile " + mode + " " + tag +
                                " " + std::to_string(depth);
    std::FILE* child = popen(command.c_str(), "r");
    if (!child) {
        r.crashed = true;
        return r;
    }
    const int fields = std::fscanf(child, "%lf %ld %lf %zu", &r.seconds, &r.peak_kb, &r.arena_mb, &r.lines);
    const int status = pclose(child);
    if (fields != 4 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r = HostileResult{};
        r.crashed = true;
    }
    return r;
}

void report_hostile() {
    std::printf("\nNested unclosed elements (one fresh process per case)\n");
    std::printf("%-6s %8s %9s | %10s %10s %9s %8s | %14s %14s\n", "tag", "depth", "input KB", "extract s",
                "peak MB", "arena MB", "lines", "parse alone s", "peak MB");
    std::printf(
        "(parse alone: gumbo_parse_with_options with max_errors = 0, then "
        "gumbo_destroy_output)\n");
    for (const char* tag : {"div", "b", "span"}) {
        for (const std::size_t depth : {10000u, 30000u, 100000u}) {
            const std::size_t input = nested_unclosed(tag, depth).size();
            const HostileResult ours = hostile_in_fresh_process("extract", tag, depth);
            const HostileResult gumbo = hostile_in_fresh_process("parse", tag, depth);
            std::printf("%-6s %8zu %9.0f | ", tag, depth, input / 1024.0);
            if (ours.crashed) {
                std::printf("%10s %10s %9s %8s | ", "CRASHED", "-", "-", "-");
            } else {
                std::printf("%10.3f %10.1f %9.1f %8zu | ", ours.seconds, ours.peak_kb / 1024.0, ours.arena_mb,
                            ours.lines);
            }
            if (gumbo.crashed) {
                std::printf("%14s %14s\n", "CRASHED", "-");
            } else {
                std::printf("%14.3f %14.1f\n", gumbo.seconds, gumbo.peak_kb / 1024.0);
            }
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--hostile") return run_hostile_case(argv);
    for (const Sample& sample : samples()) {
        for (const auto& [kind, function] :
             {std::pair{"extract/", &extract}, std::pair{"parse_alone/", &parse_alone}}) {
            benchmark::RegisterBenchmark((kind + sample.name).c_str(), function, &sample.html)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.5)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-18s %10s %14s %14s %8s %14s\n", "input", "size KB", "extract MB/s", "parse MB/s",
                "ratio", "extract ns/B");
    for (const Sample& sample : samples()) {
        const auto ours = reporter.bytes_per_second.find("extract/" + sample.name);
        const auto gumbo = reporter.bytes_per_second.find("parse_alone/" + sample.name);
        if (ours == reporter.bytes_per_second.end() || gumbo == reporter.bytes_per_second.end()) {
            continue;
        }
        std::printf("%-18s %10.1f %14.1f %14.1f %8.2f %14.2f\n", sample.name.c_str(),
                    sample.html.size() / 1024.0, ours->second / 1e6, gumbo->second / 1e6,
                    ours->second / gumbo->second, 1e9 / ours->second);
        std::printf("ratio extract/parse throughput: %.2f (%s)\n", ours->second / gumbo->second,
                    sample.name.c_str());
    }

    report_hostile();
    benchmark::Shutdown();
    return 0;
}
