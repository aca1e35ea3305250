// A fixture for window tests: a fake service on 127.0.0.1 and a MailWindow that
// talks to it, driven the way a user drives it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "support/fake_hub.h"
#include "support/fake_service.h"
#include "support/qt_print.h"
#include "ui/mail_window.h"

class QApplication;
class QWidget;

namespace skorvane::testing {

// Gives `app` the look and the language main() gives the program; every
// window test's main calls it right after making the application object.
void as_the_program_starts(QApplication& app);

// A modal box that appeared during the test.
struct SeenBox {
    QString title;
    QString text;
    QStringList buttons;
    QString detail;  // behind "Подробнее"
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings of a window pointed at `service`; the periodic refresh is slowed
    // down to an hour so that it never interferes unless a test asks for it.
    MailWindow::Settings window_settings() const;
    // Replaces the window with a fresh one built from `settings`.
    void open_window(MailWindow::Settings settings);

    // Processes events until `condition` holds; false if it never did.
    bool wait_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Processes events for `duration`.
    void pump(std::chrono::milliseconds duration);
    // A left click in the middle of `widget`, as the user makes it.
    void click(QWidget* widget);

    // The next modal box is answered with the button whose text is
    // `button_text` and recorded in `boxes`.
    void answer_next_box(const QString& button_text);
    std::vector<SeenBox> boxes;

    // Clicks "Создать" and waits until the creation has completed and the
    // refresh that follows it has come back.
    void create_mailbox();

    // A widget of the window by its object name, of type W; a test failure
    // when there is none.
    template <typename W = QWidget>
    W* find(const char* name) const {
        W* found = window ? window->findChild<W*>(QString::fromLatin1(name)) : nullptr;
        if (found == nullptr) ADD_FAILURE() << "no " << name << " of that kind in the window";
        return found;
    }
    // The window as it is on screen, once the events so far have run, kept
    // as `dir`/`name`.png for a person to look at.
    QImage screenshot(const QString& dir, const QString& name);
    // The status line's text.
    QString status() const;
    // Waits until the status line says `text`.
    bool wait_for_status(const QString& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    FakeService service;
    FakeHub hub;
    QPointer<MailWindow> window;

private:
    void _close_window();
};

}  // namespace skorvane::testing
