/*
 * Runs the registered benchmarks under a QApplication, with a console reporter that also stores
 * times by run name for a closing summary.
 */
#include "bench_runs.h"

#include <QApplication>

#include "bench_window.h"

namespace skorvane::bench {

void MeanTimes::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Skips aggregates such as a mean or deviation, and runs without iterations, which would
        // divide by zero.
        if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
        // Repetitions share a name, so the last one reported stays.
        seconds_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
}

std::optional<double> MeanTimes::seconds(const std::string& name) const {
    const auto found = seconds_.find(name);
    if (found == seconds_.end()) return std::nullopt;
    return found->second;
}

int run_benchmarks(int argc, char** argv, const std::function<void(const MeanTimes&)>& summary,
                   const std::function<void()>& close) {
    // Must precede the QApplication, which picks its platform when constructed.
    offscreen_unless_set();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    MeanTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    summary(times);
    // Widgets must be gone before the local application is destroyed on return.
    close();
    benchmark::Shutdown();
    return 0;
}

}  // namespace skorvane::bench
