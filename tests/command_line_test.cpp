// The command line the three programs share, run as processes: help, version, what each refuses,
// and whirl-capture's own rules (an output must be asked for; a GIF delay browsers slow down).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "capture_test_support.h"

namespace whirl {
namespace {

using capture_testing::readFile;
using capture_testing::ScratchDirectory;

#ifdef WHIRL_EMULATOR
// Ends in a space because runProgram pastes it straight before the quoted program path. It goes in
// unquoted, so the shell can split an emulator given with options into separate words.
const std::string emulator = WHIRL_EMULATOR " ";
#else
const std::string emulator;
#endif

// The status stays -1 unless the command exited normally, so it can never pass for one of the exit
// codes the tests expect.
struct Finished {
    int status = -1;
    std::string out, err;
};

// Wraps a word in single quotes, inside which the shell treats only the quote itself as special. A
// quote in the word closes the string, adds an escaped quote and opens the string again: it's
// becomes 'it'\''s'.
std::string quoted(const std::string& word) {
    std::string text = "'";
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// The shell enters the scratch directory first, so relative names such as out.gif are written
// there. Each call overwrites the same out and err files, which is why their text is read into the
// result before returning.
Finished runProgram(const ScratchDirectory& scratch, const std::string& program,
                    const std::vector<std::string>& arguments) {
    // No display and no daemon's window: nothing here may need one.
    std::string command = "cd " + quoted(scratch.path.string()) +
                          " && env -u DISPLAY -u WAYLAND_DISPLAY -u XSCREENSAVER_WINDOW " + emulator +
                          quoted(std::string(WHIRL_BINARY_DIR) + "/" + program);
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    // These redirections bind to the program, not to the cd before it. With /dev/null as input, a
    // program that reads it gets end of file at once instead of waiting.
    command += " < /dev/null > " + quoted(scratch.file("out")) + " 2> " + quoted(scratch.file("err"));
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(scratch.file("out")), readFile(scratch.file("err"))};
}

// whirl-capture is in every build; the other two are listed only when the build defines their
// macro. The tests go by this list, so a build without them still passes.
std::vector<std::string> builtPrograms() {
    std::vector<std::string> programs{"whirl-capture"};
#ifdef WHIRL_PROGRAM_BUILT
    programs.push_back("whirl");
#endif
#ifdef WHIRL_SAVER_PROGRAM_BUILT
    programs.push_back("whirl-saver");
#endif
    return programs;
}

TEST(CommandLine, HelpAndVersionAreTheSameInEveryProgram) {
    ScratchDirectory scratch;
    for (const std::string& program : builtPrograms()) {
        SCOPED_TRACE(program);
        const Finished help = runProgram(scratch, program, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The space after the name keeps "Usage: whirl-saver" from passing for whirl.
        EXPECT_EQ(help.out.rfind("Usage: " + program + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << "the usage does not mention --version";
        // Help wins over the version, in either order.
        for (const std::vector<std::string>& same : {std::vector<std::string>{"-h"}, {"--version", "-h"}}) {
            const Finished again = runProgram(scratch, program, same);
            EXPECT_EQ(again.status, 0);
            EXPECT_EQ(again.out, help.out);
        }
        const Finished version = runProgram(scratch, program, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.err, "");
        // regex_match must cover the whole output, so nothing may come before the name or after
        // the single line end.
        EXPECT_TRUE(std::regex_match(version.out, std::regex(program + " [0-9]+\\.[0-9]+\n"))) << version.out;
    }
}

TEST(CommandLine, RefusalsAreOneLineNamingTheArgumentWithStatusTwo) {
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        const char* message;  // after "PROGRAM: "
    };
    // Several rows pair a help option with a mistake: the refusal must win over the help. Others
    // fix how a single dash is read: whirl-saver takes -detail as --detail, while whirl-capture
    // refuses -png as a stray argument.
    const std::vector<Case> cases{
        {"whirl", {"--full-screen"}, "unknown option --full-screen (see --help)"},
        {"whirl", {"--fullscreen=yes"}, "--fullscreen: takes no value"},
        {"whirl", {"--help", "extra"}, "unexpected argument 'extra' (see --help)"},
        {"whirl", {"--version=2"}, "unknown option --version (see --help)"},
        {"whirl", {"--terminal=vt100"}, "--terminal: expected sixel, kitty, iterm2 or symbols, not 'vt100'"},
        {"whirl", {"--terminal", "sixel"}, "unexpected argument 'sixel' (see --help)"},
        {"whirl", {"--whole-scale=yes"}, "--whole-scale: takes no value"},
        {"whirl-saver", {"--help", "--colour", "red"}, "unknown option --colour (see --help)"},
        {"whirl-saver", {"-detail", "9"}, "--detail: expected a whole number from 10 to 500, not '9'"},
        {"whirl-capture", {}, "nothing to write: give --png, --gif, --webp, --video or --state (see --help)"},
        {"whirl-capture",
         {"--clock", "12:00:00.00"},
         "nothing to write: give --png, --gif, --webp, --video or --state (see --help)"},
        {"whirl-capture", {"-png", "x.png"}, "unexpected argument '-png' (see --help)"},
        {"whirl-capture", {"-h", "--png"}, "--png: missing value"},
        {"whirl-capture", {"--gif-every", "0", "--gif", "x.gif"}, "--gif-every: expected a whole number 1 or more"},
    };
    const std::vector<std::string> built = builtPrograms();
    ScratchDirectory scratch;
    for (const Case& c : cases) {
        // Compares text, not pointers, since the list holds std::string. Rows for a program that
        // was not built are passed over.
        if (std::find(built.begin(), built.end(), c.program) == built.end()) continue;
        const Finished finished = runProgram(scratch, c.program, c.arguments);
        SCOPED_TRACE(std::string(c.program) + " " + c.message);
        EXPECT_EQ(finished.status, 2);
        EXPECT_EQ(finished.out, "");
        // Only the beginning is compared, so a message may go on after the text in the table; the
        // count below still holds it to one line.
        EXPECT_EQ(finished.err.rfind(std::string(c.program) + ": " + c.message, 0), 0u) << finished.err;
        EXPECT_EQ(std::count(finished.err.begin(), finished.err.end(), '\n'), 1) << finished.err;
    }
}

TEST(CommandLine, AGifDelayBelowTwoHundredthsIsWarnedAboutAndKept) {
    ScratchDirectory scratch;
    for (const char* delay : {"0", "1", "2"}) {
        SCOPED_TRACE(delay);
        const Finished finished = runProgram(scratch, "whirl-capture", {"--gif", "out.gif", "--gif-delay", delay});
        EXPECT_EQ(finished.status, 0) << finished.err;
        const std::string warning = std::string("whirl-capture: warning: --gif-delay ") + delay +
                                    ": most browsers show images shorter than 2 hundredths for 10 hundredths instead\n";
        // Delays 0 and 1 must give exactly the warning, and 2 must leave standard error empty. The
        // status is 0 in all three runs, as the delay is accepted either way.
        EXPECT_EQ(finished.err, delay[0] < '2' ? warning : "");
        const std::string gif = readFile(scratch.file("out.gif"));
        // The graphic control block's delay, little-endian after the flags byte.
        const std::size_t control = gif.find("\x21\xF9\x04");
        ASSERT_NE(control, std::string::npos);
        EXPECT_EQ(gif[control + 4], delay[0] - '0');
    }
}

}  // namespace
}  // namespace whirl
