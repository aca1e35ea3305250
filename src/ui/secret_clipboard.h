// A secret on the clipboard (a mailbox's password): marked for the desktop's
// clipboard managers as one not to keep in their history, taken off again
// after a while or when the program quits, if it is still there, so that it
// is never handed over to a clipboard manager at exit.
#pragma once

#include <chrono>

#include <QObject>
#include <QString>
#include <QTimer>

namespace skorvane {

class SecretClipboard : public QObject {
    Q_OBJECT

public:
    // The type of the mark clipboard managers read: KDE's Klipper and others
    // keep out of their history what carries "secret" under it.
    static constexpr const char* kHintType = "x-kde-passwordManagerHint";

    explicit SecretClipboard(QObject* parent = nullptr,
                             std::chrono::milliseconds lifetime = std::chrono::seconds(45));
    ~SecretClipboard() override;

    // Puts `secret` on the clipboard, with the mark, for `lifetime`.
    void put(const QString& secret);
    // Takes the secret off the clipboard if it is still the one put there.
    void clear_if_still_there();

private:
    QString secret_;
    QTimer expiry_;
};

}  // namespace skorvane
