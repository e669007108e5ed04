// The real program on a pseudo-terminal: the terminal is given back as it was, whatever ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the program in a child process behind a pseudo-terminal and judges it by the bytes it
// writes, the terminal modes it leaves and the way it ends. ProgramOnTerminal starts the child
// when constructed; from then on the test plays the terminal, with readUntil collecting output and
// answering questions, type sending keys and waitForExit reaping the child. The answers are
// settled before the first read, since each is sent once, as soon as its question shows up in the
// collected output. A typical test checks the pid, waits for the take-over, acts, waits for the
// exit and then looks at the status, output and modes. Each test is skipped when the binary cannot
// be executed.
constexpr const char* whirlBinary = WHIRL_BINARY_DIR "/whirl";
// Private mode 1049 switches to the alternate screen and saves the cursor; its reset goes back to
// the main screen and restores the cursor.
constexpr std::string_view takenOver = "\x1b[?1049h";
constexpr std::string_view givenBack = "\x1b[?1049l";

// termios has no equality operator, so the four flag words and the control characters are compared
// one by one; line speeds are left out.
bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// whirl --terminal=symbols (or whirl with the arguments given) on a pseudo-terminal of 80 x 24
// cells of 8 x 16 pixels (or the size given), in the modes a fresh terminal has, with the
// standard descriptors given closed; the test plays the terminal.
class ProgramOnTerminal {
public:
    // The winsize fields are rows, columns, then width and height in pixels: 640 / 80 gives cells
    // 8 wide and 384 / 24 gives cells 16 high.
    explicit ProgramOnTerminal(const char* argument = "--terminal=symbols", winsize size = {24, 80, 640, 384},
                               std::vector<int> closed = {},
                               std::vector<std::pair<std::string, std::string>> environment = {}) {
        int master = -1, slave = -1;
        // A throwaway pair is opened just to learn the modes of a fresh terminal. They are given
        // to the child's terminal below and are the yardstick that modesNow is compared with after
        // the exit.
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
            tcgetattr(slave, &initial);
            close(master);
            close(slave);
        }
        // The child gets the slave side as its controlling terminal and as descriptors 0, 1 and 2,
        // with modes and size in place before it runs; the parent keeps the master side. On
        // failure pid is -1, which is why the tests assert that it is above 0.
        pid = forkpty(&terminal, nullptr, &initial, &size);
        if (pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            // No graphical display, as over ssh.
            for (const char* name :
                 {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "TMUX", "STY", "KITTY_WINDOW_ID", "TERM_PROGRAM"})
                unsetenv(name);
            // Applied after the defaults and the removals above, so that a test can replace TERM
            // or bring back a variable such as TMUX.
            for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
            // Must come after forkpty, which has just put the terminal on the standard
            // descriptors.
            for (const int descriptor : closed) close(descriptor);
            // A null argument starts the program with no arguments at all. The cast matters
            // because execl is variadic and needs its terminator passed as a pointer.
            if (argument)
                execl(whirlBinary, "whirl", argument, static_cast<char*>(nullptr));
            else
                execl(whirlBinary, "whirl", static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit leaves without running the exit handlers or
            // flushing the stdio buffers copied from the test process, and 127 fails the tests'
            // checks for status 0.
            _exit(127);
        }
    }
    ~ProgramOnTerminal() {
        // A failed ASSERT leaves a test early with the child still running, so it is killed and
        // reaped here. The pid test keeps kill from getting -1, which would address every process
        // the user may signal; the exited test keeps it off a pid already reaped.
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (terminal >= 0) close(terminal);
    }

