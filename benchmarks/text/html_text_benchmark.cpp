// Throughput of extract_text_from_html beside gumbo's parse alone of the same
// input, for a small mail, a newsletter and a large newsletter; then every
// family of hostile markup at 1 MiB and 2 MiB beside a newsletter of the same
// size: CPU time as a ratio to the newsletter's, and peak memory, each peak
// measured in a fresh process of its own. Last, read_message of 30 MiB bodies
// (near the largest the client accepts) of ordinary and hostile shapes: CPU
// time beside the one bounded parse alone and beside reading the body with a
// parse for each of text, code and links, as it was read before; and peak
// memory.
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

#include "hostile_mail.h"
#include "mailbox/mailbox_types.h"
#include "sample_mail.h"
#include "text/html_document.h"
#include "text/html_parse.h"
#include "text/html_text.h"
#include "text/message_links.h"
#include "text/verification.h"
#include "session/message_reading.h"

namespace {

using skorvane::bench::hostile_families;
using skorvane::bench::inline_image;
using skorvane::bench::newsletter;
using skorvane::bench::prose;
using skorvane::bench::small_mail;

struct Sample {
    std::string name;
    std::string html;
};

// The registered benchmarks keep pointers to these html strings, so the vector must stay unchanged
// until they have run.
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
    // The library turns this into the bytes_per_second counter, which RecordingReporter collects
    // for the throughput table.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html->size()));
}

void parse_alone(benchmark::State& state, const std::string* html) {
    for (auto _ : state) {
        GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html->data(), html->size());
        benchmark::DoNotOptimize(output);
        // Freeing the tree is inside the timed loop, so the figure covers building and destroying
        // it.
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
            // Mean and deviation arrive as aggregates too and are skipped.
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const auto it = run.counters.find("bytes_per_second");
            // The family and large benchmarks set no byte count, so they have no such counter and
            // appear in cpu_seconds alone. The key is the name given at registration, without the
            // suffixes the library adds for repetitions or iterations.
            if (it != run.counters.end()) bytes_per_second[run.run_name.function_name] = it->second;
            // The division fits benchmarks registered in milliseconds: 250 becomes 0.25 s. Those
            // are the ones whose CPU time the reports look up; a benchmark in another unit would
            // need its own factor.
            cpu_seconds[run.run_name.function_name] = run.GetAdjustedCPUTime() / 1e3;  // reported in ms
        }
    }
    std::map<std::string, double> bytes_per_second;
    std::map<std::string, double> cpu_seconds;
};

// Resident-set figures of this process from /proc/self/status, in KB.
long status_kb(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long value = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        // The colon has to follow directly, so a field whose name merely begins with the given one
        // does not match.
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
        // On Linux, writing 5 here sets the peak resident size back to the current one. If the
        // file cannot be opened, the mark stays and includes whatever came before.
        if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", clear);
            std::fclose(clear);
        }
        start_kb_ = status_kb("VmRSS");
    }
    // The high-water mark does not fall when memory is freed, so this still shows the peak after
    // the measured work has returned. It must be read before any other large allocation.
    long growth_kb() const { return status_kb("VmHWM") - start_kb_; }

private:
    long start_kb_ = 0;
};

constexpr std::size_t kMiB = 1024 * 1024;
// Both the registration in main and report_families loop over these sizes, so the names they build
// agree.
constexpr std::size_t kFamilySizes[] = {kMiB, 2 * kMiB};

// The three ordinary shapes come first, then the hostile families by name. An unknown name gives
// an empty body and no error, so a misspelt shape would be measured as an empty mail.
std::string family_html(const std::string& name, std::size_t size) {
    if (name == "newsletter") return newsletter(size);
    if (name == "prose") return prose(size);
    if (name == "inline_image") return inline_image(size);
    for (const auto& family : hostile_families()) {
        if (name == family.name) return family.make(size);
    }
    return {};
}

// The inputs of the family benchmarks, built once.
const std::string& family_input(const std::string& name, std::size_t size) {
    static std::map<std::pair<std::string, std::size_t>, std::string> inputs;
    // try_emplace puts an empty string in place when the key is new, and it is filled just that
    // once. Later insertions into a std::map do not move its elements, so references handed out
    // earlier stay valid.
    auto [it, added] = inputs.try_emplace({name, size});
    if (added) it->second = family_html(name, size);
    return it->second;
}

