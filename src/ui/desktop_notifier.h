// Desktop notifications about new mail, through the desktop's notification
// server (org.freedesktop.Notifications on the session bus).
//
// Every D-Bus call is asynchronous; without a session bus or without a
// notification server the notifier stays silent and notify() does nothing.
#pragma once

#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace skorvane {

// A new mail as the notification tells of it. `code` is empty when none was found.
struct NewMail {
    QString sender;
    QString subject;
    QString code;
};

// The two texts of one notification, plain text (no markup).
struct NotificationText {
    QString summary;
    QString body;
};

// The Russian word form that goes with the count `n`: `one` for 1, 21, 101…,
// `few` for 2–4, 22–24…, `many` for 0, 5–20, 25–30, 111–114…
QString russian_plural(long long n, const QString& one, const QString& few, const QString& many);

// The notification for mail that has just arrived, newest first: one mail gives
// its sender, its subject and its code; several give their count and the newest
// one. Every field is kept to one line. Empty `mails` give empty texts.
NotificationText new_mail_text(const std::vector<NewMail>& mails);

// Plain text made safe for a server that reads markup in the body.
QString escape_body_markup(const QString& text);

class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    struct Settings {
        QString app_name = QStringLiteral("Skorvane");
        QString app_icon = QStringLiteral("skorvane");
        // The desktop entry's name without ".desktop", for the server to group by.
        QString desktop_entry = QStringLiteral("io.github.skorvane.Skorvane");
        QString open_label = QStringLiteral("Открыть");
        int expire_timeout_ms = -1;  // the server's default
    };

    explicit DesktopNotifier(QObject* parent = nullptr);
    explicit DesktopNotifier(Settings settings, QObject* parent = nullptr);

    // Shows one notification, plain texts, in place of the previous one if that
    // is still shown. `message_id` comes back with activated(). Returns at once.
    void notify(const QString& summary, const QString& body, const QString& message_id);

    // Takes the notification off the screen (CloseNotification), and drops one
    // that waits to be sent.
    void withdraw();

    // True while a call to the server is on its way or a notification waits for one.
    bool busy() const;

signals:
    // The user chose the notification of `message_id` (its default action).
    void activated(const QString& message_id);

private:
    struct Pending {
        QString summary;
        QString body;
        QString message_id;
    };

    void _send_next();
    void _ask_capabilities();
    void _send_notify(const Pending& pending);
    void _forget_server();
    void _forget_shown();
    void _close_shown();

private Q_SLOTS:
    void _on_action_invoked(uint id, const QString& action_key, const QDBusMessage& message);
    void _on_notification_closed(uint id, uint reason, const QDBusMessage& message);

private:
    const Settings settings_;
    bool connected_ = false;

    std::optional<QStringList> capabilities_;  // unknown until the server answers
    QDBusPendingCallWatcher* in_flight_ = nullptr;
    std::optional<Pending> pending_;  // only the newest waits; it would replace the others anyway

    // The notification on screen: its id, the server that owns it, the mail it shows.
    uint shown_id_ = 0;
    QString shown_server_;
    QString shown_message_id_;
    bool withdraw_when_shown_ = false;
};

}  // namespace skorvane