    // Reads what the program writes, answering its questions for the device attributes and
    // (with cellAnswer) the cell size, until `done` holds or the time is up.
    bool readUntil(const std::function<bool()>& done, int milliseconds = 10000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        // The condition is checked before any reading, so output collected earlier can satisfy it
        // at once.
        while (!done()) {
            const auto now = std::chrono::steady_clock::now();
            if (now > until) return false;
            pollfd in{terminal, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            // Waits in slices of 1 to 20 ms so that the condition and the deadline are looked at
            // again even when nothing arrives: 5000 ms left gives a wait of 20, a remainder
            // rounded down to 0 gives 1. A timeout or an interrupted poll just goes round again.
            if (poll(&in, 1, static_cast<int>(std::clamp<long long>(left, 1, 20))) <= 0) continue;
            char bytes[4096];
            const ssize_t got = read(terminal, bytes, sizeof bytes);
            // On Linux, reading the master fails once no process holds the slave side open. What
            // has been collected by then decides the result.
            if (got <= 0) return done();  // the program's side closed
            output.append(bytes, static_cast<std::size_t>(got));
            // The whole output is searched, not just the latest chunk, so a question split over
            // two reads is still found; the flag keeps it from being answered twice. An empty
            // cellAnswer plays a terminal that stays silent.
            if (!cellAnswer.empty() && !cellsAnswered && output.find("\x1b[16t") != std::string::npos) {
                type(cellAnswer);
                cellsAnswered = true;
            }
            if (!attributesAnswered && output.find("\x1b[c") != std::string::npos) {
                // Answers come in the order of their questions.
                if (synchronizedOutput && output.find("\x1b[?2026$p") != std::string::npos) type("\x1b[?2026;2$y");
                type(attributesAnswer);
                attributesAnswered = true;
            }
        }
        return true;
    }
    // Going through readUntil, this also answers the questions that the program asks while it
    // starts.
    bool waitForTakeOver() {
        return readUntil([&] { return output.find(takenOver) != std::string::npos; });
    }
    // Turns between checking for the exit and draining the output. Without the draining, a program
    // blocked on a full terminal buffer could never finish. When it returns false the child is
    // still unreaped and left to the destructor.
    bool waitForExit(int milliseconds = 10000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                // What it wrote last may still wait in the terminal.
                if (terminal >= 0) readUntil([] { return false; }, 1000);
                // The assignment is meant: it records that the pid has been reaped, so the
                // destructor neither signals nor waits for it again.
                return exited = true;
            }
            if (terminal >= 0) readUntil([] { return false; }, 20);
            // Once the program's side is closed, readUntil returns at once, and this pause keeps
            // the loop from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // What is written to the master side arrives as the program's input. The negation is there
    // because GCC does not let a plain void cast silence an unused result that the C library marks
    // as one to check.
    void type(std::string_view bytes) { (void)!write(terminal, bytes.data(), bytes.size()); }
    // On Linux the master side reports the modes of the terminal that the program sees, so this
    // works while it runs and after it has exited.
    termios modesNow() const {
        termios now{};
        tcgetattr(terminal, &now);
        return now;
    }
    // Compares the last occurrences, so a take-over after the last giving back counts as not given
    // back. With no take-over at all, rfind yields npos, the largest value, and the answer is
    // false too.
    bool givenBackLast() const {
        const std::size_t back = output.rfind(givenBack);
        return back != std::string::npos && back > output.rfind(takenOver);
    }

    pid_t pid = -1;
    int terminal = -1;
    termios initial{};
    std::string output;
    std::string cellAnswer;                         // to the question for the cell size, when it comes
    bool synchronizedOutput = false;                // whether to answer that mode 2026 is known
    std::string attributesAnswer = "\x1b[?62;22c";  // no sixel
    bool cellsAnswered = false, attributesAnswered = false;
    // The raw wait status, to be decoded with WIFEXITED and its kin, and meaningful once
    // waitForExit has returned true.
    int status = 0;
    bool exited = false;
};

TEST(TerminalEndings, EveryEndingGivesTheTerminalBack) {
    if (access(whirlBinary, X_OK) != 0) GTEST_SKIP() << "no whirl binary at " << whirlBinary;
    struct Ending {
        const char* name;
        std::function<void(ProgramOnTerminal&)> end;
        int signal;  // the signal that the program dies of, 0 when it exits with status 0
    };
    // With ISIG off, the byte 0x03 reaches the program as a key instead of raising SIGINT. The
    // first ending gives it 300 ms to have an effect, checks that the child still runs, and only
    // then sends Esc. The crash has to show as death by SIGSEGV, not as an ordinary exit, with the
    // terminal given back all the same.
    const std::vector<Ending> endings{
        {"Esc, after Ctrl+C that does nothing",
         [](ProgramOnTerminal& p) {
             p.type("\x03");
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             EXPECT_NE(waitpid(p.pid, nullptr, WNOHANG), p.pid) << "Ctrl+C ended the animation";
             p.type("\x1b");
         },
         0},
        {"SIGTERM", [](ProgramOnTerminal& p) { kill(p.pid, SIGTERM); }, 0},
        {"SIGHUP", [](ProgramOnTerminal& p) { kill(p.pid, SIGHUP); }, 0},
        {"SIGINT from another process", [](ProgramOnTerminal& p) { kill(p.pid, SIGINT); }, 0},
        {"a crash", [](ProgramOnTerminal& p) { kill(p.pid, SIGSEGV); }, SIGSEGV},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        ProgramOnTerminal program;
        ASSERT_GT(program.pid, 0);
        // Without this wait the ending could strike before there is anything to give back.
        ASSERT_TRUE(program.waitForTakeOver()) << program.output.substr(0, 200);
        const termios raw = program.modesNow();
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw mode while it runs";
        ending.end(program);
        ASSERT_TRUE(program.waitForExit());
        if (ending.signal == 0) {
            EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(program.status) && WTERMSIG(program.status) == ending.signal) << program.status;
        }
        EXPECT_TRUE(program.givenBackLast()) << "the main screen and the cursor come back";
        EXPECT_TRUE(sameModes(program.modesNow(), program.initial)) << "the modes are as they were";
    }
}

