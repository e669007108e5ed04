/*
 * Opens the display that was asked for and falls back from a window to the terminal. The
 * constructor makes just one of the two objects; a set terminal pointer is what tells openDisplay
 * that no fallback is left to try.
 */
#include "programs/whirl/display_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace whirl {

namespace {

// An empty or unknown name gives no mode, and useTerminal passes that absence on in its settings.
std::optional<PictureMode> pictureNamed(const std::string& name) {
    for (const PictureMode mode : {PictureMode::sixel, PictureMode::kitty, PictureMode::iterm2, PictureMode::symbols})
        if (name == pictureModeName(mode)) return mode;
    return std::nullopt;
}

// Standard error sent to the null device for as long as it lives.
class SilencedErrors {
public:
    SilencedErrors() {
        // Text already buffered still belongs on the real standard error, so it goes out before
        // the descriptor is redirected.
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    ~SilencedErrors() {
        // Flushed while the descriptor still leads to the null device; after the dup2 below, the
        // buffered complaints would appear after all.
        std::fflush(stderr);
        if (saved >= 0) {
            dup2(saved, STDERR_FILENO);
            ::close(saved);
        }
    }
    // A copy would restore and close the same saved descriptor a second time.
    SilencedErrors(const SilencedErrors&) = delete;
    SilencedErrors& operator=(const SilencedErrors&) = delete;

private:
    int saved = -1;
};

}  // namespace

ChosenDisplay::ChosenDisplay(const DisplayChoice& choice) : picture(pictureNamed(choice.picture)) {
    if (choice.terminal)
        useTerminal({});
    else
        window = std::make_unique<SdlWindow>(
            WindowSettings{choice.wholeScales ? PictureScales::wholeOnly : PictureScales::fitting, choice.fullScreen});
}

ChosenDisplay::~ChosenDisplay() = default;

void ChosenDisplay::useTerminal(std::string notice) {
    TerminalSettings settings;
    settings.mode = picture;
    settings.notice = std::move(notice);
    terminal = std::make_unique<TerminalDisplay>(std::move(settings));
}

bool ChosenDisplay::openDisplay(const Screen& screen, std::string& reason) {
    if (terminal || !standardStreamsAreATerminal()) return active().openDisplay(screen, reason);
    {
        // The terminal takes over if the window cannot open: the window's complaint is replaced
        // by the terminal's notice.
        const SilencedErrors silenced;
        if (window->openDisplay(screen, reason)) return true;
    }
    // The silencing block has ended, so standard error works again before the terminal display
    // opens. The reason goes into the notice first, because the second openDisplay receives the
    // same string to write to.
    window->restoreBreakChecking();
    useTerminal("whirl: drawing in the terminal: no graphical display (" + reason + ")");
    terminal->disableBreakChecking();
    return terminal->openDisplay(screen, reason);
}

}  // namespace whirl
