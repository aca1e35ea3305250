// The desktop notifier against a stand-in notification server on a private
// session bus (see with_session_bus.sh), and where there is no server or no bus.
#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "notification_stand_in.h"
#include "private_bus.h"
#include "support/qt_print.h"
#include "ui/desktop_notifier.h"

namespace skorvane::testing {
namespace {

using Call = NotificationStandIn::Call;

class DesktopNotifierTest : public ::testing::Test {
protected:
    void start_server(QStringList capabilities, const QString& connection_name = QStringLiteral("stand-in")) {
        server = std::make_unique<NotificationStandIn>(std::move(capabilities), connection_name);
        ASSERT_TRUE(server->registered()) << "the stand-in could not take the notification service's name";
    }

    bool wait_until(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

    // Sends one notification and waits until the server has it and the notifier is idle again.
    void notify_and_wait(const QString& summary, const QString& body, const QString& message_id) {
        const size_t before = server->calls.size();
        notifier->notify(summary, body, message_id);
        ASSERT_TRUE(wait_until([&] { return server->calls.size() > before && !notifier->busy(); }))
            << "the server never received " << summary.toStdString();
    }

    // Once this returns, every message the daemon had taken from `connection` by
    // now has reached this process's session bus connection too.
    static void settle(const QDBusConnection& connection) {
        const auto ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
        connection.call(ping);
        QDBusConnection::sessionBus().call(ping);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<NotificationStandIn> server;
    std::unique_ptr<DesktopNotifier> notifier = std::make_unique<DesktopNotifier>();
};

struct CapabilityCase {
    const char* name;
    QStringList capabilities;
    QStringList actions;
    QString body;
};
void PrintTo(const CapabilityCase& c, std::ostream* out) {
    *out << c.name;
}

class NotificationContentTest : public DesktopNotifierTest,
                                public ::testing::WithParamInterface<CapabilityCase> {};

TEST_P(NotificationContentTest, CarriesTheProgramTheTextsAndWhatTheServerCanDo) {
    start_server(GetParam().capabilities);
    notify_and_wait(QStringLiteral("Новое письмо"),
                    QStringLiteral("Tom & Jerry <tom@example.org>\nКод: 1 < 2"), QStringLiteral("msg-1"));

    ASSERT_EQ(server->calls.size(), 1u);
    const Call& call = server->calls[0];
    EXPECT_EQ(call.app_name, "Skorvane");
    EXPECT_EQ(call.replaces_id, 0u);
    EXPECT_EQ(call.app_icon, "skorvane");
    EXPECT_EQ(call.summary, "Новое письмо");
    EXPECT_EQ(call.body, GetParam().body);
    EXPECT_EQ(call.actions, GetParam().actions);
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")),
              QStringLiteral("io.github.skorvane.Skorvane"));
    EXPECT_EQ(call.hints.value(QStringLiteral("category")), QStringLiteral("email.arrived"));
    EXPECT_EQ(call.expire_timeout, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, NotificationContentTest,
    ::testing::Values(CapabilityCase{"actions",
                                     {"actions", "body"},
                                     {"default", "Открыть"},
                                     "Tom & Jerry <tom@example.org>\nКод: 1 < 2"},
                      CapabilityCase{"no_actions",
                                     {"body", "persistence"},
                                     {},
                                     "Tom & Jerry <tom@example.org>\nКод: 1 < 2"},
                      CapabilityCase{"body_markup",
                                     {"actions", "body", "body-markup"},
                                     {"default", "Открыть"},
                                     "Tom &amp; Jerry &lt;tom@example.org&gt;\nКод: 1 &lt; 2"}),
    [](const ::testing::TestParamInfo<CapabilityCase>& info) { return info.param.name; });

TEST_F(DesktopNotifierTest, SettingsNameTheDesktopEntry) {
    DesktopNotifier::Settings settings;
    settings.desktop_entry = QStringLiteral("skorvane");
    notifier = std::make_unique<DesktopNotifier>(settings);
    start_server({"actions", "body"});
    notify_and_wait(QStringLiteral("Новое письмо"), QStringLiteral("a"), QStringLiteral("msg-1"));

    ASSERT_EQ(server->calls.size(), 1u);
    EXPECT_EQ(server->calls[0].hints.value(QStringLiteral("desktop-entry")), QStringLiteral("skorvane"));
}

TEST_F(DesktopNotifierTest, ANewerNotificationReplacesTheOneShown) {
    start_server({"actions", "body"});
    notify_and_wait(QStringLiteral("Новое письмо"), QStringLiteral("first"), QStringLiteral("msg-1"));
    notify_and_wait(QStringLiteral("2 новых письма"), QStringLiteral("second"), QStringLiteral("msg-2"));

    ASSERT_EQ(server->calls.size(), 2u);
    EXPECT_NE(server->calls[0].returned_id, 0u);
    EXPECT_EQ(server->calls[1].replaces_id, server->calls[0].returned_id);
    EXPECT_EQ(server->calls[1].returned_id, server->calls[0].returned_id);
}

// Mail arriving faster than the server answers: while one call is on its way,
// only the newest of the notifications that follow waits for it.
TEST_F(DesktopNotifierTest, ABurstLeavesOneNotificationWithTheNewestText) {
    start_server({"actions", "body"});
    auto burst = [&](std::initializer_list<const char*> bodies) {
        for (const char* body : bodies)
            notifier->notify(QStringLiteral("Новое письмо"), QString::fromUtf8(body),
                             QString::fromUtf8(body));
        ASSERT_TRUE(wait_until([&] { return !notifier->busy(); }));
    };
    // The server's capabilities are not known yet: everything waits for them.
    burst({"1", "2"});
    // The first goes out at once, the third overtakes the second.
    burst({"3", "4", "5"});

    ASSERT_EQ(server->calls.size(), 3u);
    EXPECT_EQ(server->calls[0].body, "2");
    EXPECT_EQ(server->calls[1].body, "3");
    EXPECT_EQ(server->calls[2].body, "5");
    EXPECT_EQ(server->calls[1].replaces_id, server->calls[0].returned_id);
    EXPECT_EQ(server->calls[2].replaces_id, server->calls[0].returned_id);
}

TEST_F(DesktopNotifierTest, AfterTheUserClosedItTheNextIsANewNotification) {
    start_server({"actions", "body"});
    notify_and_wait(QStringLiteral("Новое письмо"), QStringLiteral("first"), QStringLiteral("msg-1"));
    server->close_notification(server->calls[0].returned_id, 2);
    settle(QDBusConnection(QStringLiteral("stand-in")));
    notify_and_wait(QStringLiteral("Новое письмо"), QStringLiteral("second"), QStringLiteral("msg-2"));

    ASSERT_EQ(server->calls.size(), 2u);
    EXPECT_EQ(server->calls[1].replaces_id, 0u);
    EXPECT_NE(server->calls[1].returned_id, server->calls[0].returned_id);
}

TEST_F(DesktopNotifierTest, TheDefaultActionActivatesTheMailShown) {
    start_server({"actions", "body"});
    QSignalSpy activated(notifier.get(), &DesktopNotifier::activated);
    notify_and_wait(QStringLiteral("Новое письмо"), QStringLiteral("first"), QStringLiteral("msg-1"));
    server->invoke_action(server->calls.back().returned_id, QStringLiteral("default"));
    ASSERT_TRUE(wait_until([&] { return activated.count() == 1; }));
    EXPECT_EQ(activated.at(0).at(0).toString(), "msg-1");

    // The same notification, now telling of a newer mail, activates that one.
    notify_and_wait(QStringLiteral("2 новых письма"), QStringLiteral("second"), QStringLiteral("msg-2"));
    server->invoke_action(server->calls.back().returned_id, QStringLiteral("default"));
    ASSERT_TRUE(wait_until([&] { return activated.count() == 2; }));
    EXPECT_EQ(activated.at(1).at(0).toString(), "msg-2");
}

// Signals about other notifications, other actions, or from a program that only
// pretends to be the server change nothing; the genuine one that follows them
// is the only activation.
TEST_F(DesktopNotifierTest, OnlyTheServersDefaultActionOnOurNotificationActivates) {
    start_server({"actions", "body"});
    QSignalSpy activated(notifier.get(), &DesktopNotifier::activated);
    notify_and_wait(QStringLiteral("Новое письмо"), QStringLiteral("first"), QStringLiteral("msg-1"));
    const uint ours = server->calls.back().returned_id;

    server->invoke_action(ours + 1, QStringLiteral("default"));
    server->invoke_action(ours, QStringLiteral("other"));
    {
        QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "impostor");
        auto fake = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                               QStringLiteral("org.freedesktop.Notifications"),
                                               QStringLiteral("ActionInvoked"));
        fake << ours << QStringLiteral("default");
        impostor.send(fake);
        settle(impostor);
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }
    settle(QDBusConnection(QStringLiteral("stand-in")));
    EXPECT_EQ(activated.count(), 0);

