// The main of the Google Benchmark programs among the window benchmarks: it
// keeps the mean time of each run so that their ratios can be printed once all
// have run.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace skorvane::bench {

// The mean time of each run of a benchmark by the run's name
// ("BM_Pane/16384/0"), kept for what is printed after all have run. A run that
// failed is left out.
class MeanTimes : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // Seconds per iteration of the run of that name, if it ran.
    std::optional<double> seconds(const std::string& name) const;

private:
    std::map<std::string, double> seconds_;
};

// The main of a Google Benchmark program on a QApplication (offscreen unless
// QT_QPA_PLATFORM says otherwise): runs the benchmarks named on the command
// line, gives `summary` their mean times, then calls `close`, which ends what
// must go before the application does.
int run_benchmarks(int argc, char** argv, const std::function<void(const MeanTimes&)>& summary,
                   const std::function<void()>& close);

}  // namespace skorvane::bench
