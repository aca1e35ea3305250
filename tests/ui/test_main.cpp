// Window tests need one application object for the whole run. They run on the
// offscreen platform unless told otherwise, listing the tests included, in the
// program's look and language.
#include <gtest/gtest.h>
#include <QApplication>

#include "ui/qt_translation.h"
#include "ui/style.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The look and the language main() gives the program.
    skorvane::style::apply_to(app);
    skorvane::install_qt_translation(app);
    return RUN_ALL_TESTS();
}
