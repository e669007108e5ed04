/*
 * Opens an SDL2 window of the screen's size, turns its events into entries in the caller's
 * KeyboardQueue and reads the time from the system clock. The SDL handles live in Impl, which
 * openDisplay fills in. pumpEvents drains what SDL has gathered without waiting, and waitForKey
 * sleeps briefly before doing the same.
 */
#include "platform/sdl_window.h"

#include <SDL.h>
#include <unistd.h>

#include <ctime>

#include "services/keyboard.h"
#include "services/screen.h"

namespace whirl {

// FIXME: first cut; scaling, pacing, key translation and the bell still to come.
struct SdlWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    const Screen* surface = nullptr;
};

SdlWindow::SdlWindow() : impl(new Impl) {}
SdlWindow::~SdlWindow() {
    closeDisplay();
    delete impl;
}

// A failure puts SDL's own message in reason. When SDL started but the window failed, SDL stays up
// until closeDisplay or the destructor shuts it down.
bool SdlWindow::openDisplay(const Screen& screen, std::string& reason) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    impl->window = SDL_CreateWindow("WHIRL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screenWidth, screenHeight, 0);
    if (!impl->window) {
        reason = SDL_GetError();
        return false;
    }
    impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
    impl->texture = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      screenWidth, screenHeight);
    impl->surface = &screen;
    return true;
}

void SdlWindow::closeDisplay() {
    if (impl->window) SDL_DestroyWindow(impl->window);
    // The destructor closes again after an explicit close; the null keeps the window from being
    // destroyed twice.
    impl->window = nullptr;
    SDL_Quit();
}

void SdlWindow::pumpEvents(KeyboardQueue& queue) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) queue.endRequested = true;
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) queue.push(KeyPress::character(27));
    }
}

void SdlWindow::waitForKey(KeyboardQueue& queue) {
    // With a null event SDL leaves what arrived in its queue, so pumpEvents still finds it. The
    // wait ends after about 16 ms even without a key, so callers must check the queue themselves.
    SDL_WaitEventTimeout(nullptr, 16);
    pumpEvents(queue);
}

void SdlWindow::pace(int) {}
void SdlWindow::soundBell() {}

TimeOfDay SdlWindow::timeOfDay() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // Nanoseconds become hundredths of a second, 0..99: 345,000,000 gives 34.
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10000000)};
}

bool SdlWindow::isConsole(int descriptor) { return isatty(descriptor) == 1; }
void SdlWindow::disableBreakChecking() {}
void SdlWindow::restoreBreakChecking() {}

}  // namespace whirl
