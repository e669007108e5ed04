/*
 * Runs a private sway session for a test and drives it through command-line tools. Both start
 * functions build their settings and hand them to launch, which makes a session folder, forks sway
 * and waits until its sockets answer. The folder, the socket names found there and the chosen user
 * are the state that the later calls rely on, so a start must have succeeded before them. Windows,
 * pictures, keys and commands all go through run, which forks one tool per call with the session's
 * variables and collects its output.
 */
#include "sway_desktop.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "user_switch.h"

namespace whirl::e2e {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Looks for an executable file of that name in the folders of PATH, so that a missing tool gives a
// clear reason before anything is forked. Empty entries are passed over.
bool onPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// The last line that is not empty, as the closing message of sway's log for a failure's reason;
// empty when the file cannot be read.
std::string lastLine(const std::string& path) {
    std::ifstream file(path);
    std::string line, last;
    while (std::getline(file, line))
        if (!line.empty()) last = line;
    return last;
}

}  // namespace

// Asks sway to end and polls for up to 200 x 10 ms, 2 s. Once waitpid has reaped it, signal 0
// finds no such process and SIGKILL is left out; otherwise it is killed and reaped. The folder
// goes last, as sway has its sockets and log in it.
SwayDesktop::~SwayDesktop() {
    if (compositor > 0) {
        kill(compositor, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200 && waitpid(compositor, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
        if (kill(compositor, 0) == 0) {
            kill(compositor, SIGKILL);
            waitpid(compositor, &status, 0);
        }
    }
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
}

// Writes one config line per output, such as "output HEADLESS-1 resolution 1024x768 scale 1", and
// has the headless backend make the same number of outputs, so that the names match.
bool SwayDesktop::start(int width, int height, std::string& reason, double scale, int outputs) {
    std::ostringstream config;
    for (int output = 1; output <= outputs; ++output)
        config << "output HEADLESS-" << output << " resolution " << width << "x" << height << " scale " << scale << "\n";
    return launch(config.str(), {{"WLR_BACKENDS", "headless"}, {"WLR_HEADLESS_OUTPUTS", std::to_string(outputs)}},
                  reason);
}

// The host's socket is given as an absolute path, because the inner compositor gets its own folder
// as XDG_RUNTIME_DIR and a bare name would be looked for there.
bool SwayDesktop::startInside(const SwayDesktop& host, int outputs, std::string& reason) {
    if (host.compositor <= 0) {
        reason = "the compositor to run in is not running";
        return false;
    }
    return launch("", {{"WLR_BACKENDS", "wayland"}, {"WLR_WL_OUTPUTS", std::to_string(outputs)},
                       {"WAYLAND_DISPLAY", host.folder + "/" + host.waylandDisplay}},
                  reason);
}

bool SwayDesktop::launch(const std::string& outputConfig, const std::vector<std::pair<std::string, std::string>>& backend,
                         std::string& reason) {
    for (const char* tool : {"sway", "swaymsg", "grim", "wtype", "jq"})
        if (!onPath(tool)) {
            reason = std::string(tool) + " is not installed";
            return false;
        }
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) {
            reason = "the compositor refuses root, and there is no user nobody to run it as";
            return false;
        }
        switchUser = true;
        user = nobody->pw_uid;
        group = nobody->pw_gid;
    } else {
        user = getuid();
        group = getgid();
    }
    char name[] = "/tmp/whirl-sway-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        reason = "cannot make a session folder";
        return false;
    }
    folder = name;
    // A folder made by root belongs to root, and sway as nobody could not create its sockets in
    // it.
    if ((switchUser && chown(folder.c_str(), user, group) != 0) || chmod(folder.c_str(), 0700) != 0) {
        reason = "cannot give the session folder to its user";
        return false;
    }
    const std::string config = folder + "/config", log = folder + "/sway.log";
    std::ofstream(config) << outputConfig << "xwayland disable\n";
    chmod(config.c_str(), 0644);

    compositor = fork();
    if (compositor == 0) {
        setsid();
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // Cleared before the backend's variables are set, since WAYLAND_DISPLAY can be among
        // those; the other order would take the host's socket away again.
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "I3SOCK"}) unsetenv(variable);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        setenv("HOME", folder.c_str(), 1);
        setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
        setenv("WLR_RENDERER", "pixman", 1);
        for (const auto& [variable, value] : backend) setenv(variable.c_str(), value.c_str(), 1);
        if (switchUser) becomeUser(user, group);
        // Ends with the test, even one killed at its time limit (after the change of user, which
        // would clear it).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execlp("sway", "sway", "-c", config.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails. It leaves without the exit handlers and stream flushing of
        // the test process that the child was copied from.
        _exit(127);
    }
    if (compositor < 0) {
        reason = "cannot start a process for sway";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // The process is reaped here, so its number is dropped; the destructor would otherwise
        // signal a number that may belong to another process by then.
        if (waitpid(compositor, &status, WNOHANG) == compositor) {
            compositor = -1;
            reason = "sway ended at once: " + lastLine(log);
            return false;
        }
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored)) {
            const std::string file = entry.path().filename();
            // The socket has a lock file beside it, as wayland-1 has wayland-1.lock, which must
            // not be taken for the display's name.
            if (file.starts_with("wayland-") && !file.ends_with(".lock")) waylandDisplay = file;
            if (file.starts_with("sway-ipc.")) swaySocket = entry.path();
        }
        // A socket's file can exist before sway answers on it, so the session counts as started
        // only when a request succeeds.
        if (!waylandDisplay.empty() && !swaySocket.empty() && run({"swaymsg", "-t", "get_version"})) return true;
        std::this_thread::sleep_for(20ms);
    }
    reason = "sway did not open its session within 10 s: " + lastLine(log);
    return false;
}

