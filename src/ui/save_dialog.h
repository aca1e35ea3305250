// The dialog that asks where a file goes.
#pragma once

#include <QString>

class QWidget;

namespace skorvane {

// Asks where to save a file offered as `suggested` (a bare name, shown in the
// user's home folder); the chosen path, or empty when the user cancelled.
// Qt's own dialog, not the desktop's: it is then dark and in Russian like the
// window on every desktop.
QString ask_save_path(QWidget* parent, const QString& suggested);

}  // namespace skorvane