// The name is taken by value because the benchmark runs long after the loop that registered it.
// The input is fetched before the timed loop, so generating it is not measured.
void extract_family(benchmark::State& state, std::string name, std::size_t size) {
    const std::string& html = family_input(name, size);
    for (auto _ : state) {
        std::string text = skorvane::extract_text_from_html(html);
        benchmark::DoNotOptimize(text.data());
    }
}

// Registration and report both call this, so a result is found under the name it was registered
// with, such as "family/deep_div/2MiB". The division is whole, so two sizes within the same MiB
// would share a name.
std::string family_benchmark_name(const std::string& name, std::size_t size) {
    return "family/" + name + "/" + std::to_string(size / kMiB) + "MiB";
}

// The parent fills this from the one line that the child prints; after a crash the other fields
// mean nothing.
struct PeakResult {
    long peak_kb = 0;
    bool tree = false;      // read through the parser's tree, not without one
    std::size_t lines = 0;  // lines of text that came out
    bool crashed = false;
};

// One extraction in this process (started with "--peak <family> <bytes>").
int run_peak_case(char** argv) {
    // The input is built before the meter starts, so its own size is not part of the peak.
    const std::string html = family_html(argv[2], std::strtoul(argv[3], nullptr, 10));
    const PeakMeter meter;
    const std::string text = skorvane::extract_text_from_html(html);
    const long peak_kb = meter.growth_kb();
    // Asked only now: memory that the allocator keeps after a parse would
    // otherwise hide the extraction's own.
    const bool tree =
        skorvane::HtmlParse(html, skorvane::html_memory_limit(html.size())).document() != nullptr;
    // Text without a newline is one line, and each newline adds one: "a\nb" gives 2, and empty
    // text gives 0.
    std::size_t lines = text.empty() ? 0 : 1;
    for (const char c : text) lines += c == '\n';
    // peak_in_fresh_process scans these three fields in this order, so both formats have to change
    // together.
    std::printf("%ld %d %zu\n", peak_kb, tree ? 1 : 0, lines);
    return 0;
}

// Memory that earlier work left with the allocator would hide growth in this process, so each
// measurement runs the same binary anew.
PeakResult peak_in_fresh_process(const std::string& name, std::size_t size) {
    PeakResult r;
    const std::string command =
        "/proc/" + std::to_string(getpid()) + "/exe --peak " + name + " " + std::to_string(size);
    std::FILE* child = popen(command.c_str(), "r");
    if (!child) {
        r.crashed = true;
        return r;
    }
    // %d needs an int to write to, so the flag is read here and converted afterwards.
    int tree = 0;
    const int fields = std::fscanf(child, "%ld %d %zu", &r.peak_kb, &tree, &r.lines);
    const int status = pclose(child);
    r.tree = tree != 0;
    // Counts as a crash when the line is incomplete, when a signal ended the child, or when the
    // exit code is not 0. A crash that the shell turns into a non-zero exit code is caught as
    // well.
    if (fields != 3 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) r.crashed = true;
    return r;
}

void report_families(const RecordingReporter& reporter) {
    std::printf(
        "\nHostile markup beside a newsletter of the same size (CPU time: median of the runs above;\n");
    std::printf("peak: growth of the resident set during one extraction, in a fresh process)\n");
    std::printf("%-22s %5s %10s %8s %9s %9s %9s  %s\n", "family", "size", "CPU ms", "ratio", "peak MB",
                "read", "lines", "shape");
    double worst = 0;
    std::string worst_name;
    for (const std::size_t size : kFamilySizes) {
        const auto base = reporter.cpu_seconds.find(family_benchmark_name("newsletter", size));
        // The newsletter may be missing when a filter on the command line left it out. Without it
        // there is no ratio, so the whole size is skipped.
        if (base == reporter.cpu_seconds.end()) continue;
        // The newsletter is measured against itself as the first row, so its ratio is 1.00 and its
        // peak serves as the reference for the rows below.
        std::vector<std::pair<std::string, std::string>> rows = {{"newsletter", "the ordinary newsletter"}};
        for (const auto& family : hostile_families()) rows.emplace_back(family.name, family.shape);
        for (const auto& [name, shape] : rows) {
            const auto it = reporter.cpu_seconds.find(family_benchmark_name(name, size));
            if (it == reporter.cpu_seconds.end()) continue;
            // A family that takes 120 ms where the newsletter takes 40 ms shows 3.00.
            const double ratio = it->second / base->second;
            const PeakResult peak = peak_in_fresh_process(name, size);
            std::printf("%-22s %2zuMiB %10.1f %8.2f ", name.c_str(), size / kMiB, it->second * 1e3, ratio);
            if (peak.crashed) {
                std::printf("%9s %9s %9s", "CRASHED", "-", "-");
            } else {
                std::printf("%9.1f %9s %9zu", peak.peak_kb / 1024.0, peak.tree ? "tree" : "no tree",
                            peak.lines);
            }
            std::printf("  %s\n", shape.c_str());
            std::fflush(stdout);
            // The maximum runs over both sizes, which is why the name records the size as well.
            if (ratio > worst) {
                worst = ratio;
                worst_name = name + " at " + std::to_string(size / kMiB) + " MiB";
            }
        }
    }
    std::printf("ratio of the slowest family to the newsletter: %.2f (%s)\n", worst, worst_name.c_str());
}

