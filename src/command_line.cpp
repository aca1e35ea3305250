/*
 * Turns the program's arguments into one reply and writes it out. Reading is kept apart from
 * printing: read_command_line works only on the arguments and language it is given, while
 * answer_command_line takes the language from the locale variables, then maps the reply's kind to
 * a stream and an exit code. Wording is chosen by language in one place for errors and one for
 * help, so a new text needs both languages.
 */
#include "command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#ifndef SKORVANE_VERSION
#error "SKORVANE_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace skorvane {
namespace {

// Ends with its own newline, since fputs adds none; the Russian text lists the same options and
// has to change with it.
constexpr std::string_view kHelp =
    "Usage: skorvane [--help | --version]\n"
    "Opens a window that gives a throwaway e-mail address on the public\n"
    "disposable-mailbox service mail.tm with one click and shows the mail that\n"
    "arrives at it.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "The program writes no file of its own: a mailbox lives in memory until the\n"
    "window closes, unless the user keeps it in the desktop's secret store.\n"
    "The window speaks Russian; 'man skorvane' describes its controls and keys.\n";

constexpr std::string_view kHelpRussian =
    "Использование: skorvane [--help | --version]\n"
    "Открывает окно, которое одним щелчком даёт одноразовый адрес электронной\n"
    "почты на публичном сервисе одноразовых ящиков mail.tm и показывает\n"
    "приходящие на него письма.\n"
    "\n"
    "  -h, --help     показать эту справку и выйти\n"
    "      --version  показать версию и выйти\n"
    "\n"
    "Своих файлов программа не пишет: ящик живёт в памяти, пока окно открыто,\n"
    "если только «Сохранить» не оставит его в хранилище паролей рабочего стола.\n"
    "Кнопки и клавиши окна описывает «man skorvane».\n";

struct Words {
    std::string_view unknown_option, unexpected_argument, try_help;
};

// The tables are static, so the returned reference stays valid after the call.
const Words& words_of(Language language) {
    static const Words english{"unknown option", "unexpected argument", "try 'skorvane --help'"};
    static const Words russian{"неизвестный параметр", "лишний аргумент", "см. 'skorvane --help'"};
    return language == Language::russian ? russian : english;
}

// An unknown "--foo" in English gives: skorvane: unknown option '--foo' (try 'skorvane --help').
// The argument is copied into the reply as typed.
CommandLineReply usage_error(std::string_view what, std::string_view argument, Language language) {
    std::string text = "skorvane: ";
    text += what;
    text += " '";
    text += argument;
    text += "' (";
    text += words_of(language).try_help;
    text += ")\n";
    return {CommandLineReply::Kind::usage_error, std::move(text)};
}

// After "ru" the name must end or go on with a separator: "ru_RU.UTF-8" passes, "run" does not.
// Case matters.
bool names_russian(std::string_view locale) {
    if (!locale.starts_with("ru")) return false;
    const std::string_view rest = locale.substr(2);
    return rest.empty() || rest.front() == '_' || rest.front() == '.' || rest.front() == '@';
}

}  // namespace

const char* program_version() {
    return SKORVANE_VERSION;
}

Language messages_language(const char* lc_all, const char* lc_messages, const char* lang) {
    for (const char* variable : {lc_all, lc_messages, lang}) {
        if (variable == nullptr || *variable == '\0') continue;
        // The first non-empty variable settles it even when it is not Russian: LC_ALL=C with
        // LANG=ru_RU.UTF-8 gives English.
        return names_russian(variable) ? Language::russian : Language::english;
    }
    return Language::english;
}

Language messages_language() {
    return messages_language(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

CommandLineReply read_command_line(std::span<const char* const> arguments, Language language) {
    const Words& words = words_of(language);
    // Every branch returns, so only the first argument is ever looked at: "--version --foo" prints
    // the version.
    for (const char* raw : arguments) {
        const std::string_view argument = raw;
        if (argument == "-h" || argument == "--help") {
            return {CommandLineReply::Kind::answer,
                    std::string(language == Language::russian ? kHelpRussian : kHelp)};
        }
        if (argument == "--version") {
            return {CommandLineReply::Kind::answer, std::string("skorvane ") + program_version() + "\n"};
        }
        // The size test keeps front() off an empty string; "" and a lone "-" are reported as
        // unexpected arguments.
        if (argument.size() > 1 && argument.front() == '-')
            return usage_error(words.unknown_option, argument, language);
        return usage_error(words.unexpected_argument, argument, language);
    }
    // Reached only without arguments; the default kind is open_window.
    return {};
}

std::optional<int> answer_command_line(int argc, const char* const* argv) {
    // With argc 0 there is no program name to skip, and argc - 1 would turn into a huge length.
    const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0), argc > 0 ? argc - 1 : 0);
    const CommandLineReply reply = read_command_line(arguments, messages_language());
    switch (reply.kind) {
        case CommandLineReply::Kind::open_window:
            return std::nullopt;
        // fputs may only fill the buffer, so a write error can first show at the flush.
        case CommandLineReply::Kind::answer:
            // A reply that could not be written (a full disk, a closed pipe) is a failure.
            if (std::fputs(reply.text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) return 1;
            return 0;
        case CommandLineReply::Kind::usage_error:
            std::fputs(reply.text.c_str(), stderr);
            return 2;
    }
    return 2;
}

}  // namespace skorvane
