#pragma once
// The program's window.
//  - Shows the surface in the screen palette, placed in the window as placePicture says: a whole
//    factor with a black border when the window is larger (resized or full screen) and that
//    factor fills enough of it, else the largest 4:3 picture that fits, drawn by the
//    PictureScaler (enlarged in blocks of whole pixels, never blended; scaled down, lines kept
//    whole, when a window manager made it smaller than its minimum of 640 x 480). Whole scales
//    only, if so asked. The first window takes the largest whole factor at which it and its
//    frame fit the usable desktop. Alt+Enter switches desktop full screen on and off (full
//    screen from the start if so asked); without a window manager to ask (a bare X server) the
//    window covers the display itself.
//  - The picture follows the surface by itself: the event pump refreshes it at most 60 times a
//    second, from the program's own thread, and a key wait keeps it fresh while it sleeps. While
//    the frame loop runs, the pacing holds it to 10,000 segments a second in steps of one
//    picture: once a step the drawing sleeps, then the pump reads the events and refreshes.
//  - With a graphics card the picture goes through the accelerated renderer, each picture a
//    texture update of the rectangle that changed; without one, on X, the scaler draws it into an
//    image shared with the server (or SDL's image of the window) with no renderer at all, and
//    OpenGL is never loaded; on Wayland into buffers shared with the compositor, also with no
//    renderer (SDL still loads OpenGL for every Wayland window, but nothing draws through it),
//    in device pixels at any output scale where the compositor allows, and through OpenGL on
//    the processor only where those cannot be had. On X the window is
//    black from the moment it shows.
//  - In a Wayland session the compositor comes first, its X server second (sdl_renderer_choice.h).
//    When the compositor goes away under the window, one line says so and the run ends as Esc
//    ends it, but with status 1.
//  - A driver that shows nothing (offscreen, dummy) counts as no display unless SDL_VIDEODRIVER
//    names it; without a display openDisplay says why on standard error, in one line with
//    nothing from the libraries, and returns false, and the run ends with status 1.
//  - Closing the window, SIGTERM and SIGHUP request the end, which the program takes as Esc; so
//    they do while the program waits for redirected standard input, which waits on the window
//    system's connection as well (a lost display then ends it at once, as it does any time).
//  - A standard stream is the console when it is a terminal; both are when the program was
//    started without a terminal at all (a desktop launcher), whose input nobody can type into.
#include <memory>

#include "platform/host/picture_fit.h"
#include "services/platform.h"

struct SDL_Window;

namespace whirl {

// How the window shows the picture.
struct WindowSettings {
    PictureScales scales = PictureScales::fitting;
    bool fullScreen = false;  // from the start
};

class SdlWindow : public Platform {
public:
    explicit SdlWindow(WindowSettings settings = {});
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    bool openDisplay(const Screen& screen, std::string& reason) override;
    void closeDisplay() override;
    bool displayFailed() const override;
    void pumpEvents(KeyboardQueue& queue) override;
    void waitForKey(KeyboardQueue& queue) override;
    void pace(int segments) override;
    void frameCompleted() override {}
    void soundBell() override;
    TimeOfDay timeOfDay() override;
    bool isConsole(StandardStream stream) override;
    int readStandardInput() override;
    int waitForStandardInput(KeyboardQueue& queue) override;
    void writeStandardOutput(std::string_view bytes) override;
    void flushStandardOutput() override;
    bool standardOutputClosed() override;
    void disableBreakChecking() override;
    void restoreBreakChecking() override;

    // The open window, or null; for tests that look at what it shows.
    SDL_Window* sdlWindow() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace whirl
