/*
 * Turns the process's arguments into a reply and, for anything but opening the window, into
 * printed text and an exit code. Reading and printing are separate: read_command_line only builds
 * a CommandLineReply, and answer_command_line writes it to the stream its kind calls for. An empty
 * optional is the one result that lets the program go on.
 */
#include "command_line.h"

#include <cstdio>
#include <string_view>

#ifndef SKORVANE_VERSION
#error "SKORVANE_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace skorvane {
namespace {

constexpr std::string_view kHelp =
    "Usage: skorvane [--help | --version]\n"
    "Opens a window that gives a throwaway e-mail address on the public\n"
    "disposable-mailbox service mail.tm with one click and shows the mail that\n"
    "arrives at it.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Nothing is written to disk: the address, its password and the service's\n"
    "token live in memory until the window closes.\n";

CommandLineReply usage_error(std::string_view what, std::string_view argument) {
    std::string text = "skorvane: ";
    text += what;
    text += " '";
    text += argument;
    text += "' (try 'skorvane --help')\n";
    return {CommandLineReply::Kind::usage_error, std::move(text)};
}

}  // namespace

const char* program_version() {
    return SKORVANE_VERSION;
}

// Every branch of the loop returns, so the first argument alone settles the reply: "--version
// extra" prints the version and "extra" is never looked at. Only an empty span reaches the default
// reply, which opens the window.
CommandLineReply read_command_line(std::span<const char* const> arguments) {
    for (const char* raw : arguments) {
        const std::string_view argument = raw;
        if (argument == "-h" || argument == "--help") {
            return {CommandLineReply::Kind::answer, std::string(kHelp)};
        }
        if (argument == "--version") {
            return {CommandLineReply::Kind::answer, std::string("skorvane ") + program_version() + "\n"};
        }
        // A lone "-" and an empty argument are not options and fall through to the other message.
        if (argument.size() > 1 && argument.front() == '-') return usage_error("unknown option", argument);
        return usage_error("unexpected argument", argument);
    }
    return {};
}

std::optional<int> answer_command_line(int argc, const char* const* argv) {
    // argc may be 0, in which case there is no program name to skip and argc - 1 would become a
    // huge span length.
    const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0), argc > 0 ? argc - 1 : 0);
    const CommandLineReply reply = read_command_line(arguments);
    switch (reply.kind) {
        case CommandLineReply::Kind::open_window:
            return std::nullopt;
        case CommandLineReply::Kind::answer:
            // A reply that could not be written (a full disk, a closed pipe) is a failure.
            if (std::fputs(reply.text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) return 1;
            return 0;
        case CommandLineReply::Kind::usage_error:
            // The exit code stays 2 even if the message cannot be written.
            std::fputs(reply.text.c_str(), stderr);
            return 2;
    }
    return 2;
}

}  // namespace skorvane
