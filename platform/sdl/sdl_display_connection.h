#pragma once
// The window's connection to its display.
//  - Whether it is gone (the Wayland compositor ended or crashed). SDL then asks the program to
//    quit as if the user had, so the window tells the two apart here. X11 needs no such test:
//    Xlib ends the process itself when its server goes.
//  - Its descriptor, for a wait that must also wake for the window's events and the display's
//    loss: the X server's socket or the compositor's; -1 where SDL does not tell, and a wait then
//    looks at the events every so often instead.
//  - A sleep on the descriptor sees only what is still to come on it. Before it, the requests
//    the display's library holds are sent, and it is asked whether it already holds events that
//    nobody has taken (read in by another call meanwhile): then there is no sleep, and SDL's pump
//    takes them. During it, a Wayland connection is held prepared for reading, so that no other
//    reader can take the events from under the sleep; the events themselves are read only by
//    SDL's pump, afterwards.
struct SDL_Window;

namespace whirl {

bool displayConnectionLost(SDL_Window* window);

class DisplayConnection {
public:
    // Of the window; nothing (descriptor -1) where SDL does not tell.
    void attach(SDL_Window* window);
    void detach();
    int descriptor() const { return connection; }
    // Whether the events come only through the descriptor, held keys' repeats among them (on
    // Wayland SDL makes those itself, by the clock).
    bool repeatsKeysItself() const { return wayland != nullptr; }

    // Before a sleep on the descriptor: how long it may be (see above). A short one while the
    // compositor has not taken all that was sent yet, so that the rest goes soon.
    enum class Sleep { none, untilWoken, brief };
    Sleep prepareSleep();
    // After that sleep, whatever woke it.
    void endSleep();

private:
    int connection = -1;
    void* x11 = nullptr;      // Display*
    void* wayland = nullptr;  // wl_display*
    bool reading = false;
};

}  // namespace whirl
