// A stand-in for the desktop's notification server on the private test bus.
// It owns org.freedesktop.Notifications on a bus connection of its own, records
// every Notify call and, on request, sends the signals a real server sends.
#pragma once

#include <set>
#include <vector>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace skorvane::testing {

class NotificationStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString app_name;
        uint replaces_id;
        QString app_icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expire_timeout;
        uint returned_id;
    };

    // `connection_name` names this server's own bus connection; two stand-ins
    // alive at once need different names.
    NotificationStandIn(QStringList capabilities,
                        const QString& connection_name = QStringLiteral("stand-in"));
    ~NotificationStandIn() override;

    // Whether the stand-in owns the service name.
    bool registered() const { return registered_; }
    // Signals as the server sends them.
    void invoke_action(uint id, const QString& action_key);
    void close_notification(uint id, uint reason);

    std::vector<Call> calls;
    // The ids CloseNotification was called with, in order.
    std::vector<uint> closed;

public Q_SLOTS:
    QStringList GetCapabilities();
    // A replaces_id of a notification still shown keeps its id; any other gets a new one.
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int expire_timeout);
    // Takes the notification off the screen, and says so as a server does.
    void CloseNotification(uint id);

private:
    void _send_signal(const QString& name, const QVariantList& arguments);

    const QStringList capabilities_;
    const QString connection_name_;
    QDBusConnection connection_;
    bool registered_ = false;
    uint next_id_ = 1;
    std::set<uint> shown_;
};

}  // namespace skorvane::testing
