/*
 * Checks the choice of a Qt display platform from the inside out. choose_display and
 * no_display_message get hand-made probes; the functions that look for sockets, servers and
 * plugins then run against real sockets, files and environment variables; prepare_display is
 * tested last, with its effect on QT_QPA_PLATFORM. Tests that depend on the environment share one
 * fixture, and the aliases of it only give each group its own suite name. The environment belongs
 * to the whole process, so these tests must not run in parallel threads.
 */
#include "display_check.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QLibraryInfo>

namespace skorvane {
namespace {

namespace fs = std::filesystem;

// Every variable the display check reads, cleared for a test and put back after it.
class CleanDisplayEnvironment : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR",
                                 "DISPLAY", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"}) {
            const char* value = std::getenv(name);
            // The value is copied before unsetenv, which may invalidate the pointer from getenv.
            // nullopt keeps an unset variable apart from one set to an empty string.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        // mkdtemp writes the final name over the X's, so this must be a writable array. The short
        // path also leaves room for socket names within sun_path.
        char pattern[] = "/tmp/skorvane-display-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        scratch_ = pattern;
    }
    void TearDown() override {
        // Variables that were unset before must be removed again, because a test or
        // prepare_display itself may have set them.
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        // With an error_code, a failed removal does not throw out of TearDown.
        std::error_code ignored;
        fs::remove_all(scratch_, ignored);
    }

    static void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

    // An empty file standing in for a plugin.
    void touch(const fs::path& file) {
        // ofstream does not create directories, so the parents come first; ones that already exist
        // are no error.
        fs::create_directories(file.parent_path());
        std::ofstream(file).put('\0');
    }

    fs::path scratch_;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A Unix socket that accepts connections, as a compositor's does.
class ListeningSocket {
public:
    explicit ListeningSocket(const fs::path& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure starts zeroed and the last byte is never written, so the path stays
        // terminated. Paths must fit in sun_path, as a longer one would be cut.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        // bind creates the file, but clients can connect only after listen. No accept call is
        // needed, since the kernel completes connections into the backlog. A constructor cannot
        // use ASSERT, so the outcome is kept for the test to check.
        listening_ = fd_ >= 0 &&
                     ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                     ::listen(fd_, 4) == 0;
    }
    ~ListeningSocket() { stop(); }
    // Tells how the constructor fared; stop() does not change it.
    bool listening() const { return listening_; }
    // Closes the socket but leaves its file, as a compositor that crashed does.
    void stop() {
        if (fd_ >= 0) ::close(fd_);
        // Makes a second call do nothing, so the destructor can follow an explicit stop().
        fd_ = -1;
    }

private:
    fs::path path_;
    int fd_ = -1;
    bool listening_ = false;
};

struct ChoiceCase {
    const char* what;
    DisplayProbe probe;
    DisplayChoice choice;
};

class ChooseDisplay : public testing::TestWithParam<ChoiceCase> {};

// A named platform overrides everything else. Wayland counts only with both a reachable socket and
// a plugin: {false, true, false, true} has the socket alone, so X is chosen. When both systems
// work, the decision is left to Qt.
TEST_P(ChooseDisplay, PicksAPlatformThatWorks) {
    EXPECT_EQ(choose_display(GetParam().probe), GetParam().choice) << GetParam().what;
}

//                      platform_named, wayland_reachable, wayland_plugin, x_reachable
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseDisplay,
    testing::Values(
        ChoiceCase{
            "QT_QPA_PLATFORM is the user's choice", {true, false, false, false}, DisplayChoice::qt_default},
        ChoiceCase{"both work: Qt's own choice", {false, true, true, true}, DisplayChoice::qt_default},
        ChoiceCase{"only Wayland works", {false, true, true, false}, DisplayChoice::wayland},
        ChoiceCase{"Wayland session without Qt's plugin", {false, true, false, true}, DisplayChoice::xcb},
        ChoiceCase{"dead Wayland socket, plugin installed", {false, false, true, true}, DisplayChoice::xcb},
        ChoiceCase{"only X", {false, false, false, true}, DisplayChoice::xcb},
        ChoiceCase{"Wayland without plugin, no X", {false, true, false, false}, DisplayChoice::none},
        ChoiceCase{"a plugin but no display", {false, false, true, false}, DisplayChoice::none},
        ChoiceCase{"nothing", {false, false, false, false}, DisplayChoice::none}));

TEST(NoDisplayMessage, IsOneLineAndNamesTheMissingPluginWhenThatIsTheCause) {
    const std::string plain = no_display_message({false, false, false, false});
    const std::string no_plugin = no_display_message({false, true, false, false});
    for (const std::string& message : {plain, no_plugin}) {
        EXPECT_TRUE(message.starts_with("skorvane: ")) << message;
        // The first newline must be the last character, which rules out a second line and a
        // missing line end.
        EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    }
    EXPECT_NE(plain.find("DISPLAY or WAYLAND_DISPLAY"), std::string::npos);
    EXPECT_NE(no_plugin.find("qt6-wayland"), std::string::npos);
}

using WaylandReachable = CleanDisplayEnvironment;

