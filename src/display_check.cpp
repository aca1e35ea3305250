/*
 * Finds out before Qt starts whether a display can be reached, and which platform plugin should
 * serve it. probe_display gathers the facts from the environment, sockets and plugin directories;
 * choose_display and no_display_message work from those facts alone; prepare_display applies the
 * choice through QT_QPA_PLATFORM or prints why there is none. Qt reads that variable while the
 * application object is constructed, so prepare_display has to run earlier.
 */
#include "display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <QLibraryInfo>

namespace skorvane {
namespace {

// A variable that is set but empty counts as unset. The pointer refers to the environment itself,
// so it should not be kept across a setenv of the same name.
const char* env_value(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Connecting, rather than looking for the file, tells a listening server from a socket file left
// behind by one that has ended.
bool unix_socket_accepts(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Using >= leaves room for the terminating NUL, which the zeroed address already supplies.
    if (path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

// With both displays usable the choice stays with Qt; a platform is forced only when exactly one
// is usable. A reachable Wayland display without its plugin counts as unusable.
DisplayChoice choose_display(const DisplayProbe& probe) {
    if (probe.platform_named) return DisplayChoice::qt_default;
    const bool wayland = probe.wayland_reachable && probe.wayland_plugin;
    if (wayland && probe.x_reachable) return DisplayChoice::qt_default;
    if (wayland) return DisplayChoice::wayland;
    if (probe.x_reachable) return DisplayChoice::xcb;
    return DisplayChoice::none;
}

// Meant for a probe that gave DisplayChoice::none: the first text also says that X is unreachable,
// without checking it here.
std::string no_display_message(const DisplayProbe& probe) {
    if (probe.wayland_reachable && !probe.wayland_plugin) {
        return "skorvane: the Wayland display needs Qt's Wayland plugin (package qt6-wayland), "
               "and no X display (DISPLAY) is reachable\n";
    }
    return "skorvane: no graphical display to open the window on (DISPLAY or WAYLAND_DISPLAY)\n";
}

bool wayland_reachable() {
    // A compositor that starts the program may hand it a connected socket.
    if (env_value("WAYLAND_SOCKET") != nullptr) return true;
    const char* name = env_value("WAYLAND_DISPLAY");
    if (name == nullptr) return false;
    // An absolute name is the socket's path; any other is taken inside the runtime directory, so
    // "wayland-0" under "/run/user/1000" becomes "/run/user/1000/wayland-0".
    if (name[0] == '/') return unix_socket_accepts(name);
    const char* runtime = env_value("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return false;
    return unix_socket_accepts(std::string(runtime) + "/" + name);
}

bool x_reachable() {
    if (env_value("DISPLAY") == nullptr) return false;
    // xcb_connect returns a connection object even on failure, so the error is asked of it and it
    // is disconnected in both cases.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

std::vector<std::string> platform_plugin_directories() {
    std::vector<std::string> directories;
    // This variable names the platform directory itself, so it gets no "/platforms" suffix, unlike
    // the plugin roots below.
    if (const char* platforms = env_value("QT_QPA_PLATFORM_PLUGIN_PATH")) directories.emplace_back(platforms);
    if (const char* roots = env_value("QT_PLUGIN_PATH")) {
        std::string_view rest = roots;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const std::string_view root = rest.substr(0, colon);
            // Empty entries are skipped: "/a::/b" gives "/a/platforms" and "/b/platforms".
            if (!root.empty()) directories.push_back(std::string(root) + "/platforms");
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    directories.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
    return directories;
}

bool wayland_plugin_in(const std::vector<std::string>& directories) {
    for (const auto& directory : directories) {
        std::error_code error;
        // The error_code forms keep a missing or unreadable directory from throwing; the search
        // just moves on to the next one.
        for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.starts_with("libqwayland-") && name.ends_with(".so")) return true;
        }
    }
    return false;
}

DisplayProbe probe_display() {
    DisplayProbe probe;
    probe.platform_named = env_value("QT_QPA_PLATFORM") != nullptr;
    // The other fields keep their defaults, which is enough because choose_display tests
    // platform_named first.
    if (probe.platform_named) return probe;
    probe.wayland_reachable = wayland_reachable();
    probe.wayland_plugin = wayland_plugin_in(platform_plugin_directories());
    probe.x_reachable = x_reachable();
    return probe;
}

bool prepare_display() {
    const DisplayProbe probe = probe_display();
    switch (choose_display(probe)) {
        case DisplayChoice::qt_default:
            return true;
        // The overwrite flag matters: the variable may exist but be empty, which the probe treats
        // as unnamed, and without the flag setenv would leave it empty.
        case DisplayChoice::wayland:
            ::setenv("QT_QPA_PLATFORM", "wayland", 1);
            return true;
        case DisplayChoice::xcb:
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            return true;
        case DisplayChoice::none:
            break;
    }
    std::fputs(no_display_message(probe).c_str(), stderr);
    return false;
}

}  // namespace skorvane
