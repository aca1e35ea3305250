// The cost of a message's own pictures in the formatted view: thirty inline
// pictures of 5,700 × 5,700 (each past what a picture may be, refused from its
// header) beside thirty of 570 × 570 (each decoded and shown), in the same run.
//
// Both sides are measured the same way, in one window against the fake
// service on 127.0.0.1: a fresh mailbox with the one message, the message
// opened in "Вид", then "Показать картинки письма" clicked and the events
// processed until the note beside "Вид" has settled (no picture waits any
// more). Meanwhile a timer of 5 ms notes the longest time between two of its
// ticks, the longest the window did not answer (5 ms: it never stalled); the
// growth of the resident memory's
// peak is read from /proc/self/status.
// Printed at the end: each side's time to settle, longest stall and peak
// growth, and the ratios of the large pictures to the small ones.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "bench_window.h"
#include "session/mailboxes.h"
#include "support/fake_service.h"
#include "ui/inbox_model.h"
#include "ui/inbox_view.h"

namespace {

using namespace skorvane;
using skorvane::bench::control;
using skorvane::bench::give_up;
using skorvane::bench::status_kb;
using skorvane::testing::FakeService;

constexpr int kPictures = 30;

std::string png_of(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

struct Outcome {
    double settle_ms = 0;
    double stall_ms = 0;
    double peak_mb = 0;
    QString note;
};

class Bench {
public:
    Bench() {
        MailWindow::Settings settings = bench::window_settings(service_.base());
        settings.core.session.live_push = false;
        settings.notifications = false;
        window_ = bench::shown_window(std::move(settings));
        boxes_ = &control<Mailboxes>(*window_, "mailboxes");
    }

    Outcome run(const std::string& name, const std::string& picture) {
        auto& create = control<QPushButton>(*window_, "create_btn");
        const std::size_t before = boxes_->all().size();
        QTest::mouseClick(&create, Qt::LeftButton);
        if (!bench::wait_until([&] { return boxes_->all().size() == before + 1 && create.isEnabled(); }))
            give_up("no mailbox");
        MailboxSession* session = boxes_->current();

        std::string html = "<p>";
        nlohmann::json parts = nlohmann::json::array();
        for (int i = 0; i < kPictures; ++i) {
            const std::string cid = name + std::to_string(i) + "@x";
            const std::string url = "/messages/" + name + "/attachment/P" + std::to_string(i);
            service_.serve_file(url, picture);
            html += "<img src=\"cid:" + cid + "\">";
            parts.push_back({{"id", "P" + std::to_string(i)},
                             {"filename", cid + ".png"},
                             {"contentType", "image/png"},
                             {"size", picture.size()},
                             {"downloadUrl", url},
                             {"related", true},
                             {"contentId", "<" + cid + ">"}});
        }
        service_.add_message_to(session->address(), {{"id", name},
                                                     {"subject", "Картинки " + name},
                                                     {"from", {{"address", "news@example.org"}}},
                                                     {"createdAt", "2024-01-01T10:00:00+00:00"},
                                                     {"text", "Текст"},
                                                     {"html", html + "</p>"},
                                                     {"attachments", parts}});
        session->refresh(MailboxSession::Origin::background);
        auto& list = control<InboxView>(*window_, "messages_list");
        if (!bench::wait_until([&] { return list.inbox_model()->rowCount() == 1 && !session->refreshing(); }))
            give_up("no message listed");
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.card_rect(0).center());
        if (!bench::wait_until([&] { return session->read_message(name) != nullptr; })) give_up("not opened");
        auto& toggle = control<QPushButton>(*window_, "formatted_toggle");
        if (!toggle.isChecked()) QTest::mouseClick(&toggle, Qt::LeftButton);
        auto& note = control<QLabel>(*window_, "formatted_note");
        auto& load = control<QPushButton>(*window_, "load_images_btn");
        if (!bench::wait_until([&] { return load.isVisible(); })) give_up("no button for the pictures");

        // The longest turn of the event loop from the click on.
        QElapsedTimer since_tick;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, since_tick.elapsed());
            since_tick.restart();
        });
        const long peak_before = status_kb("VmHWM");
        const long resident_before = status_kb("VmRSS");
        QElapsedTimer clock;
        clock.start();
        since_tick.start();
        tick.start();
        QTest::mouseClick(&load, Qt::LeftButton);
        if (!bench::wait_until([&] { return !note.text().contains(QStringLiteral("заблокирован")); },
                               std::chrono::minutes(5)))
            give_up("the pictures never settled");
        Outcome outcome;
        outcome.settle_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        tick.stop();
        outcome.stall_ms = static_cast<double>(longest);
        const long peak_after = status_kb("VmHWM");
        outcome.peak_mb = static_cast<double>(std::max(peak_after, peak_before) - resident_before) / 1024.0;
        outcome.note = note.text();
        return outcome;
    }

private:
    FakeService service_;
    std::unique_ptr<MailWindow> window_;
    Mailboxes* boxes_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    bench::offscreen_unless_set();
    QApplication app(argc, argv);
    const std::string small = png_of(570);
    const std::string large = png_of(5700);
    Outcome shown, refused;
    {
        Bench bench;
        // The small ones first: the peak they leave is below the large ones'.
        shown = bench.run("small", small);
        refused = bench.run("large", large);
    }
    std::printf("\n%-16s %10s %10s %12s  %s\n", "pictures", "settle ms", "stall ms", "peak +MB", "note");
    const auto row = [](const char* name, const Outcome& o) {
        std::printf("%-16s %10.1f %10.1f %12.1f  %s\n", name, o.settle_ms, o.stall_ms, o.peak_mb,
                    o.note.isEmpty() ? "(all shown)" : qPrintable(o.note));
    };
    row("30 × 570²", shown);
    row("30 × 5700²", refused);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("%-16s %10.2f %10.2f %12.2f\n", "ratio large/small",
                ratio(refused.settle_ms, shown.settle_ms), ratio(refused.stall_ms, shown.stall_ms),
                ratio(refused.peak_mb, shown.peak_mb));
    return 0;
}
