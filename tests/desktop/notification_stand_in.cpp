/*
 * Client calls arrive as exported slots, are recorded in calls and closed, and keep shown_ in step
 * with what is on screen. Tests drive the other direction, and both directions send their signals
 * through _send_signal.
 */
#include "notification_stand_in.h"

#include <QDBusMessage>

namespace skorvane::testing {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

NotificationStandIn::NotificationStandIn(QStringList capabilities, const QString& connection_name)
    : capabilities_(std::move(capabilities)),
      connection_name_(connection_name),
      connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_name)) {
    // The object comes first, so a client that sees the name appear can already reach it. If that
    // step fails, the name is not requested and registered_ is false.
    registered_ = connection_.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
                  connection_.registerService(kService);
}

NotificationStandIn::~NotificationStandIn() {
    connection_.unregisterService(kService);
    connection_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(connection_name_);
}

QStringList NotificationStandIn::GetCapabilities() {
    return capabilities_;
}

uint NotificationStandIn::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                                 const QString& summary, const QString& body, const QStringList& actions,
                                 const QVariantMap& hints, int expire_timeout) {
    // Ids start at 1, so a first call with replaces_id 0 gets 1. A second with replaces_id 1 keeps
    // 1; once 1 is closed, the same call gets 2.
    const uint id = shown_.count(replaces_id) != 0 ? replaces_id : next_id_++;
    shown_.insert(id);
    calls.push_back({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, id});
    return id;
}

void NotificationStandIn::CloseNotification(uint id) {
    closed.push_back(id);
    // 3: closed by a call to CloseNotification.
    if (shown_.erase(id) != 0) _send_signal(QStringLiteral("NotificationClosed"), {id, 3u});
}

void NotificationStandIn::invoke_action(uint id, const QString& action_key) {
    _send_signal(QStringLiteral("ActionInvoked"), {id, action_key});
}

// Unlike CloseNotification, this sends the signal even for an id that is not shown.
void NotificationStandIn::close_notification(uint id, uint reason) {
    shown_.erase(id);
    _send_signal(QStringLiteral("NotificationClosed"), {id, reason});
}

void NotificationStandIn::_send_signal(const QString& name, const QVariantList& arguments) {
    auto signal = QDBusMessage::createSignal(kPath, kService, name);
    // The type inside each QVariant decides the D-Bus type, so ids and reasons must stay uint.
    signal.setArguments(arguments);
    connection_.send(signal);
}

}  // namespace skorvane::testing
