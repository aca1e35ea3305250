#include "ui/secret_clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

namespace skorvane {

SecretClipboard::SecretClipboard(QObject* parent, std::chrono::milliseconds lifetime) : QObject(parent) {
    expiry_.setSingleShot(true);
    expiry_.setInterval(lifetime);
    connect(&expiry_, &QTimer::timeout, this, &SecretClipboard::clear_if_still_there);
    // Before the application object hands the clipboard over.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &SecretClipboard::clear_if_still_there);
}

SecretClipboard::~SecretClipboard() {
    clear_if_still_there();
}

void SecretClipboard::put(const QString& secret) {
    auto* data = new QMimeData;
    data->setText(secret);
    data->setData(QString::fromLatin1(kHintType), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data);
    secret_ = secret;
    expiry_.start();
}

void SecretClipboard::clear_if_still_there() {
    expiry_.stop();
    if (secret_.isEmpty()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // What the user copied since is theirs: it stays.
    if (clipboard->text() == secret_) clipboard->clear();
    secret_.fill(QLatin1Char('\0'));
    secret_.clear();
}

}  // namespace skorvane