TEST(TerminalSize, ANewSizeLaysThePictureOutAfresh) {
    if (access(whirlBinary, X_OK) != 0) GTEST_SKIP() << "no whirl binary at " << whirlBinary;
    ProgramOnTerminal program;
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.waitForTakeOver());
    // Counts the sequences that erase the whole screen; a fresh layout shows up as one more.
    const auto clears = [&] {
        std::size_t count = 0;
        for (std::size_t at = program.output.find("\x1b[2J"); at != std::string::npos;
             at = program.output.find("\x1b[2J", at + 1))
            ++count;
        return count;
    };
    // Exactly one clear and a good amount of output mean that the first picture is under way, so a
    // second clear can be put down to the resize.
    ASSERT_TRUE(program.readUntil([&] { return clears() == 1 && program.output.size() > 2000; }));
    winsize larger{30, 100, 800, 480};
    // Setting a new size makes the kernel send SIGWINCH to the terminal's foreground process
    // group, so no explicit signal is needed.
    ioctl(program.terminal, TIOCSWINSZ, &larger);
    // Cleared and drawn again, down to the new last row.
    EXPECT_TRUE(program.readUntil([&] {
        // Looks only behind the latest clear, for a move to row 30, a row that the 24-row terminal
        // did not have.
        const std::size_t cleared = program.output.rfind("\x1b[2J");
        return clears() == 2 && program.output.find("\x1b[30;", cleared) != std::string::npos;
    })) << "no new picture after the terminal grew";
    program.type("\x1b");
    EXPECT_TRUE(program.waitForExit());
}

