// Closing the window while requests are still out must end the process through
// the normal way out of main(), with exit code 0: no crash and no wait for the
// service. The fake holds its replies until the process is on its way out, so a
// close that waited for them would never end (the test's time limit catches it).
#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "support/fake_service.h"
#include "ui/mail_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    skorvane::testing::FakeService service;
    service.add_message({{"id", "m1"}, {"subject", "held"}});

    skorvane::MailWindow::Settings settings;
    settings.confirm_quit = false;
    settings.core.session.live_push = false;  // no event hub here
    settings.core.client.base = service.base();
    QPointer<skorvane::MailWindow> window = new skorvane::MailWindow(settings);
    window->show();

    // The refresh after the creation and a second creation stay out.
    auto list = service.hold("GET", "/messages");
    auto domains = service.hold("GET", "/domains");
    domains->release();  // the first creation goes through
    auto second_domains = service.hold("GET", "/domains");

    // Driven by its "Создать" button, found by name as a user finds it by its label.
    QPointer<QPushButton> create = window->findChild<QPushButton*>(QStringLiteral("create_btn"));
    if (!create) {
        std::fputs("exit_while_busy: no create_btn in the window\n", stderr);
        return 1;
    }
    QElapsedTimer since_close;
    QTimer::singleShot(0, window, [&] { create->click(); });
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [&] {
        if (!list->arrived()) return;
        if (create->isEnabled()) {
            create->click();
            return;
        }
        if (!second_domains->arrived()) return;
        poll->stop();
        since_close.start();
        window->close();
    });
    poll->start(5);

    const int code = QApplication::exec();
    delete window.data();
    std::printf("closed with two requests out: %lld ms from the close request to the end of the window\n",
                static_cast<long long>(since_close.elapsed()));
    return code;
}
