// Skorvane: a throwaway e-mail address in one click.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <xcb/xcb.h>
#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QTimer>

#include "ui/mail_window.h"

namespace {

bool env_set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Without a display the toolkit would abort with a long diagnostic; say it in
// one line instead. An X display that is named but cannot be reached counts as
// none.
bool display_available() {
    if (env_set("QT_QPA_PLATFORM") || env_set("WAYLAND_DISPLAY")) return true;
    if (!env_set("DISPLAY")) return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

// The installed program runs from the directory that holds it, wherever it was
// started from.
void enter_executable_directory() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return;
    std::filesystem::current_path(executable.parent_path(), error);
}

}  // namespace

int main(int argc, char** argv) {
    if (!display_available()) {
        std::fputs("skorvane: no graphical display to open the window on (DISPLAY or WAYLAND_DISPLAY)\n",
                   stderr);
        return 1;
    }
    enter_executable_directory();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skorvane"));
    QApplication::setDesktopFileName(QStringLiteral("skorvane"));

    QPointer<skorvane::MailWindow> window = new skorvane::MailWindow;
    window->show();
    // Looking the icon up in the icon themes reads directories and theme
    // indexes, as long as building the whole window: it comes once the window
    // is on screen.
    QTimer::singleShot(0, window.data(),
                       [] { QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("skorvane"))); });
    const int code = QApplication::exec();
    // Closing has already ended every request; the window goes before the
    // application object, whose end hands the clipboard to a clipboard manager.
    delete window.data();
    return code;
}