// ---- read_message of the largest bodies ----------------------------------------

constexpr std::size_t kLargeSize = 30 * kMiB;

// Realistic shapes first, then the hostile families that work the parser
// hardest in time or memory.
const std::vector<std::string>& large_shapes() {
    // Each entry must be a name that family_html knows. The names also go unquoted into a shell
    // command.
    static const std::vector<std::string> all = {
        "newsletter",
        "prose",
        "inline_image",
        "reconstruction",
        "reopened_paragraphs",
        "deep_div",
        "misnested_ids",
        "adoption_agency",
        "fostered_text",
        "table_storm",
        "many_attributes",
        "merged_attributes",
        "entities",
        "nul_bytes",
    };
    return all;
}

skorvane::Message large_message(const std::string& name) {
    // The text part is left empty, so both ways of reading have to get their text from the HTML.
    skorvane::Message message;
    message.id = "large";
    message.subject = "Your weekly news";
    message.html = family_html(name, kLargeSize);
    return message;
}

const skorvane::Message& large_input(const std::string& name) {
    // Each body stays for the life of the process, about 420 MiB for the 14 shapes. The peaks are
    // not affected, since they are measured in processes that build one shape.
    static std::map<std::string, skorvane::Message> inputs;
    auto [it, added] = inputs.try_emplace(name);
    if (added) it->second = large_message(name);
    return it->second;
}

// read_message as it was before the body was parsed once: text, code and links
// each parse the body on their own.
skorvane::MessageReading read_message_parsing_thrice(const skorvane::Message& message) {
    skorvane::MessageReading reading;
    // The first parse, needed only when the mail has no text part of its own.
    if (message.text.empty() && !message.html.empty()) {
        reading.html_text = skorvane::extract_text_from_html(message.html);
    }
    // One branch is a temporary and the other an lvalue, so the result is a temporary string in
    // either case, and the reference keeps it alive to the end of the function.
    const std::string& body = message.text.empty() ? reading.html_text.value_or(std::string{}) : message.text;
    reading.verification =
        skorvane::find_verification(message.subject.value_or(std::string{}), message.text, message.html);
    reading.links = skorvane::links_in_html(message.html);
    for (const skorvane::TextAddress& address : skorvane::addresses_in_text(body)) {
        // begin and end are byte offsets into body with end exclusive: 4 and 9 cut out 5 bytes.
        // These links follow the ones found in the HTML.
        reading.links.push_back({body.substr(address.begin, address.end - address.begin), address.url});
    }
    return reading;
}

// report_large uses these values as indexes into its array of times, so they must stay 0, 1 and 2
// in this order.
enum class LargeRead { kParse, kThreeParses, kReadMessage };
// The labels serve as part of the benchmark names and, for the last two, as the argument that
// run_large_peak_case compares.
constexpr std::pair<LargeRead, const char*> kLargeReads[] = {{LargeRead::kParse, "parse"},
                                                             {LargeRead::kThreeParses, "three_parses"},
                                                             {LargeRead::kReadMessage, "read_message"}};

std::string large_benchmark_name(const std::string& name, const char* how) {
    return std::string("large/") + how + "/" + name;
}

// What one reading gives, so that no work can be left out.
std::size_t read_large_once(const skorvane::Message& message, LargeRead how) {
    switch (how) {
        case LargeRead::kParse: {
            const skorvane::HtmlDocument document(message.html);
            // Gives 1 when a tree came out and 0 when none did.
            return document.tree() != nullptr;
        }
        case LargeRead::kThreeParses: {
            const skorvane::MessageReading reading = read_message_parsing_thrice(message);
            // Text size plus number of links depends on both results, so the caller's
            // DoNotOptimize keeps the work for both.
            return reading.html_text.value_or("").size() + reading.links.size();
        }
        case LargeRead::kReadMessage: {
            const skorvane::MessageReading reading = skorvane::read_message(message);
            return reading.html_text.value_or("").size() + reading.links.size();
        }
    }
    return 0;
}

