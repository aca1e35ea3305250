#include "ui/save_dialog.h"

#include <QDir>
#include <QFileDialog>

namespace skorvane {

QString ask_save_path(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить"), QDir::home().filePath(suggested),
                                        QString(), nullptr, QFileDialog::DontUseNativeDialog);
}

}  // namespace skorvane
