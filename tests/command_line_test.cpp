/*
 * Checks the command line from argument parsing to printed output. Tables of cases drive
 * read_command_line, which gets the arguments without the program name, and messages_language,
 * which picks a language from three locale values. The last tests run answer_command_line on a
 * whole argv, capture both output streams and compare them with what read_command_line gives for
 * the same arguments. One of them changes LC_ALL for the whole process and has to put it back.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace skorvane {
namespace {

using Kind = CommandLineReply::Kind;

struct Case {
    // Without the program name: an empty list stands for the bare command.
    std::vector<const char*> arguments;
    Kind kind;
    std::string text;  // the whole reply, or for the help its first line
    Language language = Language::english;
};

class ReadCommandLine : public testing::TestWithParam<Case> {};

TEST_P(ReadCommandLine, GivesTheReplyOfTheFirstDecidingArgument) {
    const Case& c = GetParam();
    const CommandLineReply reply = read_command_line(c.arguments, c.language);
    EXPECT_EQ(reply.kind, c.kind);
    // Both help and version are answers, told apart by how the expected text begins: "Usage: ..."
    // is matched against the reply's first line only, while "skorvane " and a version is matched
    // whole, like the errors.
    if (c.kind == Kind::answer && !c.text.starts_with("skorvane ")) {
        EXPECT_EQ(reply.text.substr(0, reply.text.find('\n')), c.text);
    } else {
        EXPECT_EQ(reply.text, c.text);
    }
}

// The usage lines carry no line break because they are compared with a first line cut before its
// '\n'; kVersion ends in one because it is compared with the whole reply.
const std::string kUsage = "Usage: skorvane [--help | --version]";
const std::string kUsageRussian = "Использование: skorvane [--help | --version]";
const std::string kVersion = std::string("skorvane ") + SKORVANE_EXPECTED_VERSION + "\n";

// Arguments are read from left to right and the first that decides ends the reading: "--help
// --bogus" gives the help and never complains, "--bogus --help" is an error about '--bogus'. A
// lone "-" counts as a stray argument, not as an option.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCommandLine,
    testing::Values(
        Case{{}, Kind::open_window, ""}, Case{{"--help"}, Kind::answer, kUsage},
        Case{{"-h"}, Kind::answer, kUsage}, Case{{"--version"}, Kind::answer, kVersion},
        Case{{"--version", "--help"}, Kind::answer, kVersion},
        Case{{"--help", "--bogus"}, Kind::answer, kUsage},
        Case{{"--bogus", "--help"},
             Kind::usage_error,
             "skorvane: unknown option '--bogus' (try 'skorvane --help')\n"},
        // No abbreviations, no attached values, no toolkit options.
        Case{{"--vers"}, Kind::usage_error, "skorvane: unknown option '--vers' (try 'skorvane --help')\n"},
        Case{{"--help=all"},
             Kind::usage_error,
             "skorvane: unknown option '--help=all' (try 'skorvane --help')\n"},
        Case{{"-platform", "xcb"},
             Kind::usage_error,
             "skorvane: unknown option '-platform' (try 'skorvane --help')\n"},
        Case{{"inbox"}, Kind::usage_error, "skorvane: unexpected argument 'inbox' (try 'skorvane --help')\n"},
        Case{{"-"}, Kind::usage_error, "skorvane: unexpected argument '-' (try 'skorvane --help')\n"},
        // The same in Russian; the version reads the same in either.
        Case{{}, Kind::open_window, "", Language::russian},
        Case{{"--help"}, Kind::answer, kUsageRussian, Language::russian},
        Case{{"-h", "--bogus"}, Kind::answer, kUsageRussian, Language::russian},
        Case{{"--version"}, Kind::answer, kVersion, Language::russian},
        Case{{"--bogus"},
             Kind::usage_error,
             "skorvane: неизвестный параметр '--bogus' (см. 'skorvane --help')\n",
             Language::russian},
        Case{{"inbox"},
             Kind::usage_error,
             "skorvane: лишний аргумент 'inbox' (см. 'skorvane --help')\n",
             Language::russian}));

TEST(CommandLineHelp, NamesEveryOptionAndWhatIsStoredInEitherLanguage) {
    const std::vector<const char*> help_argument{"--help"};
    const std::string english = read_command_line(help_argument, Language::english).text;
    for (const char* part : {"-h, --help", "--version", "mail.tm", "writes no file of its own",
                             "secret store", "man skorvane"}) {
        EXPECT_NE(english.find(part), std::string::npos) << part;
    }
    const std::string russian = read_command_line(help_argument, Language::russian).text;
    for (const char* part : {"-h, --help", "--version", "mail.tm", "Своих файлов программа не пишет",
                             "хранилище паролей", "man skorvane", "показать эту справку и выйти"}) {
        EXPECT_NE(russian.find(part), std::string::npos) << part;
    }
    // Nothing English is left in the Russian help beyond the command's own words.
    for (const char* word : {"Usage", "show", "window", "exit"}) {
        EXPECT_EQ(russian.find(word), std::string::npos) << word;
    }
    // The reply has to bring its own final line break, since answer_command_line is expected to
    // print the text exactly as it stands.
    EXPECT_EQ(english.back(), '\n');
    EXPECT_EQ(russian.back(), '\n');
}

// Only the first variable that is set and not empty counts, even if it names another language: "C"
// in LC_ALL gives English although both others say ru_RU. The language code must match as a whole,
// so "rup_MK" is English despite starting with "ru", while the territory and modifier in
// "ru_UA@euro" make no difference.
TEST(MessagesLanguage, FollowsTheFirstLocaleVariableSet) {
    struct Locale {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        Language language;
    };
    const Locale cases[] = {
        {nullptr, nullptr, nullptr, Language::english},
        {nullptr, nullptr, "ru_RU.UTF-8", Language::russian},
        {nullptr, nullptr, "ru", Language::russian},
        {nullptr, nullptr, "ru_UA@euro", Language::russian},
        {nullptr, nullptr, "en_US.UTF-8", Language::english},
        {nullptr, nullptr, "C.UTF-8", Language::english},
        {nullptr, nullptr, "rw_RW", Language::english},
        {nullptr, nullptr, "rup_MK", Language::english},
        // LC_ALL overrides the others, LC_MESSAGES overrides LANG.
        {"C", "ru_RU.UTF-8", "ru_RU.UTF-8", Language::english},
        {"ru_RU.UTF-8", "en_GB.UTF-8", "en_GB.UTF-8", Language::russian},
        {nullptr, "ru_RU.UTF-8", "en_US.UTF-8", Language::russian},
        {nullptr, "en_US.UTF-8", "ru_RU.UTF-8", Language::english},
        // An empty variable counts as not set.
        {"", "", "ru_RU.UTF-8", Language::russian},
        {"", "en_US.UTF-8", "ru_RU.UTF-8", Language::english},
    };
    for (const Locale& c : cases) {
        // In a failure message "-" marks a variable that is not set, which keeps it distinct from
        // an empty one.
        EXPECT_EQ(messages_language(c.lc_all, c.lc_messages, c.lang), c.language)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

TEST(CommandLineVersion, IsTheProjectVersion) {
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(program_version(), SKORVANE_EXPECTED_VERSION);
}

TEST(AnswerCommandLine, PrintsTheReplyWhereItBelongsAndGivesTheExitCode) {
    struct Run {
        std::vector<const char*> argv;
        // No value means that the command line asked for no reply, so there is no code to exit
        // with.
        std::optional<int> code;
        bool to_stdout;
        bool to_stderr;
    };
    const Run runs[] = {
        {{"skorvane"}, std::nullopt, false, false},  {{}, std::nullopt, false, false},
        {{"skorvane", "--version"}, 0, true, false}, {{"skorvane", "--help"}, 0, true, false},
        {{"skorvane", "--nope"}, 2, false, true},
    };
    for (const Run& run : runs) {
        const std::string name = run.argv.size() > 1 ? run.argv[1] : "(none)";
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The vector has no null pointer after its last element, unlike the argv of main(), so the
        // callee must go by the count. For the empty run that count is 0 and not even a program
        // name may be read.
        const auto code = answer_command_line(static_cast<int>(run.argv.size()), run.argv.data());
        // Both captures end before the checks, so that a failure is reported on the real streams.
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, run.code) << name;
        EXPECT_EQ(!out.empty(), run.to_stdout) << name << ": " << out;
        EXPECT_EQ(!err.empty(), run.to_stderr) << name << ": " << err;
        // For "skorvane --nope" the rest is {"--nope"}, and standard error must equal that reply
        // to the letter. Asking messages_language() here as well keeps the check valid under
        // whatever locale the tests run.
        if (run.argv.size() > 1) {
            const std::vector<const char*> rest(run.argv.begin() + 1, run.argv.end());
            EXPECT_EQ(run.to_stdout ? out : err, read_command_line(rest, messages_language()).text) << name;
        }
    }
}

// The environment's language reaches the printed help.
TEST(AnswerCommandLine, SpeaksTheLanguageOfTheEnvironment) {
    // LC_ALL is the variable to change because it overrides the other two, whatever they hold.
    const char* const saved = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer getenv returned; from here on `saved` only
    // tells whether the variable was set.
    const std::string kept = saved ? saved : "";
    const std::pair<const char*, std::string> locales[] = {{"ru_RU.UTF-8", kUsageRussian}, {"C", kUsage}};
    for (const auto& [locale, first_line] : locales) {
        ::setenv("LC_ALL", locale, 1);
        const char* const argv[] = {"skorvane", "--help"};
        testing::internal::CaptureStdout();
        EXPECT_EQ(answer_command_line(2, argv), 0) << locale;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.substr(0, out.find('\n')), first_line) << locale;
    }
    // Reached even when a check above fails, as EXPECT does not leave the test. A variable that
    // was not set is removed again rather than left empty.
    if (saved) {
        ::setenv("LC_ALL", kept.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
}

}  // namespace
}  // namespace skorvane