void read_large(benchmark::State& state, std::string name, LargeRead how) {
    // The first benchmark of a shape builds its body here, outside the timed loop; the other two
    // reuse it.
    const skorvane::Message& message = large_input(name);
    for (auto _ : state) benchmark::DoNotOptimize(read_large_once(message, how));
}

struct LargePeak {
    long peak_kb = 0;
    bool tree = false;
    // Counted by html_parses_begun during the measured reading, this shows how many parses the
    // reading really began.
    std::size_t parses = 0;
    std::size_t text_bytes = 0;
    std::size_t links = 0;
    bool crashed = false;
};

// One read_message in this process (started with "--peak-read <shape> <how>").
int run_large_peak_case(char** argv) {
    skorvane::Message message = large_message(argv[2]);
    // The variable changes the body size for this peak measurement alone; the timed benchmarks
    // stay at kLargeSize. Child processes inherit it, so setting it for a full run changes the
    // peak columns.
    if (const char* size = std::getenv("SKORVANE_LARGE_SIZE"))
        message.html = family_html(argv[2], std::strtoul(size, nullptr, 10));
    // Any other word than three_parses measures read_message.
    const LargeRead how =
        std::string(argv[3]) == "three_parses" ? LargeRead::kThreeParses : LargeRead::kReadMessage;
    // The counter covers the whole process, so the difference from here gives the parses of this
    // one reading.
    const std::size_t parses_before = skorvane::html_parses_begun();
    const PeakMeter meter;
    const skorvane::MessageReading reading = how == LargeRead::kThreeParses
                                                 ? read_message_parsing_thrice(message)
                                                 : skorvane::read_message(message);
    const long peak_kb = meter.growth_kb();
    // Taken before the tree is asked for below, as that may begin a parse of its own.
    const std::size_t parses = skorvane::html_parses_begun() - parses_before;
    // Asked only now: memory that the allocator keeps after a parse would
    // otherwise hide the reading's own.
    const bool tree = skorvane::HtmlDocument(message.html).tree() != nullptr;
    // large_peak_in_fresh_process expects these five fields in this order.
    std::printf("%ld %d %zu %zu %zu\n", peak_kb, tree ? 1 : 0, parses, reading.html_text.value_or("").size(),
                reading.links.size());
    return 0;
}

LargePeak large_peak_in_fresh_process(const std::string& name, const char* how) {
    LargePeak r;
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --peak-read " + name + " " + how;
    std::FILE* child = popen(command.c_str(), "r");
    if (!child) {
        r.crashed = true;
        return r;
    }
    int tree = 0;
    const int fields =
        std::fscanf(child, "%ld %d %zu %zu %zu", &r.peak_kb, &tree, &r.parses, &r.text_bytes, &r.links);
    const int status = pclose(child);
    r.tree = tree != 0;
    // All five fields and a clean exit are required, so a child that dies after printing still
    // counts as crashed.
    if (fields != 5 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) r.crashed = true;
    return r;
}

