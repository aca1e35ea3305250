// What "Копировать" puts on the clipboard is there for other programs: another
// X client (xclip) reads it while the window is running.
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

class ClipboardTest : public WindowTest {
protected:
    // The clipboard as another program sees it. The window answers that
    // program's request from its own event loop, so events keep flowing.
    QString read_by_another_program() {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        EXPECT_TRUE(xclip.waitForStarted(5000)) << "xclip did not start";
        EXPECT_TRUE(wait_until([&] { return xclip.state() == QProcess::NotRunning; }))
            << "xclip never finished";
        EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
        return QString::fromUtf8(xclip.readAllStandardOutput());
    }
};

TEST_F(ClipboardTest, AnotherProgramReadsTheCopiedAddress) {
    ASSERT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb") << "needs a real X server";
    create_mailbox();
    auto* copy = find<QPushButton>("copy_btn");
    ASSERT_NE(copy, nullptr);
    click(copy);
    ASSERT_EQ(copy->text(), "✅");

    const QString address = find<QLabel>("email_label")->text().mid(QStringLiteral("📧 ").size());
    EXPECT_EQ(read_by_another_program(), address);
}

}  // namespace
}  // namespace skorvane::testing
