// The formatted view opens no file, device or pipe, whatever markup reaches it:
// named pipes stand at every name a document could try, and any reader of one
// is seen.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>

#include "ui/formatted_view.h"
#include "ui/outside_text.h"

namespace skorvane::testing {
namespace {

// A named pipe that counts its readers. Its writer waits in open() until a
// reader comes, notes it and waits again, so that nobody who opens the pipe
// is ever held up; release() lets the writer go by opening the pipe for
// reading itself, without waiting.
class Tripwire {
public:
    explicit Tripwire(std::string path) : path_(std::move(path)) {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        if (made_) writer_ = std::thread([this] { _wait_for_readers(); });
    }
    ~Tripwire() { release(); }
    Tripwire(const Tripwire&) = delete;
    Tripwire& operator=(const Tripwire&) = delete;

    bool made() const { return made_; }
    const std::string& path() const { return path_; }
    // Readers that came before release().
    int readers() const { return readers_; }

    void release() {
        if (!writer_.joinable()) return;
        released_ = true;
        // The writer's open() returns once a reader is there, whichever of the
        // two comes first; the pipe stays open for reading until it has.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        writer_.join();
        if (fd >= 0) ::close(fd);
    }

private:
    void _wait_for_readers() {
        for (;;) {
            const int fd = ::open(path_.c_str(), O_WRONLY);
            if (fd < 0 && errno == EINTR) continue;
            if (fd >= 0) ::close(fd);
            if (fd < 0 || released_) return;
            ++readers_;
        }
    }

    std::string path_;
    bool made_ = false;
    std::atomic<bool> released_{false};
    std::atomic<int> readers_{0};
    std::thread writer_;
};

// Works in `dir` while it lives: names without a folder are looked up there.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& dir) : before_(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~WorkingFolder() { QDir::setCurrent(before_); }

private:
    QString before_;
};

TEST(FormattedViewFiles, HostileMarkupOpensNoFileShownLaidOutOrHovered) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const WorkingFolder here(dir.path());
    const QString abs = dir.path() + QStringLiteral("/");

    // Names relative to the working folder, as written, and as Qt's image
    // lookup would complete a name without an extension; absolute names,
    // bare and as file: URLs.
    std::vector<std::unique_ptr<Tripwire>> wires;
    for (const char* name :
         {"logo.png", "cid:probe.png", "cid:guess.png", "cid:guess.gif", "guess.png", "guess.jpg",
          "style.css", "table.png", "cell.png", "body.png", "inline.png", "tip.png", "tip-guess.png",
          "abs.png", "absolute-url.png", "tip-abs.png", "cid:probe.png@2x.png", "logo@2x.png"})
        wires.push_back(std::make_unique<Tripwire>(dir.filePath(QString::fromLatin1(name)).toStdString()));
    for (const auto& wire : wires) ASSERT_TRUE(wire->made()) << wire->path();

    const QString html =
        QStringLiteral(
            "<html><head><link rel=\"stylesheet\" href=\"style.css\"></head>"
            "<body background=\"body.png\">"
            "<p>Картинки: <img src=\"logo.png\"> <img src=\"cid:probe.png\"> <img src=\"cid:guess\">"
            " <img src=\"guess\" width=\"40\" height=\"30\"> <img src=\"") +
        abs + QStringLiteral("abs.png\"> <img src=\"file://") + abs +
        QStringLiteral(
            "absolute-url.png\"></p>"
            "<table background=\"table.png\"><tr><td background=\"cell.png\">клетка</td></tr></table>"
            "<p style=\"background-image: url(inline.png)\">фон</p>"
            "<p><span title=\"<img src='tip.png'><img src='tip-guess'><img src='") +
        abs + QStringLiteral("tip-abs.png'>\">наведите сюда</span></p></body></html>");

    FormattedView view;
    view.resize(640, 480);
    view.show_html(html);
    view.show();
    QApplication::processEvents();
    view.document()->adjustSize();
    (void)view.viewport()->grab();

    // The pointer rests on the span with the title.
    const QTextCursor span = view.document()->find(QStringLiteral("наведите"));
    ASSERT_FALSE(span.isNull());
    QTextCursor inside = span;
    inside.setPosition(span.selectionStart() + 2);
    const QPoint at = view.cursorRect(inside).center();
    QHelpEvent hover(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &hover);
    QApplication::processEvents();
    // What the tip says, if anything, is the title as plain text.
    if (QToolTip::isVisible()) {
        EXPECT_EQ(QToolTip::text(),
                  tip_text(field_text(QStringLiteral("<img src='tip.png'><img src='tip-guess'><img src='") +
                                      abs + QStringLiteral("tip-abs.png'>"))));
    }
    QToolTip::hideText();
    QApplication::processEvents();

    // A reader that came meanwhile has been counted by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& wire : wires) {
        wire->release();
        EXPECT_EQ(wire->readers(), 0) << "opened: " << wire->path();
    }
}

}  // namespace
}  // namespace skorvane::testing