void report_large(const RecordingReporter& reporter) {
    std::printf(
        "\nread_message of %zu MiB bodies (CPU time: median of the runs above; ratios: read_message\n",
        kLargeSize / kMiB);
    std::printf("beside one bounded parse alone, and beside a parse each for text, code and links;\n");
    std::printf("peak: growth of the resident set during one reading, in a fresh process)\n");
    std::printf("%-20s %9s %9s %9s %8s %8s %9s %9s %8s %7s %9s %7s\n", "shape", "parse ms", "3 parse",
                "read ms", "/parse", "/3parse", "peak MB", "3p peak", "read", "parses", "text KB", "links");
    double worst_peak = 0;
    std::string worst_name;
    for (const std::string& name : large_shapes()) {
        // Indexed by LargeRead: the parse alone, three parses, read_message.
        double ms[3] = {0, 0, 0};
        bool complete = true;
        for (const auto& [how, label] : kLargeReads) {
            const auto it = reporter.cpu_seconds.find(large_benchmark_name(name, label));
            if (it == reporter.cpu_seconds.end()) {
                // Both ratios need all three times, so a shape with one missing gets no row.
                complete = false;
                break;
            }
            ms[static_cast<int>(how)] = it->second * 1e3;
        }
        if (!complete) continue;
        // Two separate children, so neither way of reading starts with memory left over from the
        // other.
        const LargePeak peak = large_peak_in_fresh_process(name, "read_message");
        const LargePeak old_peak = large_peak_in_fresh_process(name, "three_parses");
        // With 200 ms for the parse, 700 ms for three parses and 250 ms for read_message, the
        // ratios are 1.25 and 0.36.
        std::printf("%-20s %9.1f %9.1f %9.1f %8.2f %8.2f ", name.c_str(), ms[0], ms[1], ms[2], ms[2] / ms[0],
                    ms[2] / ms[1]);
        if (peak.crashed || old_peak.crashed) {
            std::printf("%9s\n", "CRASHED");
            continue;
        }
        // The text size is divided as a whole number, so less than 1024 bytes shows as 0 KB.
        std::printf("%9.1f %9.1f %8s %7zu %9zu %7zu\n", peak.peak_kb / 1024.0, old_peak.peak_kb / 1024.0,
                    peak.tree ? "tree" : "no tree", peak.parses, peak.text_bytes / 1024, peak.links);
        std::fflush(stdout);
        // Only read_message competes for the highest peak; the peak of the three parses is there
        // for comparison.
        if (peak.peak_kb / 1024.0 > worst_peak) {
            worst_peak = peak.peak_kb / 1024.0;
            worst_name = name;
        }
    }
    std::printf("highest peak of read_message at %zu MiB: %.1f MB (%s)\n", kLargeSize / kMiB, worst_peak,
                worst_name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // The child modes come before anything is registered, so a child builds none of the sample
    // mails and its memory holds little beyond its one input.
    if (argc == 4 && std::string(argv[1]) == "--peak") return run_peak_case(argv);
    if (argc == 4 && std::string(argv[1]) == "--peak-read") return run_large_peak_case(argv);
    for (const Sample& sample : samples()) {
        for (const auto& [kind, function] :
             {std::pair{"extract/", &extract}, std::pair{"parse_alone/", &parse_alone}}) {
            // The names join the kind and the sample, as in "extract/newsletter"; the table at the
            // end looks them up in the same form. The pointer to sample.html stays valid because
            // samples() is static.
            benchmark::RegisterBenchmark((kind + sample.name).c_str(), function, &sample.html)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.5)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    }
    for (const std::size_t size : kFamilySizes) {
        // The newsletter has to be registered at each size, as report_families divides by its
        // time.
        std::vector<std::string> names = {"newsletter"};
        for (const auto& family : hostile_families()) names.emplace_back(family.name);
        for (const auto& name : names) {
            // The process CPU time is measured, so work done on other threads would count too.
            benchmark::RegisterBenchmark(family_benchmark_name(name, size).c_str(), extract_family, name,
                                         size)
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->MinTime(0.2)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
        }
    }
    for (const std::string& name : large_shapes()) {
        for (const auto& [how, label] : kLargeReads) {
            // One iteration in each of three repetitions: each way of reading runs three times per
            // shape, and the median is taken from those.
            benchmark::RegisterBenchmark(large_benchmark_name(name, label).c_str(), read_large, name, how)
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->Iterations(1)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
        }
    }
    // Takes the library's own flags out of argv; whatever is left over is reported as an error and
    // ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    // The reporter stands in for the console output and fills its maps during this call, so the
    // tables below can only be printed afterwards.
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-18s %10s %14s %14s %8s %14s\n", "input", "size KB", "extract MB/s", "parse MB/s",
                "ratio", "extract ns/B");
    for (const Sample& sample : samples()) {
        const auto ours = reporter.bytes_per_second.find("extract/" + sample.name);
        const auto gumbo = reporter.bytes_per_second.find("parse_alone/" + sample.name);
        // A command-line filter can leave out either side; the row is then skipped.
        if (ours == reporter.bytes_per_second.end() || gumbo == reporter.bytes_per_second.end()) {
            continue;
        }
        // Sizes use 1024 bytes to the KB, throughput uses 1e6 bytes to the MB. At 50 MB/s the last
        // column shows 1e9 / 5e7 = 20 ns per byte. A ratio below 1 means that extraction is slower
        // than the parse alone.
        std::printf("%-18s %10.1f %14.1f %14.1f %8.2f %14.2f\n", sample.name.c_str(),
                    sample.html.size() / 1024.0, ours->second / 1e6, gumbo->second / 1e6,
                    ours->second / gumbo->second, 1e9 / ours->second);
        std::printf("ratio extract/parse throughput: %.2f (%s)\n", ours->second / gumbo->second,
                    sample.name.c_str());
    }

    // Both reports start further child processes, which run after the timed benchmarks and so
    // cannot disturb them.
    report_families(reporter);
    report_large(reporter);
    benchmark::Shutdown();
    return 0;
}
