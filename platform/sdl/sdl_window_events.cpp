#include <poll.h>
#include <signal.h>

#include <cstdio>

#include "platform/host/break_checking.h"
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
            // The textures went with the device; the small one is made again when needed.
            if (smallTexture) SDL_DestroyTexture(smallTexture);
            smallTexture = nullptr;
            if (texture) SDL_DestroyTexture(texture);
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screenWidth,
                                        screenHeight);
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
    const bool paced = impl->pacedSincePump, stepEnded = impl->stepEnded;
    impl->pacedSincePump = impl->stepEnded = false;
    if (paced && !stepEnded) return;
    // Outside the frame loop (the line editor, discarding keys) every pump looks at the clock.
    const std::int64_t now = monotonicNow();
    if (!paced && now - impl->lastPump < pumpInterval) return;
    impl->lastPump = now;
    SDL_Event event;
    while (SDL_PollEvent(&event)) impl->handleEvent(event, queue);
    finishEvents(impl->keys, queue);
    impl->checkFrame();
    // A step's picture went out as the step ended.
    if (impl->refreshDue || (!stepEnded && now - impl->lastPresent >= presentInterval) ||
        (impl->pictureWaiting && impl->x11Picture.ready()))
        impl->refresh();
}

namespace {

// Waits, with no timeout, until a descriptor (-1: none) has something to read or an end signal
// arrives. The end signals are held back while the flag is looked at and let through only inside
// the wait, so that one arriving in between cannot be slept through.
void waitForDescriptors(int connection, int picture) {
    sigset_t ends, previous;
    sigemptyset(&ends);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, signal);
    sigprocmask(SIG_BLOCK, &ends, &previous);
    if (!endWasRequested()) {
        pollfd watched[2] = {{connection, POLLIN, 0}, {picture, POLLIN, 0}};
        ppoll(watched, 2, nullptr, &previous);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

void SdlWindow::waitForKey(KeyboardQueue& queue) {
    // The surface cannot change while the program waits: one picture now shows the prompt's
    // cursor, and only the window system's own events ask for another.
    impl->refresh();
    // On X the wait sleeps on the connections themselves until something comes: no timed wake-ups.
    const int connection = x11ConnectionOf(impl->window);
    while (queue.empty() && !queue.endRequested) {
        if (endWasRequested()) {
            queue.endRequested = true;
            break;
        }
        if (impl->window == nullptr) {
            sleepFor(waitTimeout);
            continue;
        }
        SDL_Event event;
        if (connection >= 0) {
            // What SDL has read already would not wake the wait.
            bool handled = false;
            while (SDL_PollEvent(&event)) {
                impl->handleEvent(event, queue);
                handled = true;
            }
            const bool pictureDue = impl->pictureWaiting && impl->x11Picture.ready();
            if (!handled && !pictureDue && !impl->refreshDue)
                waitForDescriptors(connection, impl->pictureWaiting ? impl->x11Picture.descriptor() : -1);
        } else {
            const std::int64_t before = monotonicNow();
            if (SDL_WaitEventTimeout(&event, waitTimeoutMilliseconds)) {
                impl->handleEvent(event, queue);
                while (SDL_PollEvent(&event)) impl->handleEvent(event, queue);
            } else if (monotonicNow() - before < minimumSleep) {
                // SDL refused to wait (an error): never spin.
                sleepFor(waitTimeout);
            }
        }
        finishEvents(impl->keys, queue);
        impl->checkFrame();
        if (impl->refreshDue || (impl->pictureWaiting && impl->x11Picture.ready())) impl->refresh();
    }
    impl->lastPump = monotonicNow();
}

int SdlWindow::waitForStandardInput(KeyboardQueue& queue) {
    if (impl->window == nullptr || waitForInputOrDisplay(-1, 0) == InputWait::input) return readStandardInputByte();
    // The wait may be long: the picture as it stands now, then only what the window system asks.
    impl->refresh();
    for (;;) {
        // Events already taken from the connection would not wake the wait below.
        SDL_Event event;
        while (SDL_PollEvent(&event)) impl->handleEvent(event, queue);
        finishEvents(impl->keys, queue);
        impl->checkFrame();
        if (impl->refreshDue) impl->refresh();
        if (endWasRequested()) queue.endRequested = true;
        if (queue.endRequested) break;
        // Without the connection's descriptor the events are looked at every so often.
        const InputWait woken =
            waitForInputOrDisplay(impl->displayConnection, impl->displayConnection < 0 ? waitTimeoutMilliseconds : -1);
        if (woken == InputWait::input) {
            impl->lastPump = monotonicNow();
            return readStandardInputByte();
        }
        if (woken == InputWait::displayLost) {
            // Xlib ends the process on its own at the next look, and SDL asks a Wayland window
            // to quit; whatever does neither ends here the same way.
            while (SDL_PollEvent(&event)) impl->handleEvent(event, queue);
            if (!impl->displayFailed) {
                impl->displayFailed = true;
                std::fprintf(stderr, "whirl: lost the display: its connection was closed\n");
            }
            queue.endRequested = true;
            break;
        }
    }
    impl->lastPump = monotonicNow();
    return inputInterrupted;
}

}  // namespace whirl
