// Window tests need one application object for the whole run. They run on the
// offscreen platform unless told otherwise, listing the tests included, in the
// program's look and language.
#include <gtest/gtest.h>
#include <QApplication>

#include "ui/window_harness.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    skorvane::testing::as_the_program_starts(app);
    return RUN_ALL_TESTS();
}
