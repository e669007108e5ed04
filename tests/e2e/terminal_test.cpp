// The program in real terminals: xterm and mlterm with sixel graphics and kitty with its own
// protocol on a virtual X server, foot with sixel graphics under a headless Wayland compositor;
// typed at and looked at as a person would, against the headless runner's picture for the same
// keys, at the place and scale the terminal's size gives it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/picture_fit.h"
#include "platform/host/picture_scaler.h"
#include "surfaces.h"
#include "sway_desktop.h"
#include "x_desktop.h"

namespace whirl::e2e {
namespace {

using namespace std::chrono_literals;

std::string readText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool waitForFile(const std::string& path, std::chrono::steady_clock::time_point deadline) {
    while (!exists(path) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return exists(path);
}

// The nearest palette colour, or 255 when none lies within a sixel percentage's rounding.
std::uint8_t paletteIndexOf(std::uint32_t rgb) {
    for (int c = 0; c < 16; ++c) {
        const RgbColour& p = screenPalette[static_cast<std::size_t>(c)];
        if (std::abs(static_cast<int>(rgb >> 16 & 255) - p.red) <= 3 &&
            std::abs(static_cast<int>(rgb >> 8 & 255) - p.green) <= 3 &&
            std::abs(static_cast<int>(rgb & 255) - p.blue) <= 3)
            return static_cast<std::uint8_t>(c);
    }
    return 255;
}

// What the terminal reported of its size, from inside it.
struct TerminalSize {
    int rows = 0, columns = 0, width = 0, height = 0;
};

// The expected picture: where it stands from the terminal's first cell, and its colour indices
// as the picture scaler draws the surface there.
struct ExpectedPicture {
    WindowArea area;
    std::vector<std::uint32_t> indices;
};

// The image covers the cells above the last row (whole sixel rows of six pixels for sixel), and
// the picture stands in it as in a window of that size.
ExpectedPicture expectedPicture(const TerminalSize& size, bool sixel, const Screen& surface) {
    const int cellWidth = size.width / size.columns, cellHeight = size.height / size.rows;
    const int width = size.columns * cellWidth;
    int height = (size.rows - 1) * cellHeight;
    if (sixel) height = height / 6 * 6;
    std::array<std::uint32_t, 16> identity{};
    for (std::uint32_t c = 0; c < 16; ++c) identity[c] = c;
    PictureScaler scaler(identity);
    std::vector<std::uint32_t> image(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    scaler.draw(surface, {image.data(), width, height, static_cast<std::size_t>(width)}, true);
    ExpectedPicture expected;
    expected.area = scaler.picture();
    expected.indices.resize(static_cast<std::size_t>(expected.area.width) *
                            static_cast<std::size_t>(expected.area.height));
    for (int y = 0; y < expected.area.height; ++y)
        for (int x = 0; x < expected.area.width; ++x)
            expected.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(expected.area.width) +
                             static_cast<std::size_t>(x)] =
                image[static_cast<std::size_t>(expected.area.y + y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(expected.area.x + x)];
    return expected;
}

// How many pixels of the picture at (left, top) of the screen differ from the expected ones,
// counting no further than `enough`.
long differences(const Picture& screen, int left, int top, const ExpectedPicture& expected, long enough) {
    long different = 0;
    for (int y = 0; y < expected.area.height && different < enough; ++y)
        for (int x = 0; x < expected.area.width; ++x) {
            const int sx = left + x, sy = top + y;
            const std::uint8_t shown = sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height
                                           ? paletteIndexOf(screen.at(sx, sy))
                                           : std::uint8_t{255};
            different +=
                shown != expected.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(expected.area.width) +
                                          static_cast<std::size_t>(x)];
        }
    return different;
}

// Terminals put their cells a few pixels in from the window's edge (their padding): the picture
// is looked for within that of where the cells' place says.
constexpr int padding = 12;

// Where the screen shows the expected picture, its first cell within the padding of the
// window's corner; nothing, with the differences where the cells begin at the corner, otherwise.
std::optional<Area> findPicture(const Picture& screen, Area window, const ExpectedPicture& expected, long& different) {
    for (int dy = 0; dy <= padding; ++dy)
        for (int dx = 0; dx <= padding; ++dx) {
            const int left = window.x + dx + expected.area.x, top = window.y + dy + expected.area.y;
            if (differences(screen, left, top, expected, 1) == 0)
                return Area{left, top, expected.area.width, expected.area.height};
        }
    different = differences(screen, window.x + expected.area.x, window.y + expected.area.y, expected, 1L << 30);
    return std::nullopt;
}

// The surface as the picture in the area shows it (enlarged, if at all): each surface pixel
// read where its block begins; 255 where the colour is none of the palette's.
Screen surfaceShown(const Picture& screen, Area area) {
    Screen surface;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            const int sx = area.x + (x * area.width + screenWidth - 1) / screenWidth;
            const int sy = area.y + (y * area.height + screenHeight - 1) / screenHeight;
            surface.pixels[static_cast<std::size_t>(y) * screenWidth + static_cast<std::size_t>(x)] =
                sx < screen.width && sy < screen.height ? paletteIndexOf(screen.at(sx, sy)) : std::uint8_t{255};
        }
    return surface;
}

// A real terminal that runs a shell command, on the desktop that the test gives it.
struct Terminal {
    const char* name;
    const char* program;  // the terminal's executable
    const char* package;  // the Debian package that has it
    bool sixel;           // its picture: sixel, else the kitty protocol
    // What the terminal writes on its standard error about a sequence it could not take.
    const char* complaint = nullptr;
};

// The shell command that says it started, waits until the test has typed Space (it waits in
// the terminal's input, to be read as the first key) with the terminal at its size, records the
// modes and that size, runs the program and records the modes again.
std::string scriptFor(const std::string& scratch, const std::string& whirl, const std::string& probe) {
    return "touch " + scratch + "/started; while [ ! -e " + scratch + "/go ]; do sleep 0.05; done; stty -a > " +
           scratch + "/before; " + probe + " > " + scratch + "/size.tmp; mv " + scratch + "/size.tmp " + scratch +
           "/size; " + whirl + " --terminal; stty -a > " + scratch + "/after.tmp; mv " + scratch + "/after.tmp " +
           scratch + "/after; sleep 30";
}

// What the test does in any terminal, given how to type a key and look at the terminal's window.
struct TerminalRun {
    std::string scratch;
    std::function<bool(const std::string&)> type;  // an xdotool key name
    std::function<std::optional<Area>()> window;
    std::function<Picture()> grab;
    std::string log;  // the terminal's standard error
};

void runInTerminal(const Terminal& terminal, const TerminalRun& run) {
    Screen surface;
    std::string reason;
    ASSERT_TRUE(captureSurface("key Space\n", surface, reason)) << reason;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    ASSERT_TRUE(waitForFile(run.scratch + "/started", deadline))
        << "the shell in " << terminal.name << " did not start";
    EXPECT_TRUE(run.type("space"));
    std::this_thread::sleep_for(200ms);  // Space reaches the terminal's input before the program starts
    std::ofstream(run.scratch + "/go").put('\n');
    ASSERT_TRUE(waitForFile(run.scratch + "/size", deadline));
    TerminalSize size;
    std::istringstream(readText(run.scratch + "/size")) >> size.rows >> size.columns >> size.width >> size.height;
    ASSERT_GT(size.rows, 1);
    ASSERT_GT(size.columns, 0);
    ASSERT_GT(size.width, 0) << terminal.name << " reports no size in pixels";
    ASSERT_GT(size.height, 0);

    const ExpectedPicture expected = expectedPicture(size, terminal.sixel, surface);
    std::optional<Area> window, shown;
    long different = -1;
    while (!shown && std::chrono::steady_clock::now() < deadline + 10s) {
        window = run.window();
        if (window) shown = findPicture(run.grab(), *window, expected, different);
        if (!shown) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(shown) << different << " pixels of the " << expected.area.width << " x " << expected.area.height
                       << " picture in " << terminal.name << " (" << size.columns << " x " << size.rows << " cells of "
                       << size.width << " x " << size.height << " pixels) differ from the headless runner's picture";

    // Detail 300: the animation, whose changes are many times the prompt's, goes on around the
    // hub at the middle of the picture. Esc then ends it.
    for (const char* key : {"3", "0", "0", "Return"}) EXPECT_TRUE(run.type(key));
    if (shown) {
        bool hub = false;
        for (auto until = std::chrono::steady_clock::now() + 10s; !hub && std::chrono::steady_clock::now() < until;)
            hub = showsHub(surfaceShown(run.grab(), *shown));
        EXPECT_TRUE(hub) << "the animation in " << terminal.name << " is not where the picture was";
    }
    EXPECT_TRUE(run.type("Escape"));
    EXPECT_TRUE(waitForFile(run.scratch + "/after", deadline + 20s)) << "the program did not end on Esc";
    EXPECT_EQ(readText(run.scratch + "/after"), readText(run.scratch + "/before")) << "stty -a before and after";
    if (terminal.complaint) {
        EXPECT_EQ(readText(run.log).find(terminal.complaint), std::string::npos) << terminal.name << " complained:\n"
                                                                                 << readText(run.log);
    }
}

// A folder that the terminal's user (nobody, under the compositor) can read and write, with the
// program and the size probe in it.
std::optional<std::string> makeScratch() {
    char name[] = "/tmp/whirl-terminal-XXXXXX";
    if (mkdtemp(name) == nullptr) return std::nullopt;
    const std::string scratch = name;
    chmod(scratch.c_str(), 0777);
    std::error_code failed;
    for (const char* file : {"whirl", "tests/e2e/whirl_terminal_size_probe"}) {
        const std::string copy = scratch + "/" + std::filesystem::path(file).filename().string();
        std::filesystem::copy_file(std::string(WHIRL_BINARY_DIR) + "/" + file, copy, failed);
        if (failed) return std::nullopt;
        chmod(copy.c_str(), 0755);
    }
    return scratch;
}

// The terminal on a virtual X server, started with its arguments and the shell command.
void runOnX(const Terminal& terminal, const std::vector<std::string>& arguments, const std::string& title,
            std::vector<std::pair<std::string, std::string>> environment = {}) {
    if (access(terminal.program, X_OK) != 0)
        GTEST_SKIP() << terminal.name << " (Debian package " << terminal.package << ") is not installed";
    VirtualDisplay display;
    std::string reason;
    if (!display.start(1280, 1024, reason)) GTEST_SKIP() << "no virtual X server: " << reason;
    const std::optional<std::string> scratch = makeScratch();
    ASSERT_TRUE(scratch) << "cannot make a scratch folder with the program in it";
    const std::string script = scriptFor(*scratch, *scratch + "/whirl", *scratch + "/whirl_terminal_size_probe");
    const pid_t child = fork();
    if (child == 0) {
        setenv("DISPLAY", display.name().c_str(), 1);
        unsetenv("WINDOWID");
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        const int nothing = open("/dev/null", O_RDWR);
        const int log = open((*scratch + "/terminal.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(log, 2);
        std::vector<std::string> all{terminal.program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        all.insert(all.end(), {"sh", "-c", script});
        std::vector<char*> argv;
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(terminal.program, argv.data());
        _exit(127);
    }
    ASSERT_GT(child, 0);
    const auto window = display.waitForWindow(title, 20s);
    TerminalRun run;
    run.scratch = *scratch;
    run.log = *scratch + "/terminal.log";
    run.type = [&](const std::string& key) { return window && display.typeKeys(*window, {key}); };
    run.window = [&] { return window ? display.areaOf(*window) : std::nullopt; };
    run.grab = [&] { return display.grab(); };
    if (window)
        runInTerminal(terminal, run);
    else
        ADD_FAILURE() << "no " << terminal.name << " window";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove_all(*scratch);
}

TEST(TerminalInXterm, ShowsThePromptAsTheHeadlessRunnerAndGivesTheTerminalBack) {
    // xterm's own font is 6 x 13 pixels: 110 x 40 cells hold the 640 x 480 picture whole above
    // the last row, in an image of 660 x 504 pixels (rows of six) with the picture centred.
    const Terminal xterm{"xterm", "/usr/bin/xterm", "xterm", true};
    runOnX(xterm,
           {"-ti", "vt340", "-fn", "fixed", "-geometry", "110x40+0+0", "-b", "0", "+sb", "-bw", "0", "-T",
            "whirl-in-xterm", "-e"},
           "whirl-in-xterm");
}

TEST(TerminalInXterm, FillsALargerTerminal) {
    // 166 x 58 cells of 6 x 13: an image of 996 x 738 pixels (rows of six) above the last row,
    // which the picture fills at 984 x 738 rather than standing at 640 x 480 in its middle.
    const Terminal xterm{"xterm", "/usr/bin/xterm", "xterm", true};
    runOnX(xterm,
           {"-ti", "vt340", "-fn", "fixed", "-geometry", "166x58+0+0", "-b", "0", "+sb", "-bw", "0", "-T",
            "whirl-in-a-large-xterm", "-e"},
           "whirl-in-a-large-xterm");
}

TEST(TerminalInMlterm, ShowsThePromptAsTheHeadlessRunnerAndGivesTheTerminalBack) {
    const Terminal mlterm{"mlterm", "/usr/bin/mlterm", "mlterm", true};
    runOnX(mlterm, {"--sb=false", "-bg", "black", "-fg", "grey", "-g", "100x34+0+0", "-T", "whirl-in-mlterm", "-e"},
           "whirl-in-mlterm");
}

TEST(TerminalInKitty, ShowsThePromptAsTheHeadlessRunnerAndGivesTheTerminalBack) {
    // kitty draws with OpenGL: Mesa's software renderer here.
    const Terminal kitty{"kitty", "/usr/bin/kitty", "kitty", false, "[PARSE ERROR]"};
    runOnX(kitty,
           {"--config", "NONE", "-o", "initial_window_width=1000", "-o", "initial_window_height=700", "-o",
            "remember_window_size=no", "-o", "placement_strategy=top-left", "--title", "whirl-in-kitty"},
           "whirl-in-kitty", {{"LIBGL_ALWAYS_SOFTWARE", "1"}});
}

// Runs tmux on its own server (its socket in the folder) with the arguments; its output.
std::optional<std::string> tmux(const std::string& folder, std::vector<std::string> arguments) {
    std::vector<std::string> all{"/usr/bin/tmux", "-S", folder + "/socket", "-f", "/dev/null"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const std::string out = folder + "/tmux.out";
    const pid_t child = fork();
    if (child == 0) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "TMUX", "KITTY_WINDOW_ID", "TERM_PROGRAM"})
            unsetenv(name);
        setenv("TERM", "xterm-256color", 1);
        const int nothing = open("/dev/null", O_RDWR);
        const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(nothing, 0);
        dup2(file, 1);
        dup2(nothing, 2);
        std::vector<char*> argv;
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(all[0].c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return readText(out);
}

// A row's text with its blanks run together and none at the ends.
std::string words(const std::string& row) {
    std::string joined;
    for (const char c : row)
        if (c != ' ' || (!joined.empty() && joined.back() != ' ')) joined += c;
    return joined.substr(0, joined.find_last_not_of(' ') + 1);
}

// In tmux (3.3 shows no images), by default: symbols, with the start-up lines and the prompt
// with its cursor readable in tmux's own copy of the screen.
TEST(TerminalInTmux, TheTextCanBeRead) {
    if (access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux (Debian package tmux) is not installed";
    const std::optional<std::string> scratch = makeScratch();
    ASSERT_TRUE(scratch) << "cannot make a scratch folder with the program in it";
    ASSERT_TRUE(
        tmux(*scratch, {"new-session", "-d", "-x", "80", "-y", "24", *scratch + "/whirl --terminal; sleep 30"}));
    const auto pane = [&] { return tmux(*scratch, {"capture-pane", "-p"}).value_or(""); };
    const auto shows = [&](const std::string& text) {
        for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(50ms))
            if (pane().find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(shows("Press [Enter] now to begin")) << pane();
    EXPECT_TRUE(tmux(*scratch, {"send-keys", "Space"}));
    EXPECT_TRUE(shows("New detail:?")) << pane();
    std::istringstream rows(pane());
    std::vector<std::string> text;
    for (std::string row; std::getline(rows, row) && text.size() < 8;)
        if (!text.empty() || !words(row).empty()) text.push_back(words(row));
    const std::vector<std::string> lines{"Press [Esc] to exit",
                                         "Press [Enter] to change",
                                         "Press [Space] to set detail",
                                         "Press [Tab] to set mode",
                                         "",
                                         "Press [Enter] now to begin",
                                         "Current detail: 150",
                                         "New detail:? \u2588"};
    EXPECT_EQ(text, lines) << pane();
    tmux(*scratch, {"send-keys", "Escape"});
    tmux(*scratch, {"kill-server"});
    std::filesystem::remove_all(*scratch);
}

TEST(TerminalInFoot, ShowsThePromptAsTheHeadlessRunnerAndGivesTheTerminalBack) {
    const Terminal foot{"foot", "/usr/bin/foot", "foot", true};
    if (access(foot.program, X_OK) != 0) GTEST_SKIP() << "foot (Debian package foot) is not installed";
    SwayDesktop sway;
    std::string reason;
    if (!sway.start(1024, 768, reason)) GTEST_SKIP() << "the compositor could not start: " << reason;
    const std::optional<std::string> scratch = makeScratch();
    ASSERT_TRUE(scratch) << "cannot make a scratch folder with the program in it";
    const std::string script = scriptFor(*scratch, *scratch + "/whirl", *scratch + "/whirl_terminal_size_probe");
    std::ofstream(*scratch + "/run.sh") << script << "\n";
    ASSERT_TRUE(sway.command("exec foot --app-id whirl-in-foot sh " + *scratch + "/run.sh"));
    const std::optional<WaylandWindow> window = sway.waitForWindow("whirl-in-foot", 20s);
    TerminalRun run;
    run.scratch = *scratch;
    run.type = [&](const std::string& key) { return sway.type({"-k", key}); };
    run.window = [&]() -> std::optional<Area> {
        const std::optional<WaylandWindow> now = sway.window("whirl-in-foot");
        if (!now) return std::nullopt;
        return now->content;
    };
    run.grab = [&] { return sway.grab(); };
    if (window)
        runInTerminal(foot, run);
    else
        ADD_FAILURE() << "no foot window";
    sway.command("[app_id=whirl-in-foot] kill");
    std::filesystem::remove_all(*scratch);
}

}  // namespace
}  // namespace whirl::e2e