// The steps build on each other: each changes one or two variables and keeps the rest, so their
// order matters.
TEST_F(WaylandReachable, OnlyASocketThatAcceptsCounts) {
    ListeningSocket compositor(scratch_ / "wayland-7");
    ASSERT_TRUE(compositor.listening());
    touch(scratch_ / "wayland-file");

    EXPECT_FALSE(wayland_reachable()) << "nothing named";
    set("WAYLAND_DISPLAY", "wayland-7");
    EXPECT_FALSE(wayland_reachable()) << "a relative name without XDG_RUNTIME_DIR";
    set("XDG_RUNTIME_DIR", scratch_.string());
    EXPECT_TRUE(wayland_reachable()) << "the socket in XDG_RUNTIME_DIR";
    set("WAYLAND_DISPLAY", "wayland-missing");
    EXPECT_FALSE(wayland_reachable()) << "a name with no socket";
    set("WAYLAND_DISPLAY", "wayland-file");
    // The file exists but cannot be connected to, so finding the name on disk is not enough.
    EXPECT_FALSE(wayland_reachable()) << "a plain file";
    set("WAYLAND_DISPLAY", (scratch_ / "wayland-7").string());
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(wayland_reachable()) << "an absolute path";
    compositor.stop();
    EXPECT_FALSE(wayland_reachable()) << "a socket nobody listens on any more";
    set("WAYLAND_SOCKET", "5");
    // WAYLAND_DISPLAY still names the dead socket, so WAYLAND_SOCKET alone must bring about this
    // answer.
    EXPECT_TRUE(wayland_reachable()) << "a socket handed over by the compositor";
}

using XReachable = CleanDisplayEnvironment;

TEST_F(XReachable, NeedsANamedServerThatAnswers) {
    EXPECT_FALSE(x_reachable()) << "DISPLAY unset";
    set("DISPLAY", ":9999");
    // Holds only where nothing serves display 9999.
    EXPECT_FALSE(x_reachable()) << "no server on display 9999";
}

using PluginDirectories = CleanDisplayEnvironment;

TEST_F(PluginDirectories, FollowTheEnvironmentThenQtsOwn) {
    // Asked from Qt at run time, because the directory differs between installations.
    const std::string own = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms";
    EXPECT_EQ(platform_plugin_directories(), std::vector<std::string>{own});
    set("QT_PLUGIN_PATH", "/opt/one::/opt/two");
    set("QT_QPA_PLATFORM_PLUGIN_PATH", "/opt/platforms");
    // QT_QPA_PLATFORM_PLUGIN_PATH comes first and is used as it stands. Entries of QT_PLUGIN_PATH
    // get "/platforms" appended, and the empty one between the two colons is dropped. None of
    // these directories has to exist.
    EXPECT_EQ(platform_plugin_directories(),
              (std::vector<std::string>{"/opt/platforms", "/opt/one/platforms", "/opt/two/platforms", own}));
}

TEST_F(PluginDirectories, AWaylandPluginIsALibqwaylandLibrary) {
    const fs::path x_only = scratch_ / "x-only", wayland = scratch_ / "wayland", debug = scratch_ / "debug";
    touch(x_only / "libqxcb.so");
    touch(wayland / "libqxcb.so");
    touch(wayland / "libqwayland-egl.so");
    // Begins like the plugin but does not end in .so, so a match on the start of the name alone
    // would be wrong.
    touch(debug / "libqwayland-egl.so.debug");

    EXPECT_FALSE(wayland_plugin_in({}));
    EXPECT_FALSE(wayland_plugin_in({(scratch_ / "missing").string()}));
    EXPECT_FALSE(wayland_plugin_in({x_only.string(), debug.string()}));
    EXPECT_TRUE(wayland_plugin_in({wayland.string()}));
    // The search must go on past a directory without the plugin and past a missing one.
    EXPECT_TRUE(wayland_plugin_in({x_only.string(), (scratch_ / "missing").string(), wayland.string()}));
}

using PrepareDisplay = CleanDisplayEnvironment;

TEST_F(PrepareDisplay, LeavesANamedPlatformAloneWithoutProbing) {
    set("QT_QPA_PLATFORM", "offscreen");
    set("WAYLAND_DISPLAY", "wayland-missing");
    const DisplayProbe probe = probe_display();
    EXPECT_TRUE(probe.platform_named);
    // wayland_plugin would be true on a machine with Qt's Wayland plugin installed if the probe
    // had looked, so false here means it stopped at the name.
    EXPECT_FALSE(probe.wayland_reachable || probe.wayland_plugin || probe.x_reachable);
    EXPECT_TRUE(prepare_display());
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
}

TEST_F(PrepareDisplay, NamesWaylandWhenOnlyACompositorWithQtsPluginIsThere) {
    ListeningSocket compositor(scratch_ / "wayland-3");
    ASSERT_TRUE(compositor.listening());
    // QT_PLUGIN_PATH will name the parent "plugins"; the lookup adds "platforms" itself.
    touch(scratch_ / "plugins/platforms/libqwayland-generic.so");
    set("XDG_RUNTIME_DIR", scratch_.string());
    set("WAYLAND_DISPLAY", "wayland-3");
    set("QT_PLUGIN_PATH", (scratch_ / "plugins").string());

    const DisplayProbe probe = probe_display();
    EXPECT_TRUE(probe.wayland_reachable);
    EXPECT_TRUE(probe.wayland_plugin);
    // The fixture cleared DISPLAY, so this holds even when the tests run inside an X session.
    EXPECT_FALSE(probe.x_reachable);
    EXPECT_TRUE(prepare_display());
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "wayland");
}

TEST_F(PrepareDisplay, SaysInOneLineThatThereIsNoDisplay) {
    set("XDG_RUNTIME_DIR", scratch_.string());
    set("WAYLAND_DISPLAY", "wayland-missing");
    testing::internal::CaptureStderr();
    const bool prepared = prepare_display();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(prepared);
    // The expected text comes from a fresh probe, because the plugin may or may not be installed
    // on the machine. This works only while prepare_display leaves the environment unchanged on
    // failure, which the next check confirms for QT_QPA_PLATFORM.
    EXPECT_EQ(said, no_display_message(probe_display()));
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);
}

}  // namespace
}  // namespace skorvane
