// What the window benchmarks share: a MailWindow on screen pointed at the fake
// service on 127.0.0.1 (or at a port that never answers), and events processed
// until something holds. The main of the Google Benchmark ones: bench_runs.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include "session/mailbox_session.h"
#include "ui/mail_window.h"

namespace skorvane::bench {

// Settings of a window pointed at `base`; the periodic refresh is slowed down
// to an hour so that it never runs during a measurement unless a benchmark
// asks for it.
MailWindow::Settings window_settings(const std::string& base);

// A window built from `settings`, shown, with the events of its first show
// processed.
std::unique_ptr<MailWindow> shown_window(MailWindow::Settings settings);

// Processes events until `condition` holds; false if it did not within `timeout`.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Lists `session` page after page until it holds `count` messages; false if it
// never did.
bool list_to_the_end(MailboxSession& session, std::size_t count);

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when it is not there.
long status_kb(const char* key);

// Says why on standard error after the program's name and ends it with 1.
[[noreturn]] void give_up(const std::string& why);

// A child of `window` of type W by its object name; gives up when there is none.
template <typename W>
W& control(const QObject& window, const char* name) {
    W* found = window.findChild<W*>(QString::fromLatin1(name));
    if (found == nullptr) give_up(std::string("no ") + name + " in the window");
    return *found;
}

// The offscreen platform unless QT_QPA_PLATFORM names another; before the
// application is made.
void offscreen_unless_set();

}  // namespace skorvane::bench
