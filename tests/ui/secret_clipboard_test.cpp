// A password put on the clipboard is marked as secret for clipboard managers
// and does not outstay its time, nor the program.
#include "ui/secret_clipboard.h"

#include <gtest/gtest.h>

#include <memory>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

namespace skorvane {
namespace {

using namespace std::chrono_literals;

QString on_clipboard() {
    return QGuiApplication::clipboard()->text();
}

TEST(SecretClipboardTest, ThePasswordIsMarkedSecretAndGoesAfterItsTime) {
    SecretClipboard clipboard(nullptr, 200ms);
    clipboard.put(QStringLiteral("Kx7pQ2m-secret"));
    // The mime data belongs to the clipboard, so it is read here, before qWait runs the event loop
    // and the password's removal can replace it.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "Kx7pQ2m-secret");
    EXPECT_EQ(data->data(QString::fromLatin1(SecretClipboard::kHintType)), "secret");
    // A quarter of the 200 ms, so a password cleared too early shows up here.
    QTest::qWait(50);
    EXPECT_EQ(on_clipboard(), "Kx7pQ2m-secret") << "gone before its time";
    // Polls until the clipboard is empty, so a late timer on a loaded machine passes within the 5
    // s.
    QTRY_VERIFY_WITH_TIMEOUT(on_clipboard().isEmpty(), 5000);
}

TEST(SecretClipboardTest, WhatTheUserCopiedSinceStays) {
    struct Case {
        const char* what;
        bool copy_over;
        bool destroy;  // the program quits rather than the time running out
    };
    // The fourth combination, time running out over the password itself, is the test above.
    for (const Case c : {Case{"time runs out over the user's copy", true, false},
                         Case{"the program quits over the user's copy", true, true},
                         Case{"the program quits with the password there", false, true}}) {
        auto clipboard = std::make_unique<SecretClipboard>(nullptr, 100ms);
        clipboard->put(QStringLiteral("pw-%1").arg(c.what));
        if (c.copy_over) QGuiApplication::clipboard()->setText(QStringLiteral("the user's own"));
        if (c.destroy) {
            // Destruction stands for quitting; the clipboard is read straight after it, with no
            // event loop run in between.
            clipboard.reset();
        } else {
            // Three times the 100 ms, so the time has run out.
            QTest::qWait(300);
        }
        EXPECT_EQ(on_clipboard(), c.copy_over ? "the user's own" : "") << c.what;
    }
}

}  // namespace
}  // namespace skorvane
