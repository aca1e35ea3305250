// The program's command line: it answers --help and --version, and the window
// itself takes no options or arguments. The answers speak Russian, as the
// window does, to a user whose locale is Russian, English to anyone else.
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

enum class Language { english, russian };

// The language of the user's messages by the locale's variables as the C
// library ranks them: LC_ALL, else LC_MESSAGES, else LANG, the first one set
// and not empty decides; Russian when it names Russian ("ru", "ru_RU.UTF-8",
// "ru_UA@..."), English otherwise.
Language messages_language(const char* lc_all, const char* lc_messages, const char* lang);
// The same from this process's environment.
Language messages_language();

// Reads the arguments after the program's name, in order: the first one that
// decides (--help, --version, or anything unknown) gives the reply, in
// `language`.
CommandLineReply read_command_line(std::span<const char* const> arguments,
                                   Language language = Language::english);

// The version this build carries, from the project's CMake version.
const char* program_version();

// Reads main()'s arguments and prints the reply in the environment's language. Returns the exit code when
// the process should end here, nothing when the window should open.
std::optional<int> answer_command_line(int argc, const char* const* argv);

}  // namespace skorvane
