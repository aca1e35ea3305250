// The cost of rebuilding the inbox list, beside the cost of building the same
// number of bare cards (a plain frame with three labels) in the same run.
//
// Every side is timed the same way: the previous list goes, the new one is
// built, and the layout and a repaint of the window run to completion.
//   RebuildInbox  the window's own rebuild after a refresh: the model of the
//                 list reset with the new summaries, the list laid out and the
//                 window painted. The window has no mailbox, so the selection
//                 that closes the first rebuild loads nothing over the network.
//   ResetModel    the list alone: its model reset, laid out and painted.
//   BareCards     as many bare card widgets built and shown.
// Printed at the end: the time per message of each side and the ratios to the
// bare cards for 30, 300 and 3,000 messages.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/inbox_model.h"
#include "ui/inbox_view.h"
#include "ui/mail_window.h"

namespace {

std::vector<skorvane::MessageSummary> message_list(int count) {
    std::vector<skorvane::MessageSummary> list;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        list.push_back({"id-" + n, "Тема письма номер " + n, "sender" + n + "@example.org",
                        "2024-01-01T10:00:00+00:00"});
    }
    return list;
}

// One window for every run; it lives from the start of main to its end.
std::unique_ptr<skorvane::MailWindow> the_window;

skorvane::MailWindow& shared_window() {
    if (!the_window) {
        skorvane::MailWindow::Settings settings;
        settings.client.base = "http://127.0.0.1:9";
        settings.refresh_interval = std::chrono::hours(1);
        the_window = std::make_unique<skorvane::MailWindow>(settings);
        the_window->show();
        QApplication::processEvents();
    }
    return *the_window;
}

void settle(QWidget& window) {
    QCoreApplication::sendPostedEvents();
    window.repaint();
}

void BM_RebuildInbox(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto list = message_list(count);
    skorvane::MailWindow& window = shared_window();
    window._display_messages(list);
    settle(window);
    for (auto _ : state) {
        window._display_messages(list);
        settle(window);
        state.PauseTiming();
        // The completions of the selections' loads.
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["cards"] = count;
}

void BM_ResetModel(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto list = message_list(count);
    const std::unordered_set<std::string> read = {"id-0", "id-2"};
    skorvane::InboxView view;
    skorvane::InboxModel model(read);
    view.set_inbox_model(&model);
    view.resize(330, 560);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        view.keep_place_across([&] { model.reset(list); });
        settle(view);
    }
    state.counters["cards"] = count;
}

void BM_BareCards(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto list = message_list(count);
    QScrollArea window;
    window.setWidgetResizable(true);
    window.resize(330, 560);
    auto* frame = new QWidget;
    auto* layout = new QVBoxLayout(frame);
    layout->addStretch(1);
    window.setWidget(frame);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        // Built while hidden and shown at once, the cheapest way Qt offers to
        // put many widgets on screen (each widget added to a shown parent would
        // queue its own show).
        frame->hide();
        for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
        for (const skorvane::MessageSummary& msg : list) {
            auto* card = new QFrame(frame);
            auto* card_layout = new QVBoxLayout(card);
            for (const std::string& text : {*msg.subject, msg.created_at, msg.id})
                card_layout->addWidget(new QLabel(QString::fromStdString(text), card));
            layout->insertWidget(layout->count() - 1, card);
        }
        frame->show();
        settle(window);
    }
    state.counters["cards"] = count;
}

BENCHMARK(BM_RebuildInbox)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResetModel)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCards)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// Keeps the mean time of every run so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
    }

    void print_ratios() const {
        std::printf("\n%8s %12s %12s %12s %14s %14s %14s %14s %14s\n", "messages", "rebuild ms", "reset ms",
                    "bare ms", "rebuild/bare", "reset/bare", "rebuild us/msg", "reset us/msg",
                    "bare us/card");
        for (const int count : {30, 300, 3000}) {
            const std::string n = std::to_string(count);
            const auto rebuild = seconds.find("BM_RebuildInbox/" + n);
            const auto reset = seconds.find("BM_ResetModel/" + n);
            const auto bare = seconds.find("BM_BareCards/" + n);
            if (rebuild == seconds.end() || reset == seconds.end() || bare == seconds.end()) continue;
            std::printf("%8d %12.3f %12.3f %12.3f %14.3f %14.3f %14.2f %14.2f %14.2f\n", count,
                        rebuild->second * 1e3, reset->second * 1e3, bare->second * 1e3,
                        rebuild->second / bare->second, reset->second / bare->second,
                        rebuild->second * 1e6 / count, reset->second * 1e6 / count,
                        bare->second * 1e6 / count);
        }
    }

private:
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", "offscreen").toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    the_window.reset();
    benchmark::Shutdown();
    return 0;
}
