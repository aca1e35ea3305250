/*
 * Lets a benchmark drive a MailWindow step by step from its own code, processing Qt events by hand
 * until a condition holds. Settings are prepared first and moved into the window, and paging
 * through a mailbox then uses the same polling loop as any other wait.
 */
#include "bench_window.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include <QApplication>
#include <QElapsedTimer>

namespace skorvane::bench {

MailWindow::Settings window_settings(const std::string& base) {
    MailWindow::Settings settings;
    settings.core.client.base = base;
    settings.core.session.refresh_interval = std::chrono::hours(1);
    settings.confirm_quit = false;
    return settings;
}

std::unique_ptr<MailWindow> shown_window(MailWindow::Settings settings) {
    auto window = std::make_unique<MailWindow>(std::move(settings));
    window->show();
    QApplication::processEvents();
    return window;
}

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// timeout. It runs once per turn and may have side effects.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout.count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The condition also does the work: whenever the session is idle and still short of `count`, it
// asks for another page. The default timeout covers all pages together.
bool list_to_the_end(MailboxSession& session, std::size_t count) {
    return wait_until([&] {
        if (session.refreshing()) return false;
        if (session.messages().size() >= count) return true;
        session.load_more();
        return false;
    });
}

long status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The colon makes the key match a whole field name, not just its beginning.
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return -1;
}

void give_up(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), why.c_str());
    std::exit(1);
}

void offscreen_unless_set() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace skorvane::bench
