// Closing the window while a creation is still waiting for the service must end
// the process at once with exit code 0: no crash, no hang at exit. The fake
// service holds its reply far longer than the test's time limit.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "support/fake_service.h"
#include "ui/mail_window.h"
#include "ui/process_end.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    skorvane::testing::FakeService service;
    service.script("GET", "/domains", {.status = 200, .body = "{}", .delay = std::chrono::seconds(60)});

    skorvane::MailWindow::Settings settings;
    settings.client.base = service.base();
    auto* window = new skorvane::MailWindow(settings);
    window->show();

    QTimer::singleShot(0, window, [window] { window->create_btn->click(); });
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [&service, window, poll] {
        if (service.requests("GET", "/domains").empty()) return;
        poll->stop();
        window->close();
    });
    poll->start(5);

    skorvane::end_process(QApplication::exec());
}