TEST(TerminalFallback, WithoutAGraphicalDisplayTheTerminalIsUsedWithANoticeThatGoesAway) {
    if (access(whirlBinary, X_OK) != 0) GTEST_SKIP() << "no whirl binary at " << whirlBinary;
    // No argument, so the program has to come to the terminal by itself.
    ProgramOnTerminal program(nullptr);
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.waitForTakeOver()) << program.output;
    // Moves to the start of row 24, sets a black background and erases the row. Both the writing
    // of the notice and its blanking begin this way, so the first occurrence is the notice and the
    // second its removal.
    const std::string bottomRow = "\x1b[24;1H\x1b[0;40m\x1b[2K";
    const auto notices = [&] {
        std::size_t count = 0;
        for (std::size_t at = program.output.find(bottomRow); at != std::string::npos;
             at = program.output.find(bottomRow, at + 1))
            ++count;
        return count;
    };
    // Written on the bottom row, then blanked a few seconds later.
    EXPECT_TRUE(program.readUntil([&] { return notices() >= 1; }));
    EXPECT_NE(program.output.find(bottomRow + "\x1b[0;97;40mwhirl: drawing in the terminal: no graphical display ("),
              std::string::npos);
    EXPECT_TRUE(program.readUntil([&] { return notices() >= 2; }, 10000)) << "the notice stays";
    EXPECT_EQ(program.output.find("cannot open the display"), std::string::npos) << "the window's complaint shows";
    program.type("\x1b");
    ASSERT_TRUE(program.waitForExit());
    EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.status;
    EXPECT_TRUE(program.givenBackLast());
}

// The terminal is asked about synchronized output; where it answers, the pictures go between
// the marks, and the giving back ends any picture left open.
TEST(TerminalSynchronizedOutput, ATerminalThatAnswersGetsThePicturesMarked) {
    if (access(whirlBinary, X_OK) != 0) GTEST_SKIP() << "no whirl binary at " << whirlBinary;
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "a terminal that knows mode 2026" : "one that does not answer");
        ProgramOnTerminal program;
        // Has to be set before the first read: the reply about mode 2026 goes out just ahead of
        // the device attributes, and those are answered once.
        program.synchronizedOutput = answers;
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(program.waitForTakeOver());
        ASSERT_TRUE(program.readUntil([&] { return program.output.size() > 3000; }));
        EXPECT_NE(program.output.find("\x1b[?2026$p"), std::string::npos) << "the question";
        program.type("\x1b");
        ASSERT_TRUE(program.waitForExit());
        const std::size_t begins = [&] {
            std::size_t count = 0;
            for (std::size_t at = program.output.find("\x1b[?2026h"); at != std::string::npos;
                 at = program.output.find("\x1b[?2026h", at + 1))
                ++count;
            return count;
        }();
        if (answers) {
            EXPECT_GE(begins, 2u);
            const std::size_t back = program.output.rfind(givenBack);
            ASSERT_NE(back, std::string::npos);
            // Searching backwards from the giving back finds the last end mark and the last begin
            // mark before it; the end mark must be the later of the two.
            EXPECT_GT(program.output.rfind("\x1b[?2026l", back), program.output.rfind("\x1b[?2026h", back))
                << "the last picture ends before the terminal is given back";
        } else {
            EXPECT_EQ(begins, 0u);
        }
    }
}

