// The code that came to a mailbox the user is not looking at: a strip under
// the address row shows it while it is fresh, with a button that copies it.
// It knows mailboxes only by a key and the name to show; the window tells it
// what arrived and what the user has done with it.
#pragma once

#include <chrono>
#include <vector>

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace skorvane {

class CodeStrip : public QWidget {
    Q_OBJECT

public:
    explicit CodeStrip(QWidget* parent = nullptr, std::chrono::milliseconds freshness = std::chrono::minutes(10));

    // A mail with `code` came to the mailbox `mailbox` (its label, or its
    // address), which the window knows as `key`; the newest is shown.
    void offer(const QString& key, const QString& mailbox, const QString& message_id, const QString& code);
    // The user opened that mail, or the mailbox went: its code goes from the strip.
    void let_go(const QString& key, const QString& message_id = {});
    // Puts the newest code on the clipboard and lets it go; false when there is none.
    bool copy_newest();
    // The code shown, "" when none.
    QString shown_code() const;

signals:
    // A code went to the clipboard, and from which mailbox.
    void copied(const QString& code, const QString& mailbox);

private:
    struct Entry {
        QString key;
        QString mailbox;
        QString message_id;
        QString code;
        QElapsedTimer since;
    };
    void _drop_stale();
    void _show();

    const std::chrono::milliseconds freshness_;
    std::vector<Entry> entries_;  // oldest first
    QLabel* label_ = nullptr;
    QPushButton* copy_ = nullptr;
    QTimer tick_;
};

}  // namespace skorvane
