// The program's command line: it answers --help and --version, and the window
// itself takes no options or arguments.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace skorvane {

struct CommandLineReply {
    enum class Kind {
        open_window,  // nothing to answer: go on and open the window
        answer,       // `text` goes to standard output, exit code 0
        usage_error,  // `text` (one line) goes to standard error, exit code 2
    };
    Kind kind = Kind::open_window;
    std::string text;
};

// Reads the arguments after the program's name, in order: the first one that
// decides (--help, --version, or anything unknown) gives the reply.
CommandLineReply read_command_line(std::span<const char* const> arguments);

// The version this build carries, from the project's CMake version.
const char* program_version();

// Reads main()'s arguments and prints the reply. Returns the exit code when
// the process should end here, nothing when the window should open.
std::optional<int> answer_command_line(int argc, const char* const* argv);

}  // namespace skorvane