// Inside tmux or GNU screen the outer terminal's images do not get through, whatever the
// environment still says of it: symbols, or sixel where the multiplexer itself says it has it.
TEST(TerminalChoice, InsideAMultiplexerSymbolsUnlessItShowsSixel) {
    if (access(whirlBinary, X_OK) != 0) GTEST_SKIP() << "no whirl binary at " << whirlBinary;
    using Environment = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        Environment environment;
        const char* attributes;
        const char* picture;  // what starts the picture's sequences
    };
    const Environment kittyOutside{{"TERM", "xterm-kitty"}, {"KITTY_WINDOW_ID", "1"}};
    // An attributes reply that lists 4 announces sixel, as in the last case. The picture starts
    // are ESC _ G for kitty's images and ESC P for sixel, while the plain reset ESC [0m stands for
    // symbols.
    const Case cases[] = {
        {"kitty itself", kittyOutside, "\x1b[?62;22c", "\x1b_G"},
        {"tmux in kitty",
         {{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}, {"KITTY_WINDOW_ID", "1"}},
         "\x1b[?1;2c",
         "\x1b[0m"},
        {"GNU screen in iTerm2",
         {{"TERM", "screen"}, {"STY", "1.pts-0.host"}, {"TERM_PROGRAM", "iTerm.app"}},
         "\x1b[?1;2c",
         "\x1b[0m"},
        {"tmux with sixel",
         {{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
         "\x1b[?62;4;22c",
         "\x1bP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bare option names no kind of picture, so the choice rests on the environment and the
        // answers.
        ProgramOnTerminal program("--terminal", {24, 80, 640, 384}, {}, c.environment);
        program.attributesAnswer = c.attributes;
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(program.waitForTakeOver());
        ASSERT_TRUE(program.readUntil([&] { return program.output.size() > 3000; }));
        // Any of the three image protocols counts: kitty's, iTerm2's or sixel.
        const bool images = program.output.find("\x1b_G") != std::string::npos ||
                            program.output.find("\x1b]1337;") != std::string::npos ||
                            program.output.find("\x1bP") != std::string::npos;
        // Made into a string so that the text is compared and not the pointers. For symbols the
        // absence of images is the test, since a reset sequence alone would prove little.
        if (std::string(c.picture) == "\x1b[0m")
            EXPECT_FALSE(images) << "an image where symbols were expected";
        else
            EXPECT_NE(program.output.find(c.picture), std::string::npos);
        program.type("\x1b");
        EXPECT_TRUE(program.waitForExit());
    }
}

TEST(TerminalEndings, AClosedTerminalEndsTheProgram) {
    if (access(whirlBinary, X_OK) != 0) GTEST_SKIP() << "no whirl binary at " << whirlBinary;
    ProgramOnTerminal program;
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.waitForTakeOver());
    // Closing the master side hangs up the terminal: the kernel signals SIGHUP to the session's
    // leader, here the program.
    close(program.terminal);
    // Keeps waitForExit from draining a closed descriptor and the destructor from closing a number
    // that may be in use again.
    program.terminal = -1;
    ASSERT_TRUE(program.waitForExit());
    EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.status;
}

// The size of the first sixel image that the program sends (its raster attributes), once it came.
bool firstSixelSize(const std::string& output, int& width, int& height) {
    // Finds the start of the image, the quote that opens its raster attributes and the # after
    // them; a miss at any step is passed on as npos. Asking for the # ensures that the numbers
    // have arrived whole: a chunk ending in "1;1;64 could otherwise be read as width 64 when 640
    // was on its way.
    const std::size_t image = output.find("\x1bP");
    const std::size_t raster = image == std::string::npos ? image : output.find('"', image);
    const std::size_t end = raster == std::string::npos ? raster : output.find('#', raster);
    if (end == std::string::npos) return false;
    return std::sscanf(output.c_str() + raster, "\"1;1;%d;%d", &width, &height) == 2;
}

TEST(TerminalSize, HugeTerminalsAndCellSizesGiveAPictureWithinItsBudget) {
    if (access(whirlBinary, X_OK) != 0) GTEST_SKIP() << "no whirl binary at " << whirlBinary;
    struct Case {
        const char* name;
        winsize size;
        const char* cellAnswer;  // to the question for the cell size, asked when the size has no pixels
    };
    // Zero pixel sizes make the program ask for the cell size. The products grow large on purpose:
    // 80 columns of 65535 pixels are 5,242,800 wide, and 10000 columns of 999999 are
    // 9,999,990,000, more than 32 bits hold.
    const Case cases[] = {
        {"10000 x 10000 cells, no pixel size and no answer", {10000, 10000, 0, 0}, ""},
        {"cells of 65535 x 65535 pixels", {24, 80, 0, 0}, "\x1b[6;65535;65535t"},
        {"10000 columns of 999999 x 999999 pixels", {24, 10000, 0, 0}, "\x1b[6;999999;999999t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramOnTerminal program("--terminal=sixel", c.size);
        ASSERT_GT(program.pid, 0);
        program.cellAnswer = c.cellAnswer;
        int width = 0, height = 0;
        // The output is parsed again after every read until a complete image header is there,
        // which leaves width and height filled in for the checks below.
        ASSERT_TRUE(program.readUntil([&] { return firstSixelSize(program.output, width, height); }, 30000))
            << "no picture";
        EXPECT_GE(width, 1);
        EXPECT_LE(width, 4096);
        EXPECT_GE(height, 1);
        EXPECT_LE(height, 3072);
        program.type("\x1b");
        ASSERT_TRUE(program.waitForExit(30000));
        EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.status;
    }
}

TEST(TerminalSize, KeysAreAnsweredAfterAStormOfResizes) {
    if (access(whirlBinary, X_OK) != 0) GTEST_SKIP() << "no whirl binary at " << whirlBinary;
    ProgramOnTerminal program;
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(program.waitForTakeOver());
    // As a terminal's edge dragged for seconds: a signal every millisecond or so, most of them
    // in the pacing's pauses.
    for (int i = 0; i < 2000; ++i) {
        kill(program.pid, SIGWINCH);
        // The condition never holds, so this reads for about a millisecond: it paces the signals
        // and keeps the program from blocking on unread output.
        program.readUntil([] { return false; }, 1);
    }
    program.type("\x1b");
    ASSERT_TRUE(program.waitForExit()) << "Esc is not answered";
    EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.status;
}

TEST(TerminalEndings, AStalledTerminalGetsItsModesBackAndIsLeft) {
    if (access(whirlBinary, X_OK) != 0) GTEST_SKIP() << "no whirl binary at " << whirlBinary;
    struct Ending {
        const char* name;
        std::function<void(ProgramOnTerminal&)> end;
    };
    const Ending endings[] = {
        {"SIGTERM", [](ProgramOnTerminal& p) { kill(p.pid, SIGTERM); }},
        {"Esc", [](ProgramOnTerminal& p) { p.type("\x1b"); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        ProgramOnTerminal program;
        ASSERT_GT(program.pid, 0);
        ASSERT_TRUE(program.waitForTakeOver());
        // The terminal takes no more output, as over a frozen link: every write would block.
        const int side = open(ptsname(program.terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(side, 0);
        ASSERT_EQ(tcflow(side, TCOOFF), 0);
        ending.end(program);
        // Kept in a variable and asserted later, so that output is resumed and the descriptor
        // closed even when the program hangs. The giving back is not looked for in the output,
        // which was stopped; only the modes are checked.
        const bool ended = program.waitForExit();
        tcflow(side, TCOON);
        close(side);
        ASSERT_TRUE(ended) << "the program waits for the terminal";
        EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.status;
        EXPECT_TRUE(sameModes(program.modesNow(), program.initial)) << "the modes are as they were";
    }
}

TEST(TerminalEndings, AClosedStandardInputEndsTheProgram) {
    if (access(whirlBinary, X_OK) != 0) GTEST_SKIP() << "no whirl binary at " << whirlBinary;
    struct Case {
        const char* name;
        std::vector<int> closed;
    };
    // Named after the shell redirections that close the same descriptors. In the second case only
    // standard error still leads to the terminal.
    const Case cases[] = {
        {"<&-", {STDIN_FILENO}},
        {"<&- >&-", {STDIN_FILENO, STDOUT_FILENO}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramOnTerminal program("--terminal=symbols", {24, 80, 640, 384}, c.closed);
        ASSERT_GT(program.pid, 0);
        // No wait for the take-over here, because the program may end without ever taking the
        // terminal over.
        ASSERT_TRUE(program.waitForExit()) << "the program goes on";
        EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0) << program.status;
    }
}

}  // namespace
