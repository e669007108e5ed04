#include <cstdio>

#include "platform/host/break_checking.h"
#include "platform/host/event_wait.h"
#include "platform/host/standard_streams.h"
#include "platform/sdl/sdl_display_connection.h"
#include "platform/sdl/sdl_window_impl.h"

namespace whirl {

void SdlWindow::Impl::handleEvent(const SDL_Event& event, KeyboardQueue& queue) {
    switch (event.type) {
        case SDL_QUIT:
            if (!displayFailed && displayConnectionLost(window)) {
                displayFailed = true;
                std::fprintf(stderr, "whirl: lost the display: the connection to the compositor is gone\n");
            }
            queue.endRequested = true;
            return;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) queue.endRequested = true;
            refreshDue = true;
            return;
        case SDL_RENDER_DEVICE_RESET:
            // The textures went with the device: the route is made again, with new ones.
            if (throughRenderer) {
                route.reset();
                route = rendererRoute(renderer, settings.scales);
            }
            refreshDue = true;
            return;
        case SDL_RENDER_TARGETS_RESET: refreshDue = true; return;
        default: break;
    }
    if (translateEvent(keys, event, queue) == KeyEffect::toggleFullScreen) toggleFullScreen();
}
void SdlWindow::pumpEvents(KeyboardQueue& queue) {
    if (endWasRequested()) queue.endRequested = true;
    if (impl->window == nullptr) return;
    const std::optional<PumpTurn> turn = impl->pumpGate.turn(monotonicNow);
    if (!turn) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) impl->handleEvent(event, queue);
    finishEvents(impl->keys, queue);
    impl->checkFrame();
    // A step's picture went out as the step ended.
    if (impl->refreshDue || (!turn->stepEnded && turn->now - impl->lastPresent >= presentInterval) ||
        (impl->pictureWaiting && impl->pictureTaken()))
        impl->refresh();
}

namespace {

// While a key is held on a display where SDL repeats it by the clock, the wait looks this often.
constexpr int heldKeyLookMilliseconds = 20;
// While the compositor has not taken all that was sent.
constexpr int unsentLookMilliseconds = 10;

bool aKeyIsHeld() {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int code = 0; code < count; ++code)
        if (state[code] != 0 && (code < SDL_SCANCODE_LCTRL || code > SDL_SCANCODE_RGUI)) return true;
    return false;
}

}  // namespace

bool SdlWindow::Impl::awaitEvents(KeyboardQueue& queue, bool watchInput) {
    bool handled = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        handleEvent(event, queue);
        handled = true;
    }
    finishEvents(keys, queue);
    checkFrame();
    if (refreshDue || (pictureWaiting && pictureTaken())) refresh();
    if (endWasRequested()) queue.endRequested = true;
    // What was handled may be what the caller waits for, or may have brought more.
    if (handled || queue.endRequested) return false;

    WaitSources sources{watchInput, connection.descriptor(), pictureWaiting && route ? route->descriptor() : -1, -1};
    // Without the connection's descriptor the events are looked at every so often.
    if (sources.display < 0)
        sources.timeoutMilliseconds = waitTimeoutMilliseconds;
    else if (connection.repeatsKeysItself() && aKeyIsHeld())
        sources.timeoutMilliseconds = heldKeyLookMilliseconds;
    switch (connection.prepareSleep()) {
        case DisplayConnection::Sleep::none: return false;
        case DisplayConnection::Sleep::brief: sources.timeoutMilliseconds = unsentLookMilliseconds; break;
        case DisplayConnection::Sleep::untilWoken: break;
    }
    const Woken woken = waitForSources(sources);
    connection.endSleep();
    if (woken == Woken::displayLost) {
        // Xlib ends the process on its own at the next look, and SDL asks a Wayland window
        // to quit; whatever does neither ends here the same way.
        while (SDL_PollEvent(&event)) handleEvent(event, queue);
        if (!displayFailed) {
            displayFailed = true;
            std::fprintf(stderr, "whirl: lost the display: its connection was closed\n");
        }
        queue.endRequested = true;
    }
    return woken == Woken::input;
}

void SdlWindow::waitForKey(KeyboardQueue& queue) {
    // The surface cannot change while the program waits: one picture now shows the prompt's
    // cursor, and only the window system's own events ask for another.
    impl->refresh();
    while (queue.empty() && !queue.endRequested) {
        if (impl->window != nullptr)
            impl->awaitEvents(queue, false);
        else if (endWasRequested())
            queue.endRequested = true;
        else
            waitForSources({.timeoutMilliseconds = waitTimeoutMilliseconds});
    }
    impl->pumpGate.waited(monotonicNow());
}

int SdlWindow::waitForStandardInput(KeyboardQueue& queue) {
    if (impl->window == nullptr || waitForSources({.standardInput = true, .timeoutMilliseconds = 0}) == Woken::input)
        return readStandardInputByte();
    // The wait may be long: the picture as it stands now, then only what the window system asks.
    impl->refresh();
    int got = inputInterrupted;
    while (!queue.endRequested)
        if (impl->awaitEvents(queue, true)) {
            got = readStandardInputByte();
            break;
        }
    impl->pumpGate.waited(monotonicNow());
    return got;
}

}  // namespace whirl
