// Qt's own words (standard buttons, context menus, the file dialog) in the
// window's language, Russian, whatever the locale.
#pragma once

class QCoreApplication;

namespace skorvane {

// Installs Qt's Russian translation (qtbase_ru.qm from Qt's translations
// directory) into `app`, which owns it. False when it is not installed: Qt's
// words then stay English.
bool install_qt_translation(QCoreApplication& app);

}  // namespace skorvane
