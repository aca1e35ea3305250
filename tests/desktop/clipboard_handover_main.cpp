// The copied address must outlive the window: the user creates a mailbox,
// copies the address, closes the program and pastes somewhere else. This
// program does the first three steps against the fake service and ends the way
// the real one does (the window is deleted, then main() returns and the
// application object goes); clipboard_manager_test.sh pastes afterwards.
//
// Before it starts it waits until a clipboard manager has claimed the
// CLIPBOARD_MANAGER selection: without one there is nobody to hand over to.
// Prints the copied address on stdout. Exit code 0 when the address was
// copied and the window closed normally, 1 otherwise.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <xcb/xcb.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/fake_service.h"
#include "ui/mail_window.h"

namespace {

bool clipboard_manager_running(std::chrono::seconds timeout) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool running = false;
    if (xcb_connection_has_error(connection) == 0) {
        const char name[] = "CLIPBOARD_MANAGER";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (atom != nullptr && !running && std::chrono::steady_clock::now() < deadline) {
            xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            running = owner != nullptr && owner->owner != XCB_NONE;
            std::free(owner);
            if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return running;
}

}  // namespace

int main(int argc, char** argv) {
    if (!clipboard_manager_running(std::chrono::seconds(20))) {
        std::fputs("clipboard_handover: no clipboard manager on this display\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    skorvane::testing::FakeService service;

    skorvane::MailWindow::Settings settings;
    settings.confirm_quit = false;
    settings.core.session.live_push = false;  // no event hub here
    settings.core.client.base = service.base();
    settings.core.session.refresh_interval = std::chrono::hours(1);
    QPointer<skorvane::MailWindow> window = new skorvane::MailWindow(settings);
    window->show();
    // Its controls, found by name as a user finds them by their labels.
    QPointer<QPushButton> create = window->findChild<QPushButton*>(QStringLiteral("create_btn"));
    QPointer<QPushButton> copy = window->findChild<QPushButton*>(QStringLiteral("copy_btn"));
    QPointer<QLabel> email = window->findChild<QLabel*>(QStringLiteral("email_label"));
    if (!create || !copy || !email) {
        std::fputs("clipboard_handover: the window lacks create_btn, copy_btn or email_label\n", stderr);
        return 1;
    }

    const QString prefix = QStringLiteral("📧 ");
    QString address;
    bool failed = false;
    auto fail = [&](const char* why) {
        std::fprintf(stderr, "clipboard_handover: %s\n", why);
        failed = true;
        window->close();
    };

    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, window, [&] {
        if (!QTest::qWaitForWindowExposed(window.data())) return fail("the window was never shown");
        QTest::mouseClick(create, Qt::LeftButton, Qt::NoModifier, create->rect().center());
    });
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [&] {
        if (!window) return poll->stop();
        if (clock.elapsed() > 15'000) {
            poll->stop();
            return fail("the mailbox was never created");
        }
        if (!copy->isEnabled() || !email->text().startsWith(prefix)) return;
        poll->stop();
        QTest::mouseClick(copy, Qt::LeftButton, Qt::NoModifier, copy->rect().center());
        address = email->text().mid(prefix.size());
        if (QGuiApplication::clipboard()->text() != address) return fail("the address was not copied");
        // Closed straight after the copy, in the same turn of the event loop:
        // a clipboard manager that fetches every new content on its own gets
        // no chance to, so the address survives only if it is handed over
        // on the way out.
        window->close();
    });
    poll->start(5);

    const int code = QApplication::exec();
    delete window.data();
    if (failed || address.isEmpty()) return 1;
    std::printf("%s\n", address.toUtf8().constData());
    std::fflush(stdout);
    return code;
}
