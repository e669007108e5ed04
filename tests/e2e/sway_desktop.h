#pragma once
// A Wayland desktop of its own for the end-to-end tests: a compositor (sway) on its headless
// output with the processor's renderer, so no X server, screen or graphics card is needed, and
// what a person does and sees there (typing, resizing, closing, looking at the screen).
//  - sway refuses to run as root: run as root, the compositor and everything that talks to it
//    run as the user nobody, in a session folder (XDG_RUNTIME_DIR) of that user's own.
//  - Pictures come from grim, keys from wtype (a virtual keyboard of its own per call), the
//    window's place and state from swaymsg's tree, read with jq.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"
#include "x_desktop.h"

namespace whirl::e2e {

// The program's window as the compositor has it.
struct WaylandWindow {
    std::string title, appId;
    Area content;  // the window's own pixels on the screen, without the compositor's frame
    bool fullScreen = false;
    bool operator==(const WaylandWindow&) const = default;
};

class SwayDesktop {
public:
    SwayDesktop() = default;
    ~SwayDesktop();  // the compositor is ended, its folder removed
    SwayDesktop(const SwayDesktop&) = delete;
    SwayDesktop& operator=(const SwayDesktop&) = delete;

    // Starts the compositor with outputs (HEADLESS-1, HEADLESS-2 ...) of the size given (in device
    // pixels) at the scale given; false with the reason when it cannot (not installed, or it does
    // not start here).
    bool start(int width, int height, std::string& reason, double scale = 1, int outputs = 1);
    // Starts the compositor in windows of another one (WL-1, WL-2 ...), whose window closed
    // unplugs its output.
    bool startInside(const SwayDesktop& host, int outputs, std::string& reason);
    // Ends the compositor as a crash would, at once.
    void crash();

    // Prepares the run to show its window here: the program (the build's whirl, or the one named)
    // copied, under another name, where the session's user can run it; the session's variables.
    // DISPLAY stays as the run is started with it.
    void prepare(ProgramRun& program, ProgramRun::Environment& environment,
                 const std::string& programName = "whirl") const;

    // The window of the application id, waiting up to the limit for it to be mapped.
    std::optional<WaylandWindow> waitForWindow(const std::string& appId, std::chrono::milliseconds limit) const;
    std::optional<WaylandWindow> window(const std::string& appId) const;

    // The whole screen, or one output (by its name); no pixels when it cannot be shot (an output
    // turned off).
    Picture grab(const std::string& output = "") const;
    // Types into the focused window: wtype's arguments, e.g. {"-M", "alt", "-k", "Return"}.
    bool type(const std::vector<std::string>& arguments) const;
    // A sway command, e.g. "[app_id=whirl] kill"; false when sway refused it.
    bool command(const std::string& text) const;
    // Whether the output is on, as sway has it; nothing when there is no such output.
    std::optional<bool> outputActive(const std::string& output) const;

private:
    bool launch(const std::string& outputConfig, const std::vector<std::pair<std::string, std::string>>& backend,
                std::string& reason);
    // Runs the tool as the session's user, with the session's variables; its standard output.
    std::optional<std::string> run(const std::vector<std::string>& arguments) const;

    pid_t compositor = -1;
    uid_t user = 0;
    gid_t group = 0;
    bool switchUser = false;
    std::string folder, waylandDisplay, swaySocket;
};

}  // namespace whirl::e2e