    server->invoke_action(ours, QStringLiteral("default"));
    ASSERT_TRUE(wait_until([&] { return activated.count() == 1; }));
    settle(QDBusConnection(QStringLiteral("stand-in")));
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toString(), "msg-1");
}

// A server that takes over the name knows nothing of the old one's notification
// and may differ in what it can do.
TEST_F(DesktopNotifierTest, ANewServerIsAskedAgainAndGetsAFreshNotification) {
    start_server({"actions", "body"});
    notify_and_wait(QStringLiteral("Новое письмо"), QStringLiteral("first"), QStringLiteral("msg-1"));
    ASSERT_FALSE(server->calls[0].actions.isEmpty());

    QDBusServiceWatcher watcher(QStringLiteral("org.freedesktop.Notifications"),
                                QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration);
    QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
    server.reset();
    start_server({"body"}, QStringLiteral("stand-in-2"));
    ASSERT_TRUE(wait_until([&] { return registered.count() == 1; }));
    QCoreApplication::processEvents();

    notify_and_wait(QStringLiteral("Новое письмо"), QStringLiteral("second"), QStringLiteral("msg-2"));
    ASSERT_EQ(server->calls.size(), 1u);
    EXPECT_EQ(server->calls[0].replaces_id, 0u);
    EXPECT_TRUE(server->calls[0].actions.isEmpty());
}

// Where nothing can show a notification, the notifier gives up without a word.
// It runs in a process of its own so that its standard error can be read whole
// and so that the bus it sees can differ.
struct AbsentCase {
    const char* name;
    std::function<void(QProcessEnvironment&, const QString& scratch)> environment;
};
void PrintTo(const AbsentCase& c, std::ostream* out) {
    *out << c.name;
}

class NothingToNotifyTest : public ::testing::TestWithParam<AbsentCase> {};

TEST_P(NothingToNotifyTest, NotifyReturnsQuietly) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    GetParam().environment(environment, scratch.path());

    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(NOTIFIER_PROBE), {});
    ASSERT_TRUE(probe.waitForStarted(10000));
    ASSERT_TRUE(probe.waitForFinished(60000)) << "the probe never finished";
    const QByteArray errors = probe.readAllStandardError();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << "2: the notifier stayed busy";
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Places, NothingToNotifyTest,
                         ::testing::Values(
                             // The private bus as it is, with no notification server on it.
                             AbsentCase{"no_server", [](QProcessEnvironment&, const QString&) {}},
                             // A bus address where no bus listens.
                             AbsentCase{"unreachable_bus",
                                        [](QProcessEnvironment& environment, const QString& scratch) {
                                            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                                               QStringLiteral("unix:path=") + scratch +
                                                                   QStringLiteral("/bus"));
                                        }},
                             // No address at all, nowhere to look for one and no display to start one on.
                             AbsentCase{"no_bus_address",
                                        [](QProcessEnvironment& environment, const QString& scratch) {
                                            environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
                                            environment.remove(QStringLiteral("DISPLAY"));
                                            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
                                            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch);
                                        }}),
                         [](const ::testing::TestParamInfo<AbsentCase>& info) { return info.param.name; });

}  // namespace
}  // namespace skorvane::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!skorvane::testing::on_private_bus("desktop_notifier_test")) return 1;
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
