// The window's memory with several mailboxes open, against the fake service
// and hub of the tests in this process:
//
//   mailboxes_memory_probe open <mailboxes>   opens that many mailboxes of 100
//       messages each, lists them and reads five messages of each, then prints
//       "hwm_kb=<peak resident kB> rss_kb=<resident kB>"
//   mailboxes_memory_probe soak <seconds>     opens 20 such mailboxes and closes
//       them again, round after round, for that long; prints the resident
//       memory after the first round and at the end, and their ratio
//
// The fake service forgets each mailbox once it is closed, so that what it
// keeps does not grow with the rounds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include "bench_window.h"
#include "session/mailboxes.h"
#include "support/fake_hub.h"
#include "support/fake_service.h"
#include "ui/inbox_model.h"
#include "ui/inbox_view.h"
#include "ui/mail_window.h"
#include "ui/style.h"

namespace {

using namespace skorvane;
using skorvane::bench::status_kb;
using skorvane::testing::FakeHub;
using skorvane::testing::FakeService;

bool wait_until(const std::function<bool()>& condition, int timeout_ms = 20'000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout_ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        // What the event loop of a running program would delete by now.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qSleep(1);
    }
    return true;
}

nlohmann::json message(const std::string& id) {
    std::string html = "<html><body><h1>Письмо " + id + "</h1>";
    for (int i = 0; i < 20; ++i)
        html += "<p>Абзац " + std::to_string(i) + " рассылки с <a href=\"https://example.org/" + id + "/" +
                std::to_string(i) + "\">ссылкой</a>.</p>";
    html += "</body></html>";
    return {{"id", id},
            {"subject", "Тема " + id},
            {"from", {{"address", "news@example.org"}}},
            {"createdAt", "2024-01-01T10:00:00+00:00"},
            {"html", html}};
}

class Probe {
public:
    Probe() {
        MailWindow::Settings settings;
        settings.core.client.base = service_.base();
        settings.core.client.hub_base = hub_.base();
        settings.notifications = false;
        settings.core.session.refresh_interval = std::chrono::hours(1);
        settings.confirm_quit = false;
        window_ = std::make_unique<MailWindow>(settings);
        window_->show();
        (void)QTest::qWaitForWindowExposed(window_.get());
        boxes_ = window_->findChild<Mailboxes*>(QStringLiteral("mailboxes"));
        create_ = window_->findChild<QPushButton*>(QStringLiteral("create_btn"));
        list_ = window_->findChild<InboxView*>(QStringLiteral("messages_list"));
    }

    // One more mailbox with 100 messages, listed, five of them read.
    bool open_one() {
        const std::size_t before = boxes_->all().size();
        QTest::mouseClick(create_, Qt::LeftButton);
        if (!wait_until([&] { return boxes_->all().size() == before + 1 && create_->isEnabled(); })) return false;
        MailboxSession* session = boxes_->current();
        for (int i = 0; i < 100; ++i)
            service_.add_message_to(session->address(), message(session->address() + "-" + std::to_string(i)));
        session->refresh(MailboxSession::Origin::background);
        if (!wait_until([&] { return list_->inbox_model()->rowCount() == 30 && !session->refreshing(); }))
            return false;
        for (int row = 0; row < 5; ++row) {
            const std::string id = list_->inbox_model()->id_at(row);
            QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, list_->card_rect(row).center());
            if (!wait_until([&] { return session->read_message(id) != nullptr; })) return false;
        }
        return true;
    }

    void close_all() {
        while (!boxes_->all().empty()) {
            MailboxSession* session = boxes_->all().back();
            const std::string address = session->address();
            boxes_->close(session);
            service_.remove_mailbox(address);
        }
        // The fake's own log of requests is no part of the window.
        service_.clear_requests();
        hub_.clear_connections();
        // The closed sessions go with the next turns of the event loop.
        wait_until([] { return false; }, 200);
    }

private:
    FakeService service_;
    FakeHub hub_;
    std::unique_ptr<MailWindow> window_;
    Mailboxes* boxes_ = nullptr;
    QPushButton* create_ = nullptr;
    InboxView* list_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s open <mailboxes> | soak <seconds>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    // The look the program starts with.
    skorvane::style::apply_to(app);
    Probe probe;
    const std::string mode = argv[1];
    const long n = std::atol(argv[2]);
    if (mode == "open") {
        for (long i = 0; i < n; ++i) {
            if (!probe.open_one()) {
                std::fprintf(stderr, "mailbox %ld did not open\n", i + 1);
                return 1;
            }
        }
        std::printf("hwm_kb=%ld rss_kb=%ld\n", status_kb("VmHWM"), status_kb("VmRSS"));
        return 0;
    }
    QElapsedTimer clock;
    clock.start();
    long first = -1, rounds = 0;
    while (first < 0 || clock.elapsed() < n * 1000) {
        for (int i = 0; i < 20; ++i) {
            if (!probe.open_one()) {
                std::fprintf(stderr, "a mailbox of round %ld did not open\n", rounds + 1);
                return 1;
            }
        }
        probe.close_all();
        ++rounds;
        if (first < 0) first = status_kb("VmRSS");
    }
    const long last = status_kb("VmRSS");
    std::printf("rounds=%ld rss_after_first_kb=%ld rss_at_end_kb=%ld ratio=%.3f\n", rounds, first, last,
                static_cast<double>(last) / static_cast<double>(first));
    return 0;
}
