// Which display the window opens on, decided before Qt is started: Qt itself
// aborts with a long diagnostic when the platform it picks cannot be used.
#pragma once

#include <string>
#include <vector>

namespace skorvane {

// What the environment offers for a window.
struct DisplayProbe {
    bool platform_named = false;     // QT_QPA_PLATFORM names Qt's platform itself
    bool wayland_reachable = false;  // WAYLAND_DISPLAY names a compositor that accepts a connection
    bool wayland_plugin = false;     // Qt's Wayland platform plugin is installed
    bool x_reachable = false;        // DISPLAY names an X server that accepts a connection
};

enum class DisplayChoice {
    qt_default,  // leave the choice to Qt
    wayland,     // only Wayland works: name it to Qt
    xcb,         // only X works: name it, as Qt may pick Wayland in a Wayland session
    none,        // nothing to open a window on
};

DisplayChoice choose_display(const DisplayProbe& probe);

// The one line that says why there is no display.
std::string no_display_message(const DisplayProbe& probe);

// Whether the Wayland compositor named by WAYLAND_DISPLAY (a socket in
// XDG_RUNTIME_DIR, or an absolute path) accepts a connection.
bool wayland_reachable();
// Whether the X server named by DISPLAY accepts a connection.
bool x_reachable();
// The folders Qt looks in for its platform plugins: QT_QPA_PLATFORM_PLUGIN_PATH,
// the "platforms" folder of each QT_PLUGIN_PATH entry, then Qt's own.
std::vector<std::string> platform_plugin_directories();
// Whether one of `directories` holds a Wayland platform plugin (libqwayland-*.so).
bool wayland_plugin_in(const std::vector<std::string>& directories);

// Looks at the environment; with QT_QPA_PLATFORM set nothing else is probed.
DisplayProbe probe_display();

// Probes the environment and, where Qt's own choice would fail, names the
// platform in QT_QPA_PLATFORM. Without any display it says so in one line on
// standard error and returns false.
bool prepare_display();

}  // namespace skorvane
