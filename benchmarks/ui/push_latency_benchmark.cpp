// How long new mail takes to be on screen: from the moment a message reaches the
// mailbox (the program adds it to the fake service and the fake hub sends its
// event) to the first paint of its card in the window. Live push is measured
// beside the periodic refresh alone (live push off, the shipped 15 s rhythm) in
// the same run.
//
// The window runs on the offscreen platform against the fake service and hub on
// 127.0.0.1. Arrivals come at random moments 0.3–1.1 s apart and may overlap;
// each one is timed on its own. The end of each measurement is caught on the GUI
// thread by an event filter on the application: the first paint event of the
// inbox list in which the message is part of the shown list, i.e. the frame
// that draws it. Printed: median and 95th
// percentile of both sides and their ratios.
//
//   push_latency_benchmark [arrivals]      (50 unless given)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTimer>

#include "bench_window.h"
#include "support/fake_hub.h"
#include "support/fake_service.h"
#include "ui/inbox_model.h"
#include "ui/inbox_view.h"
#include "ui/mail_window.h"
#include "ui/style.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using skorvane::MailWindow;
using skorvane::bench::wait_until;
using skorvane::testing::FakeHub;
using skorvane::testing::FakeService;

// The first paint of the inbox list's viewport that finds a message in the
// list's model ends that message's wait: the reset of the model repaints the
// list, so that paint is the frame that draws the new list; a row may lie below
// the visible part of the list, which is as far as the list can bring it (new
// mail comes in at the top).
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const MailWindow& window)
        : list_(&skorvane::bench::control<skorvane::InboxView>(window, "messages_list")) {}

    std::unordered_map<std::string, Clock::time_point> awaited;  // id -> arrival
    std::vector<double> latencies_ms;
    std::function<void()> on_measured;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || watched != list_->viewport() || awaited.empty()) return false;
        const auto now = Clock::now();
        bool measured = false;
        const skorvane::InboxModel* model = list_->inbox_model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const std::string id =
                model->index(row).data(skorvane::InboxModel::IdRole).toString().toStdString();
            const auto found = awaited.find(id);
            if (found == awaited.end()) continue;
            latencies_ms.push_back(std::chrono::duration<double, std::milli>(now - found->second).count());
            awaited.erase(found);
            measured = true;
        }
        if (measured && on_measured) on_measured();
        return false;
    }

private:
    const skorvane::InboxView* list_;
};

nlohmann::json message(const std::string& id) {
    return {{"id", id},
            {"subject", "Письмо " + id},
            {"from", {{"address", "sender@example.org"}, {"name", ""}}},
            {"createdAt", "2024-01-01T10:00:00+00:00"},
            {"text", "Текст письма " + id}};
}

struct Figures {
    double median_ms = 0;
    double p95_ms = 0;
    std::size_t measured = 0;
    std::size_t missed = 0;
};

// The median of the sorted sample, and its 95th percentile by nearest rank.
Figures figures_of(std::vector<double> sample, std::size_t missed) {
    Figures f;
    f.measured = sample.size();
    f.missed = missed;
    if (sample.empty()) return f;
    std::sort(sample.begin(), sample.end());
    const std::size_t n = sample.size();
    f.median_ms = n % 2 == 1 ? sample[n / 2] : (sample[n / 2 - 1] + sample[n / 2]) / 2;
    const auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(n)));
    f.p95_ms = sample[std::max<std::size_t>(rank, 1) - 1];
    return f;
}