// With the process reaped and its number reset, the destructor has just the folder left to remove,
// and startInside refuses this desktop as a host.
void SwayDesktop::crash() {
    if (compositor <= 0) return;
    kill(compositor, SIGKILL);
    int status = 0;
    waitpid(compositor, &status, 0);
    compositor = -1;
}

void SwayDesktop::prepare(ProgramRun& program, ProgramRun::Environment& environment,
                          const std::string& programName) const {
    // Named otherwise, so that the application id cannot come from the file's name.
    const std::string copy = folder + "/program-under-test";
    std::error_code ignored;
    fs::copy_file(std::string(WHIRL_BINARY_DIR) + "/" + programName, copy, fs::copy_options::overwrite_existing,
                  ignored);
    chmod(copy.c_str(), 0755);
    program.runAs(copy, switchUser ? user : getuid(), switchUser ? group : getgid());
    environment.emplace_back("XDG_RUNTIME_DIR", folder);
    environment.emplace_back("WAYLAND_DISPLAY", waylandDisplay);
    environment.emplace_back("HOME", folder);
}

// The tool's whole standard output, or nothing when the pipe or fork fails, the tool cannot be
// executed, a signal ends it or its exit status is not 0. Its standard input is /dev/null, so data
// for a tool has to come from a file or its arguments.
std::optional<std::string> SwayDesktop::run(const std::vector<std::string>& arguments) const {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return std::nullopt;
    const pid_t tool = fork();
    if (tool == 0) {
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(pipeEnds[1], 1);
        dup2(nothing, 2);
        close(pipeEnds[0]);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        setenv("WAYLAND_DISPLAY", waylandDisplay.c_str(), 1);
        setenv("SWAYSOCK", swaySocket.c_str(), 1);
        setenv("HOME", folder.c_str(), 1);
        if (switchUser) becomeUser(user, group);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held this end open, the read below would not come to an end of file after
    // the tool exits.
    close(pipeEnds[1]);
    if (tool < 0) {
        close(pipeEnds[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    // Waited for after reading to the end: a tool with more output than the pipe holds would block
    // in its write, and waiting first would hang both.
    waitpid(tool, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

// Saves sway's tree to a file for jq, which prints three lines for the first match: title,
// application id and five numbers. Nothing is returned when no window matches.
std::optional<WaylandWindow> SwayDesktop::window(const std::string& appId) const {
    const auto tree = run({"swaymsg", "-r", "-t", "get_tree"});
    if (!tree) return std::nullopt;
    const std::string treeFile = folder + "/tree.json";
    std::ofstream(treeFile, std::ios::binary) << *tree;
    chmod(treeFile.c_str(), 0644);
    // window_rect is relative to rect, so their sum is the place on the screen: a rect.x of 100
    // with a window_rect.x of 2 gives 102.
    const auto fields =
        run({"jq", "-r", "--arg", "id", appId,
             "first(.. | objects | select(.app_id? == $id and .window_rect.width > 0)) | .name, .app_id, "
             "\"\\(.rect.x + .window_rect.x) \\(.rect.y + .window_rect.y) \\(.window_rect.width) "
             "\\(.window_rect.height) \\(.fullscreen_mode)\"",
             treeFile});
    if (!fields || fields->empty()) return std::nullopt;
    std::istringstream lines(*fields);
    WaylandWindow found;
    int fullScreenMode = 0;
    // Title and id are read as whole lines because a title may hold spaces.
    std::getline(lines, found.title);
    std::getline(lines, found.appId);
    if (!(lines >> found.content.x >> found.content.y >> found.content.width >> found.content.height >> fullScreenMode))
        return std::nullopt;
    found.fullScreen = fullScreenMode != 0;
    return found;
}

std::optional<WaylandWindow> SwayDesktop::waitForWindow(const std::string& appId,
                                                        std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The window is looked for before the time is checked, so even a limit of 0 gets one look.
    for (;;) {
        if (auto found = window(appId)) return found;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(50ms);
    }
}

Picture SwayDesktop::grab(const std::string& output) const {
    Picture picture;
    const auto shot = output.empty() ? run({"grim", "-t", "ppm", "-"}) : run({"grim", "-t", "ppm", "-o", output, "-"});
    if (!shot) return picture;
    // P6, width, height, 255, one blank, then the pixels as red, green, blue bytes.
    std::istringstream header(*shot);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    if (!(header >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255 || width <= 0 ||
        height <= 0)
        return picture;
    // Reading stops right after the maximum, and one blank follows. "P6", "1024 768" and "255" on
    // lines of their own take 16 bytes: the position is 15, and the pixels start at 16.
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A cut-off picture is refused before its bytes are read: 1024 x 768 needs 16 + 3 * 786432 =
    // 2359312 bytes.
    if (shot->size() < start + 3 * count) return picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(count);
    // Unsigned, so that values above 127 do not turn negative when widened; the bytes FF 80 00
    // become 0xFF8000.
    const auto* bytes = reinterpret_cast<const unsigned char*>(shot->data() + start);
    for (std::size_t i = 0; i < count; ++i)
        picture.pixels[i] = std::uint32_t{bytes[3 * i]} << 16 | std::uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2];
    return picture;
}

bool SwayDesktop::type(const std::vector<std::string>& arguments) const {
    // Each call brings a keyboard of its own: a pause first, so that the window takes it before
    // the keys come, and one after, so that the last release arrives before it goes.
    std::vector<std::string> all{"wtype", "-s", "400"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.insert(all.end(), {"-s", "100"});
    return run(all).has_value();
}

// False when swaymsg fails or when its answer reports failure for a command in the text.
bool SwayDesktop::command(const std::string& text) const {
    const auto answer = run({"swaymsg", text});
    return answer && answer->find("\"success\": false") == std::string::npos;
}

// jq prints nothing for an unknown name, which gives no value, as distinct from false for an
// output that is turned off.
std::optional<bool> SwayDesktop::outputActive(const std::string& output) const {
    const auto outputs = run({"swaymsg", "-r", "-t", "get_outputs"});
    if (!outputs) return std::nullopt;
    const std::string file = folder + "/outputs.json";
    std::ofstream(file, std::ios::binary) << *outputs;
    chmod(file.c_str(), 0644);
    const auto active = run({"jq", "-r", "--arg", "name", output, ".[] | select(.name == $name) | .active", file});
    if (!active || active->empty()) return std::nullopt;
    return active->starts_with("true");
}

}  // namespace whirl::e2e
