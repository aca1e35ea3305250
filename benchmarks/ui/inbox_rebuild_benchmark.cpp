// The cost of rebuilding the inbox list, beside the cost of building the same
// number of bare cards (a plain frame with three labels) in the same run.
//
// Every side is timed the same way: the previous list goes, the new one is
// built, and the layout and a repaint of the window run to completion.
//   RebuildInbox  the window's own rebuild after a refresh: its mailbox says
//                 its list changed, the model of the list is reset with the
//                 summaries, the list laid out and the window painted. The
//                 mailbox (one for each size, against the fake service on
//                 127.0.0.1) has every page listed and its newest message open
//                 before the timing starts, so nothing goes over the network.
//   ResetModel    the list alone: its model reset, laid out and painted.
//   BareCards     as many bare card widgets built and shown.
// Printed at the end: the time per message of each side and the ratios to the
// bare cards for 30, 300 and 3,000 messages.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "bench_runs.h"
#include "bench_window.h"
#include "session/mailboxes.h"
#include "support/fake_service.h"
#include "ui/inbox_model.h"
#include "ui/inbox_view.h"
#include "ui/mail_window.h"

namespace {

using skorvane::bench::give_up;
using skorvane::bench::wait_until;

std::vector<skorvane::MessageSummary> message_list(int count) {
    std::vector<skorvane::MessageSummary> list;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        list.push_back({"id-" + n, "Тема письма номер " + n, "sender" + n + "@example.org",
                        "2024-01-01T10:00:00+00:00", false, std::nullopt});
    }
    return list;
}

// One service and one window for every run; they live from the start of main to its end.
std::unique_ptr<skorvane::testing::FakeService> the_service;
std::unique_ptr<skorvane::MailWindow> the_window;
// A mailbox of the window for each size, every page listed.
std::map<int, skorvane::MailboxSession*> mailbox_of_size;

skorvane::MailWindow& shared_window() {
    if (!the_window) {
        the_service = std::make_unique<skorvane::testing::FakeService>();
        skorvane::MailWindow::Settings settings = skorvane::bench::window_settings(the_service->base());
        settings.core.session.live_push = false;  // no event hub here
        settings.notifications = false;
        the_window = skorvane::bench::shown_window(std::move(settings));
    }
    return *the_window;
}

// The current mailbox of the window, made with `count` messages the first
// time: created with "Создать", filled on the service, listed to the end.
skorvane::MailboxSession& mailbox_with(int count) {
    skorvane::MailWindow& window = shared_window();
    auto* mailboxes = &skorvane::bench::control<skorvane::Mailboxes>(window, "mailboxes");
    auto* create = &skorvane::bench::control<QPushButton>(window, "create_btn");
    auto* refresh = &skorvane::bench::control<QPushButton>(window, "refresh_btn");
    if (const auto known = mailbox_of_size.find(count); known != mailbox_of_size.end()) {
        mailboxes->set_current(known->second);
        QApplication::processEvents();
        return *known->second;
    }
    const std::size_t before = mailboxes->all().size();
    create->click();
    if (!wait_until([&] { return mailboxes->all().size() > before && create->isEnabled(); }))
        give_up("the mailbox was never created");
    skorvane::MailboxSession* session = mailboxes->current();
    if (!wait_until([&] { return !session->refreshing(); })) give_up("the first listing never came back");
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        the_service->add_message_to(session->address(),
                                    {{"id", "id-" + n},
                                     {"subject", "Тема письма номер " + n},
                                     {"from", {{"address", "sender" + n + "@example.org"}, {"name", ""}}},
                                     {"createdAt", "2024-01-01T10:00:00+00:00"},
                                     {"text", "Текст " + n}});
    }
    refresh->click();
    if (!skorvane::bench::list_to_the_end(*session, static_cast<std::size_t>(count)))
        give_up("the mailbox was never listed to its end");
    // The newest message opens by itself; its load is over before any timing.
    if (!wait_until([&] { return session->read_message(session->messages().front().id) != nullptr; }))
        give_up("the newest message never opened");
    mailbox_of_size[count] = session;
    return *session;
}

void settle(QWidget& window) {
    QCoreApplication::sendPostedEvents();
    window.repaint();
}

void BM_RebuildInbox(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    skorvane::MailboxSession& mailbox = mailbox_with(count);
    skorvane::MailWindow& window = shared_window();
    settle(window);
    for (auto _ : state) {
        // What a refresh that brought the list says.
        emit mailbox.list_changed();
        settle(window);
        state.PauseTiming();
        // What the rebuild queued (a look whether to list further).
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
    skorvane::InboxModel model;
    view.set_inbox_model(&model);
    const auto is_read = [&read](const std::string& id) { return read.contains(id); };
    view.resize(330, 560);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        view.keep_place_across([&] { model.reset(list, is_read); });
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

// The time per message of each side and the ratios to the bare cards.
void print_ratios(const skorvane::bench::MeanTimes& times) {
    std::printf("\n%8s %12s %12s %12s %14s %14s %14s %14s %14s\n", "messages", "rebuild ms", "reset ms",
                "bare ms", "rebuild/bare", "reset/bare", "rebuild us/msg", "reset us/msg", "bare us/card");
    for (const int count : {30, 300, 3000}) {
        const std::string n = std::to_string(count);
        const auto rebuild = times.seconds("BM_RebuildInbox/" + n);
        const auto reset = times.seconds("BM_ResetModel/" + n);
        const auto bare = times.seconds("BM_BareCards/" + n);
        if (!rebuild || !reset || !bare) continue;
        std::printf("%8d %12.3f %12.3f %12.3f %14.3f %14.3f %14.2f %14.2f %14.2f\n", count, *rebuild * 1e3,
                    *reset * 1e3, *bare * 1e3, *rebuild / *bare, *reset / *bare, *rebuild * 1e6 / count,
                    *reset * 1e6 / count, *bare * 1e6 / count);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return skorvane::bench::run_benchmarks(argc, argv, print_ratios, [] {
        the_window.reset();
        the_service.reset();
    });
}
