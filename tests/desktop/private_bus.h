// The desktop tests take the notification service's name, so they run only on
// the private session bus that with_session_bus.sh starts.
#pragma once

#include <cstdio>

#include <QByteArray>
#include <QtGlobal>

namespace skorvane::testing {

// Whether this process is on that bus; if not, tells how to run `program` and
// returns false.
inline bool on_private_bus(const char* program) {
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus.isEmpty() && bus == qgetenv("SKORVANE_PRIVATE_BUS")) return true;
    std::fprintf(stderr, "%s: run it through tests/desktop/with_session_bus.sh\n", program);
    return false;
}

}  // namespace skorvane::testing
