/*
 * Checks the command line at two levels. A table of argument lists, without the program name, goes
 * through read_command_line() to pin down the kind and text of the reply. Full argument vectors
 * then go through answer_command_line(), whose exit code and output streams are compared, with
 * read_command_line() supplying the expected text.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace skorvane {
namespace {

using Kind = CommandLineReply::Kind;

struct Case {
    std::vector<const char*> arguments;
    Kind kind;
    std::string text;  // the whole reply, or for the help its first line
};

class ReadCommandLine : public testing::TestWithParam<Case> {};

// The order of arguments matters: "--version --help" answers with the version, and "--help
// --bogus" with the help, the unknown option notwithstanding, while "--bogus --help" is an error.
TEST_P(ReadCommandLine, GivesTheReplyOfTheFirstDecidingArgument) {
    const Case& c = GetParam();
    const CommandLineReply reply = read_command_line(c.arguments);
    EXPECT_EQ(reply.kind, c.kind);
    // The help is cut at its first newline, which is why kUsage has none. Other texts must match
    // in full, final newline included, and an empty one demands an empty reply.
    if (c.kind == Kind::answer && c.text.starts_with("Usage:")) {
        EXPECT_EQ(reply.text.substr(0, reply.text.find('\n')), c.text);
    } else {
        EXPECT_EQ(reply.text, c.text);
    }
}

const std::string kUsage = "Usage: skorvane [--help | --version]";
// Uses the same macro that program_version() is checked against below, so both tests expect one
// version.
const std::string kVersion = std::string("skorvane ") + SKORVANE_EXPECTED_VERSION + "\n";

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
        Case{{"-"}, Kind::usage_error, "skorvane: unexpected argument '-' (try 'skorvane --help')\n"}));

TEST(CommandLineHelp, NamesEveryOptionAndThatNothingIsStored) {
    const std::string help = read_command_line(std::vector<const char*>{"--help"}).text;
    for (const char* part : {"-h, --help", "--version", "mail.tm", "Nothing is written to disk"}) {
        // Streaming the part names the missing piece when the check fails.
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(help.back(), '\n');
}

TEST(CommandLineVersion, IsTheProjectVersion) {
    EXPECT_STREQ(program_version(), SKORVANE_EXPECTED_VERSION);
}

TEST(AnswerCommandLine, PrintsTheReplyWhereItBelongsAndGivesTheExitCode) {
    struct Run {
        std::vector<const char*> argv;
        // Empty when there is nothing to answer; the call then gives no exit code and prints
        // nothing.
        std::optional<int> code;
        bool to_stdout;
        bool to_stderr;
    };
    // The entry with an empty argv passes a count of 0, without even a program name, and must
    // behave like a plain start. A usage error gives 2 and writes to stderr alone.
    const Run runs[] = {
        {{"skorvane"}, std::nullopt, false, false},  {{}, std::nullopt, false, false},
        {{"skorvane", "--version"}, 0, true, false}, {{"skorvane", "--help"}, 0, true, false},
        {{"skorvane", "--nope"}, 2, false, true},
    };
    for (const Run& run : runs) {
        const std::string name = run.argv.size() > 1 ? run.argv[1] : "(none)";
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto code = answer_command_line(static_cast<int>(run.argv.size()), run.argv.data());
        // Both captures end before the checks, so that failure messages are not caught in them.
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, run.code) << name;
        EXPECT_EQ(!out.empty(), run.to_stdout) << name << ": " << out;
        EXPECT_EQ(!err.empty(), run.to_stderr) << name << ": " << err;
        if (run.argv.size() > 1) {
            // Drops the program name, which read_command_line() does not take: {"skorvane",
            // "--nope"} becomes {"--nope"}, and its reply must equal what stderr received.
            const std::vector<const char*> rest(run.argv.begin() + 1, run.argv.end());
            EXPECT_EQ(run.to_stdout ? out : err, read_command_line(rest).text) << name;
        }
    }
}

}  // namespace
}  // namespace skorvane
