// Skorvane: a throwaway e-mail address in one click.
#include <filesystem>

#include <QApplication>
#include <QIcon>
#include <QPointer>

#include "command_line.h"
#include "display_check.h"
#include "ui/mail_window.h"
#include "ui/qt_translation.h"
#include "ui/style.h"

namespace {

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
    // --help and --version are answered without any display.
    if (const auto answered = skorvane::answer_command_line(argc, argv)) return *answered;
    if (!skorvane::prepare_display()) return 1;
    enter_executable_directory();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Skorvane"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.skorvane.Skorvane"));
    // One look and one language for every window, Qt's own dialogs included.
    skorvane::style::apply_first_look(app);
    skorvane::install_qt_translation(app);

    QPointer<skorvane::MailWindow> window = new skorvane::MailWindow;
    // The style sheet is the look of what the first frame does not show yet
    // (drop-downs, fields, scroll bars, menus, dialogs).
    QObject::connect(window.data(), &skorvane::MailWindow::on_screen, &app,
                     [&app] { skorvane::style::apply_style_sheet(app); });
    // Looking the icon up in the icon themes reads directories and theme
    // indexes, as long as building the whole window: it comes once the window
    // is on screen.
    QObject::connect(window.data(), &skorvane::MailWindow::on_screen, window.data(),
                     [] { QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("skorvane"))); });
    window->show();
    const int code = QApplication::exec();
    // Closing has already ended every request; the window goes before the
    // application object, whose end hands the clipboard to a clipboard manager.
    delete window.data();
    return code;
}