// One window, one mailbox, `arrivals` messages at random moments.
Figures run(bool live_push, int arrivals, unsigned seed, FakeService& service, FakeHub& hub) {
    MailWindow::Settings settings = skorvane::bench::window_settings(service.base());
    settings.core.client.hub_base = hub.base();
    settings.core.session.live_push = live_push;
    settings.core.session.refresh_interval = 15s;  // as shipped
    settings.notifications = false;   // the window stays active; nothing for the desktop
    std::unique_ptr<MailWindow> window = skorvane::bench::shown_window(settings);
    auto* create = &skorvane::bench::control<QPushButton>(*window, "create_btn");
    auto* refresh = &skorvane::bench::control<QPushButton>(*window, "refresh_btn");

    const std::size_t lists_before = service.requests("GET", "/messages").size();
    create->click();
    // Created, listed once (the list's answer is in: "Обновить" is back) and,
    // with live push, its stream open.
    const bool ready = wait_until(
        [&] {
            return create->isEnabled() && refresh->isEnabled() &&
                   refresh->text() == QStringLiteral("Обновить") &&
                   service.requests("GET", "/messages").size() > lists_before &&
                   (!live_push || hub.connected() == 1);
        },
        20s);
    if (!ready) skorvane::bench::give_up("the mailbox never became ready");

    PaintWatch watch(*window);
    qApp->installEventFilter(&watch);
    QEventLoop loop;
    int sent = 0;
    const std::string prefix = live_push ? "push-" : "poll-";
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause_ms(300, 1100);

    watch.on_measured = [&] {
        if (sent == arrivals && watch.awaited.empty()) loop.quit();
    };
    QTimer next;
    next.setSingleShot(true);
    next.setTimerType(Qt::PreciseTimer);
    QObject::connect(&next, &QTimer::timeout, [&] {
        const std::string id = prefix + std::to_string(sent);
        watch.awaited[id] = Clock::now();
        service.add_message(message(id));
        hub.send_event(R"({"@type":"Message"})");
        if (++sent < arrivals) next.start(pause_ms(random));
    });
    next.start(pause_ms(random));

    // The last arrival waits at most one refresh period and a margin.
    QTimer give_up;
    give_up.setSingleShot(true);
    QObject::connect(&give_up, &QTimer::timeout, &loop, &QEventLoop::quit);
    give_up.start(static_cast<int>(arrivals * 1100 + settings.core.session.refresh_interval.count() + 10'000));
    loop.exec();

    qApp->removeEventFilter(&watch);
    const Figures f = figures_of(watch.latencies_ms, watch.awaited.size());
    window.reset();
    QApplication::processEvents();
    wait_until([&] { return hub.connected() == 0; }, 5s);
    return f;
}

void print_side(const char* name, const Figures& f) {
    std::printf("%-34s median %8.1f ms   p95 %8.1f ms   (%zu measured", name, f.median_ms, f.p95_ms,
                f.measured);
    if (f.missed > 0) std::printf(", %zu never shown", f.missed);
    std::printf(")\n");
}

}  // namespace

int main(int argc, char** argv) {
    skorvane::bench::offscreen_unless_set();
    QApplication app(argc, argv);
    // The look the program starts with.
    skorvane::style::apply_to(app);
    const int arrivals = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const unsigned seed = 20240101;

    FakeService service;
    FakeHub hub;
    std::printf("New mail on screen: %d arrivals each, 0.3-1.1 s apart (seed %u), offscreen\n", arrivals,
                seed);
    std::fflush(stdout);
    const Figures push = run(true, arrivals, seed, service, hub);
    print_side("live push (fold 100 ms)", push);
    std::fflush(stdout);
    const Figures poll = run(false, arrivals, seed, service, hub);
    print_side("periodic refresh only (15 s)", poll);

    if (push.median_ms > 0 && push.p95_ms > 0) {
        std::printf("ratio refresh only / live push:    median %.1fx   p95 %.1fx\n",
                    poll.median_ms / push.median_ms, poll.p95_ms / push.p95_ms);
    }
    std::printf("goal p95 <= 1000 ms with live push: %s\n",
                push.missed == 0 && push.measured > 0 && push.p95_ms <= 1000 ? "met" : "NOT met");
    return push.missed == 0 && poll.missed == 0 ? 0 : 1;
}
