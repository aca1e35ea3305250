#include "ui/window_harness.h"

#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/qt_translation.h"
#include "ui/style.h"

namespace skorvane::testing {

void as_the_program_starts(QApplication& app) {
    style::apply_to(app);
    install_qt_translation(app);
}

void WindowTest::SetUp() {
    open_window(window_settings());
}

void WindowTest::TearDown() {
    _close_window();
    // Late posts of workers still out are dropped once the window is gone;
    // give them a moment so that each test starts on a quiet queue.
    pump(std::chrono::milliseconds(20));
}

MailWindow::Settings WindowTest::window_settings() const {
    MailWindow::Settings settings;
    settings.core.client.base = service.base();
    settings.core.client.hub_base = hub.base();
    // The second provider never answers (the discard port) unless a test
    // brings its own.
    settings.core.other_providers = {{"mail.gw", "http://127.0.0.1:9", ""}};
    // Notifications (and the loads they make) only where a test asks for them.
    settings.notifications = false;
    settings.core.client.connect_timeout = std::chrono::seconds(5);
    settings.core.client.total_timeout = std::chrono::seconds(10);
    settings.core.session.refresh_interval = std::chrono::hours(1);
    // The desktop's secret store only where a test brings its own.
    settings.keep_mailboxes = false;
    // The quit question only where a test answers it.
    settings.confirm_quit = false;
    return settings;
}

void WindowTest::open_window(MailWindow::Settings settings) {
    _close_window();
    window = new MailWindow(std::move(settings));
    // A user meets the window once its first frame is on screen, and what
    // waits for that frame is made by then.
    auto on_screen = std::make_shared<bool>(false);
    QObject::connect(window.data(), &MailWindow::on_screen, window.data(), [on_screen] { *on_screen = true; });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    ASSERT_TRUE(wait_until([&] { return *on_screen; })) << "the first frame never came";
    // What the first frame set off (posted right after it) has run too.
    QApplication::processEvents();
}

void WindowTest::_close_window() {
    if (window) delete window.data();
    QApplication::processEvents();
}

bool WindowTest::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout.count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
    }
    return true;
}

void WindowTest::pump(std::chrono::milliseconds duration) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
    }
}

void WindowTest::click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

void WindowTest::answer_next_box(const QString& button_text) {
    // Boxes are modal: they run their own event loop inside the handler that
    // opened them, so the answer comes from a timer of that loop.
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, button_text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        SeenBox seen{box->windowTitle(), box->text(), {}, box->detailedText()};
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << button->text();
            if (button->text() == button_text) chosen = button;
        }
        boxes.push_back(seen);
        poll->stop();
        poll->deleteLater();
        if (chosen != nullptr) {
            chosen->click();
        } else {
            ADD_FAILURE() << "no button " << button_text.toStdString() << " in box "
                          << seen.title.toStdString();
            box->reject();
        }
    });
    poll->start();
}

QImage WindowTest::screenshot(const QString& dir, const QString& name) {
    pump(std::chrono::milliseconds(30));
    QImage shot = window->grab().toImage();
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/" + name + ".png")) << dir.toStdString();
    return shot;
}

QString WindowTest::status() const {
    auto* line = find<QLabel>("status_bar");
    return line ? line->text() : QString();
}

bool WindowTest::wait_for_status(const QString& text, std::chrono::milliseconds timeout) {
    return wait_until([&] { return status() == text; }, timeout);
}

void WindowTest::create_mailbox() {
    const std::size_t inbox_requests = service.requests("GET", "/messages").size();
    auto* create = find<QPushButton>("create_btn");
    auto* refresh = find<QPushButton>("refresh_btn");
    ASSERT_TRUE(create && refresh);
    click(create);
    ASSERT_TRUE(wait_until([&] { return create->isEnabled(); })) << "creation never completed";
    ASSERT_TRUE(find<QLabel>("email_label")->text().startsWith(QStringLiteral("📧 ")) ||
                find<QComboBox>("mailbox_switch")->isVisible())
        << status().toStdString();
    ASSERT_TRUE(wait_until([&] {
        return service.requests("GET", "/messages").size() > inbox_requests &&
               refresh->text() == QStringLiteral("Обновить");
    })) << "the refresh after the creation never came back";
}

}  // namespace skorvane::testing
