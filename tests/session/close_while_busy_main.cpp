// Closing while the network or a reader is busy lets go at once: the mailboxes
// are shut down within 200 ms of the close request, and the process ends soon
// after (close_while_busy_test.sh times that from outside), once a reading
// under way has given up at its next step.
//
//   close_while_busy_test resolver <scale>   a creation whose name lookup never
//                                            gets an answer (run it where the
//                                            resolver is 127.0.0.1, see the script)
//   close_while_busy_test reading <scale>    a 30 MB HTML mail being read
//
// Prints the close request's moment (milliseconds on the realtime clock) and
// the shut-down's length; exit code 1 when that took too long, 77 when the
// case cannot be set up here.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "session/mailboxes.h"
#include "support/fake_service.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    const double scale = argc > 2 ? std::atof(argv[2]) : 1.0;
    skorvane::testing::FakeService service;
    skorvane::Mailboxes::Settings settings;
    settings.session.live_push = false;
    settings.client.base = service.base();

    if (mode == "resolver") {
        // A name server that takes every question and answers none.
        const int dns = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(53);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (dns < 0 || bind(dns, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            std::printf("no name server of our own can listen here\n");
            return 77;
        }
        settings.client.base = "http://service.skorvane-close.test";
    } else if (mode == "reading") {
        std::string html = "<html><body>";
        while (html.size() < (std::size_t{30} << 20))
            html += "<p>Hello <b>world</b>, your code is 482913, <a href='https://example.org/x'>here</a>.</p>\n";
        html += "</body></html>";
        service.add_message({{"id", "big"}, {"subject", "big"}, {"html", nlohmann::json::array({html})}});
        settings.client.max_body = std::size_t{64} << 20;
    } else {
        std::fprintf(stderr, "usage: %s resolver|reading [scale]\n", argv[0]);
        return 2;
    }

    auto boxes = std::make_unique<skorvane::Mailboxes>(settings);
    QObject::connect(boxes.get(), &skorvane::Mailboxes::added,
                     [](skorvane::MailboxSession* session) { session->select("big"); });
    boxes->create();

    auto close = [&] {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        QElapsedTimer took;
        took.start();
        boxes->shut_down();
        const qint64 ms = took.elapsed();
        // The reader's end waits for the step a cancelled reading is in; the
        // process's end, timed from outside, includes it.
        boxes.reset();
        std::printf("close requested at %lld\nshut down in %lld ms\ngone in %lld ms\n",
                    static_cast<long long>(now), static_cast<long long>(ms),
                    static_cast<long long>(took.elapsed()));
        std::fflush(stdout);
        QCoreApplication::exit(ms <= 200 * scale ? 0 : 1);
    };
    if (mode == "resolver") {
        // The lookup is under way by then.
        QTimer::singleShot(300, close);
    } else {
        // Once the mail is in and its reading has begun (reading it takes a
        // second or more, its reply's JSON is read first).
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            if (service.requests("GET", "/messages/big").empty()) return;
            poll->stop();
            QTimer::singleShot(static_cast<int>(400 * scale * scale), close);
        });
        poll->start(5);
    }
    return QCoreApplication::exec();
}
