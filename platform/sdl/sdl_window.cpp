#include "platform/sdl/sdl_window.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/host/local_time.h"
#include "platform/host/quiet_errors.h"
#include "platform/host/standard_streams.h"
#include "platform/sdl/sdl_display_connection.h"
#include "platform/sdl/sdl_renderer_choice.h"
#include "platform/sdl/sdl_window_impl.h"
#include "platform/sdl/sdl_window_manager.h"

namespace whirl {

bool SdlWindow::Impl::open(const Screen& screen, std::string& reason) {
    prepareHints();
    int started = 0;
    {
        const QuietErrors quiet;
        started = startVideo();
    }
    if (started != 0) {
        reason = SDL_GetError();
        return false;
    }
    videoStarted = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || (showsNothing(driver) && !namedByUser(driver))) {
        reason = std::string("no display is available (SDL offers only its invisible \"") + (driver ? driver : "?") +
                 "\" video driver)";
        return false;
    }
    window = SDL_CreateWindow("WHIRL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screenWidth, screenHeight,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        reason = std::string("cannot create the window: ") + SDL_GetError();
        return false;
    }

    if (!choosePictureRoute(driver, reason)) return false;
    // After the renderer, which may have made the window afresh. (The icon waits for the first
    // picture.)
    SDL_SetWindowMinimumSize(window, screenWidth, screenHeight);
    managed = hasWindowManager(window);
    coversDisplay = false;
    // Sized and placed while still hidden, so that the window system places it once, and again
    // if the frame turns out other than guessed when the window manager tells it.
    placedFrame = frame();
    placeWindow(placedFrame);
    SDL_ShowWindow(window);
    // The window manager's frame is looked at from the first pump on, after the first picture.
    frameDeadline = monotonicNow() + frameWait;
    // Shown first, so that Alt+Enter goes back to the window as placed.
    if (settings.fullScreen) toggleFullScreen();
    surface = &screen;
    connection.attach(window);
    SDL_StartTextInput();
    keys = KeyTranslator{};
    // The first step's picture follows within a step. Through the image shared with X (or the
    // compositor) one sent now would still be on its way then, and the step's picture would wait
    // for the next step.
    if (route->showsAtOnce()) refresh();
    return true;
}

// The picture's way, once for the window (sdl_picture_route.h). Without a graphics card, on X the
// scaler draws into an image shared with the server, or else into the window's own image, and
// SDL's renderer would only make an image of its own first; on Wayland into buffers shared with
// the compositor, where SDL's only way is OpenGL on a rasteriser that draws the whole picture
// every time. Otherwise through SDL's renderer; but where that is SDL's software renderer, into
// the image shared with X or the window's own, as without a graphics card.
bool SdlWindow::Impl::choosePictureRoute(std::string_view driver, std::string& reason) {
    const bool onTheProcessor = drawsOnTheProcessor();
    if (driver == "wayland" && onTheProcessor) route = waylandBuffersRoute(window);
    if (driver == "x11" && onTheProcessor) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        route = x11SharedImageRoute(window);
        if (route == nullptr) route = windowImageRoute(window);
    }
    if (route != nullptr) return true;
    // Before the window is placed: a renderer may make the window afresh.
    renderer = createRenderer(window);
    if (renderer == nullptr) {
        reason = std::string("cannot draw into the window: ") + SDL_GetError();
        return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0) {
        route = x11SharedImageRoute(window);
        if (route == nullptr) route = windowImageRoute(window);
        if (route != nullptr) return true;
    }
    route = rendererRoute(renderer, settings.scales);
    throughRenderer = route != nullptr;
    if (route == nullptr) reason = std::string("cannot make the picture's texture: ") + SDL_GetError();
    return route != nullptr;
}

void SdlWindow::Impl::close() {
    if (videoStarted) SDL_StopTextInput();
    // Before the window it draws into goes.
    route.reset();
    throughRenderer = false;
    scaler.reset();
    pictureWaiting = wholeWaiting = false;
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    iconSet = false;
    renderer = nullptr;
    window = nullptr;
    surface = nullptr;
    connection.detach();
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted = false;
    closeBell(bell);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}
SdlWindow::SdlWindow(WindowSettings settings) : impl(std::make_unique<Impl>()) { impl->settings = settings; }

SdlWindow::~SdlWindow() {
    closeDisplay();
    restoreBreakChecking();
}

bool SdlWindow::openDisplay(const Screen& screen, std::string& reason) {
    if (impl->window) {
        impl->surface = &screen;
        return true;
    }
    if (impl->open(screen, reason)) return true;
    std::fprintf(stderr, "whirl: cannot open the display: %s\n", reason.c_str());
    impl->close();
    impl->displayFailed = true;
    return false;
}

void SdlWindow::closeDisplay() { impl->close(); }

bool SdlWindow::displayFailed() const { return impl->displayFailed; }
void SdlWindow::pace(int segments) {
    const std::int64_t step = completedStep(impl->pacer, segments);
    impl->pumpGate.paced(step != 0);
    if (step == 0) return;
    // The step's picture goes out before its lead is slept off, not a step late.
    if (impl->window != nullptr) impl->refresh();
    const std::int64_t delay = paceDelay(impl->pacer, step, monotonicNow());
    if (delay > 0) sleepFor(delay);
}

void SdlWindow::soundBell() { whirl::soundBell(impl->bell); }

TimeOfDay SdlWindow::timeOfDay() { return localTimeOfDay(); }

// Nobody can be typing into the standard input that a desktop launcher gives: the program runs as
// from a terminal.
bool SdlWindow::isConsole(StandardStream stream) { return isTerminal(stream) || startedWithoutATerminal(); }
int SdlWindow::readStandardInput() { return readStandardInputByte(); }
void SdlWindow::writeStandardOutput(std::string_view bytes) { writeStandardOutputBytes(bytes); }
void SdlWindow::flushStandardOutput() { flushStandardOutputBuffer(); }
bool SdlWindow::standardOutputClosed() { return whirl::standardOutputClosed(); }

void SdlWindow::disableBreakChecking() { switchBreakCheckingOff(impl->breakChecking); }
void SdlWindow::restoreBreakChecking() { whirl::restoreBreakChecking(impl->breakChecking); }

SDL_Window* SdlWindow::sdlWindow() const { return impl->window; }

}  // namespace whirl
