// Moving through the inbox list with ↓ held down, against a service that
// answers every request in 50 ms: how long after the last key the message the
// keys stopped at is on screen, and how many requests the move cost, beside a
// single ↓ to the next message (the baseline) and the ideal of one GET of the
// message and one PATCH marking it read.
//
// The window runs on the offscreen platform against the fake service on
// 127.0.0.1. A held key is twenty presses of ↓ at a key's auto-repeat rate
// (one every 30 ms), each move starting from a message on screen. A message is
// on screen once it is the selection, its text is read and the status line
// says it was loaded. Printed: the median of each side over the rounds, the
// requests of the last round of each, and the ratio of the latencies.
//
//   held_keys_probe [rounds]      (3 unless given, at most 4)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "bench_window.h"
#include "session/mailboxes.h"
#include "support/fake_service.h"
#include "ui/inbox_view.h"
#include "ui/mail_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using skorvane::bench::give_up;
using skorvane::bench::wait_until;
using skorvane::testing::FakeService;
using skorvane::testing::ScriptedReply;

constexpr int held_presses = 20;
constexpr auto repeat = 30ms;
constexpr auto answer = 50ms;

struct Side {
    std::vector<double> latency_ms;
    std::size_t gets = 0, patches = 0;  // of the last round
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void pump(std::chrono::milliseconds span) {
    const auto until = Clock::now() + span;
    while (Clock::now() < until) QApplication::processEvents(QEventLoop::AllEvents, 1);
}

}  // namespace

int main(int argc, char** argv) {
    skorvane::bench::offscreen_unless_set();
    QApplication app(argc, argv);
    const int rounds = std::clamp(argc > 1 ? std::atoi(argv[1]) : 3, 1, 4);
    // Each round moves through messages not read yet: 21 for a held key, 2
    // for the baseline.
    const int count = rounds * (held_presses + 1 + 2) + 1;

    FakeService service;
    skorvane::MailWindow::Settings settings = skorvane::bench::window_settings(service.base());
    settings.core.session.live_push = false;
    settings.notifications = false;
    auto window = skorvane::bench::shown_window(std::move(settings));
    auto& mailboxes = skorvane::bench::control<skorvane::Mailboxes>(*window, "mailboxes");
    auto& create = skorvane::bench::control<QPushButton>(*window, "create_btn");
    auto& refresh = skorvane::bench::control<QPushButton>(*window, "refresh_btn");
    auto& list = skorvane::bench::control<skorvane::InboxView>(*window, "messages_list");
    auto& status = skorvane::bench::control<QLabel>(*window, "status_bar");

    create.click();
    if (!wait_until([&] { return !mailboxes.all().empty() && create.isEnabled(); }))
        give_up("no mailbox was created");
    skorvane::MailboxSession* session = mailboxes.current();
    if (!wait_until([&] { return !session->refreshing(); })) give_up("the first listing never came back");
    // Newest first: id-0 at the top of the list.
    for (int i = count - 1; i >= 0; --i) {
        const std::string n = std::to_string(i);
        const nlohmann::json full = {{"id", "id-" + n},
                                     {"subject", "Тема " + n},
                                     {"from", {{"address", "sender" + n + "@example.org"}, {"name", ""}}},
                                     {"createdAt", "2024-01-01T10:00:00+00:00"},
                                     {"text", "Текст " + n}};
        service.add_message_to(session->address(), full);
        ScriptedReply message;
        message.body = full.dump();
        message.delay = answer;
        service.script("GET", "/messages/id-" + n, message);
        ScriptedReply marked;
        marked.body = "{}";
        marked.delay = answer;
        service.script("PATCH", "/messages/id-" + n, marked);
    }
    refresh.click();
    if (!skorvane::bench::list_to_the_end(*session, static_cast<std::size_t>(count)))
        give_up("the mailbox was never listed to its end");
    auto shown = [&](int row) {
        const std::string id = "id-" + std::to_string(row);
        return session->selected() == id && session->read_message(id) != nullptr &&
               status.text() == QString::fromStdString("Письмо загружено: Тема " + std::to_string(row));
    };
    if (!wait_until([&] { return shown(0); })) give_up("the newest message never opened");
    list.setFocus(Qt::TabFocusReason);
    pump(300ms);

    // `presses` of ↓ from the message on screen at `row`, one every `pace`.
    int row = 0;
    auto move = [&](Side& side, int presses, std::chrono::milliseconds pace) {
        pump(300ms);
        service.clear_requests();
        Clock::time_point last{};
        for (int i = 0; i < presses; ++i) {
            if (i > 0) pump(pace);
            QTest::keyClick(&list, Qt::Key_Down);
            last = Clock::now();
        }
        row += presses;
        if (!wait_until([&] { return shown(row); }, 30s))
            give_up("the message the keys stopped at never showed");
        side.latency_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - last).count());
        pump(300ms);
        side.gets = side.patches = 0;
        for (const auto& r : service.requests()) {
            if (r.method == "GET" && r.path.rfind("/messages/id-", 0) == 0) ++side.gets;
            if (r.method == "PATCH") ++side.patches;
        }
    };
    Side one, held;
    for (int r = 0; r < rounds; ++r) {
        move(one, 1, repeat);
        move(held, held_presses, repeat);
        move(one, 1, repeat);
    }

    const double base = median(one.latency_ms), got = median(held.latency_ms);
    std::printf("Against a service answering in %lld ms; %d rounds, medians:\n\n",
                static_cast<long long>(answer.count()), rounds);
    std::printf("%-34s %22s %6s %8s\n", "", "shown after last key", "GETs", "PATCHes");
    std::printf("%-34s %19.0f ms %6zu %8zu\n", "one ↓ (baseline)", base, one.gets, one.patches);
    std::printf("%-34s %19.0f ms %6zu %8zu\n", "↓ held through 20, every 30 ms", got, held.gets,
                held.patches);
    std::printf("%-34s %22s %6d %8d\n", "ideal", "", 1, 1);
    std::printf("\nheld / one key: %.2f\n", got / base);
    return 0;
}
