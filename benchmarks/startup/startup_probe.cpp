// One measured run of a windowed program on the current X display:
//
//   startup_probe <title> <idle seconds> <program> [args...]
//
// Starts the program, waits for a top-level window titled <title> to be mapped,
// reads its peak resident memory so far, lets it settle for 1.5 seconds, reads
// its peak resident memory again, then leaves it idle for <idle seconds> and
// reads the CPU time and the wake-ups (context switches) of all its threads
// over that span. Prints one line:
//
//   map_ms=<ms> map_peak_kb=<kB> hwm_kb=<kB> idle_cpu_ms=<ms> idle_wakeups=<n>
//
// and ends the program.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Gives the raw bytes of the property, or an empty string when the request fails. The last
// argument counts units of four bytes, so at most 4096 bytes come back. The value carries no
// terminating NUL, so its length has to come from the reply.
std::string property_text(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (reply == nullptr) return {};
    std::string text(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return text;
}

// The 0 is only_if_exists, so the server creates the atom if nobody has used the name yet. A
// failed request gives XCB_ATOM_NONE, and freeing the null reply is then harmless.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Finds the line that starts with the key and a colon. For "VmHWM:    51200 kB", atol skips the
// blanks, stops at " kB" and gives 51200. A process that has gone, or a missing key, gives -1.
long status_kb(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return -1;
}

struct Usage {
    long long cpu_ns = 0;
    long long switches = 0;
};

// Summed over the threads alive at the moment of reading.
Usage usage(pid_t pid) {
    Usage u;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    // With the error code, a task directory that cannot be opened gives an empty loop and a usage
    // of zero rather than an exception.
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream sched(task.path() / "schedstat");
        long long on_cpu = 0;
        // The first number in schedstat is the time spent on the CPU, in nanoseconds.
        if (sched >> on_cpu) u.cpu_ns += on_cpu;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            // The text is searched for anywhere in the line, so nonvoluntary_ctxt_switches matches
            // too and both kinds are added up.
            if (line.find("voluntary_ctxt_switches:") != std::string::npos)
                u.switches += std::atoll(line.c_str() + line.find(':') + 1);
        }
    }
    return u;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <title> <idle seconds> <program> [args...]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const int idle_seconds = std::atoi(argv[2]);

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t net_wm_name = intern(c, "_NET_WM_NAME");
    xcb_flush(c);

    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[3], argv + 3);
        std::perror("exec");
        _exit(127);
    }

    bool mapped = false;
    const auto give_up = started + std::chrono::seconds(30);
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!mapped && Clock::now() < give_up) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (property_text(c, map->window, net_wm_name) == title ||
                    property_text(c, map->window, XCB_ATOM_WM_NAME) == title)
                    mapped = true;
            }
            std::free(event);
            if (mapped) break;
        }
        if (!mapped) poll(&fd, 1, 50);
        if (xcb_connection_has_error(c)) break;
    }
    const auto map_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    // What it took to get the window up, before anything that comes after.
    const long map_peak_kb = mapped ? status_kb(pid, "VmHWM") : -1;
    xcb_disconnect(c);
    if (!mapped) {
        std::fprintf(stderr, "no window titled \"%s\" was mapped within 30 s\n", title.c_str());
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long hwm_kb = status_kb(pid, "VmHWM");
    const Usage before = usage(pid);
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    const Usage after = usage(pid);

    std::printf("map_ms=%.1f map_peak_kb=%ld hwm_kb=%ld idle_cpu_ms=%.3f idle_wakeups=%lld\n", map_ms,
                map_peak_kb, hwm_kb, (after.cpu_ns - before.cpu_ns) / 1e6, after.switches - before.switches);
    kill(pid, SIGTERM);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return 0;
}
