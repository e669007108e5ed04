#pragma once
// The program drawn in a terminal: the fourth binding, beside the window, the screensaver and
// the page.
//  - The terminal is the console: its keys are the keyboard (decoded from raw mode), its screen
//    shows the picture (sixel, the kitty protocol, iTerm2 images or symbols; see
//    terminal_picture.h), and the program's text is drawn in the picture as in the window.
//  - Which picture: the one asked for, else the best the terminal shows: the kitty protocol or
//    iTerm2 images where libchafa's terminal database finds them, sixel when the terminal's
//    device attributes name it, symbols otherwise. Inside tmux or GNU screen, whatever the
//    outer terminal: sixel where the multiplexer's own attributes name it, else symbols (tmux
//    3.3 shows no images). Kitty images are edited in place only where the terminal names
//    itself kitty (XTVERSION); other terminals of its protocol get them whole.
//  - Where the terminal answers the query for synchronized output (DECRQM for mode 2026), each
//    picture goes between its begin and end marks, so that it shows whole, never torn.
//  - The size: the terminal's cells and, for pixel pictures, its cell size in pixels (from the
//    window size the terminal reports, else from asking it); SIGWINCH lays the picture out
//    afresh.
//  - The pacing holds the frame loop to 10,000 segments a second; pictures go out at most 60
//    times a second and only when the last one has been taken: when the terminal cannot keep up
//    (its output would block), pictures are left out, never the program's steps. Making
//    pictures takes at most a third of the time, so that large ones cannot slow the steps.
//  - SIGTERM, SIGHUP, SIGINT (which only another process can send, since Ctrl+C is a key here)
//    and the end of the terminal's input request the end, which the program takes as Esc; the
//    terminal is given back at every ending (terminal_session.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/terminal/terminal_picture.h"
#include "services/platform.h"

namespace whirl {

struct TerminalSettings {
    std::optional<PictureMode> mode;  // the picture asked for; otherwise the best one found
    int input = 0;                    // the terminal's descriptors
    int output = 1;
    // What tests and benchmarks fix instead of asking: the time of day, the terminal's grid and
    // what it does (with a grid given and no traits, kitty images are edited in place).
    std::optional<TimeOfDay> clock;
    std::optional<TerminalGrid> grid;
    std::optional<TerminalTraits> traits;
    // A line shown on the bottom row for a few seconds.
    std::string notice;
};

struct TerminalCounts {
    long picturesSent = 0;
    long picturesLeftOut = 0;  // due while the terminal was still taking the last one
    std::uint64_t bytesSent = 0;
    std::int64_t segmentsPaced = 0;  // the program's own pace
};

class TerminalDisplay : public Platform {
public:
    explicit TerminalDisplay(TerminalSettings settings = {});
    ~TerminalDisplay() override;
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    bool openDisplay(const Screen& screen, std::string& reason) override;
    void closeDisplay() override;
    void pumpEvents(KeyboardQueue& queue) override;
    void waitForKey(KeyboardQueue& queue) override;
    void pace(int segments) override;
    void frameCompleted() override {}
    void soundBell() override;
    TimeOfDay timeOfDay() override;
    bool isConsole(StandardStream) override { return true; }
    void disableBreakChecking() override;
    void restoreBreakChecking() override;

    // The picture in use once the display is open.
    PictureMode mode() const;
    const TerminalCounts& counts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Whether both standard streams are a terminal, as the terminal binding needs them.
bool standardStreamsAreATerminal();

}  // namespace whirl
