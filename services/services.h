#pragma once
// The state of every service for one run, built fresh by each program and each test.
#include "services/keyboard.h"
#include "services/random.h"
#include "services/redirect.h"
#include "services/screen.h"

namespace whirl {

class Platform;

// Whether standard input and standard output are the interactive console; fixed at start-up.
struct ConsoleFlags {
    bool consoleInput = true;
    bool consoleOutput = true;
};

enum class Ending { none, esc, error, breakExit };

struct LifecycleState {
    int pendingError = 0;
    Ending ending = Ending::none;
};

struct Services {
    // A run starts from an established numeric environment, whatever ran before it.
    explicit Services(Platform& host) : platform(host) { establishNumericEnvironment(); }
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    Platform& platform;
    Screen screen;
    KeyboardQueue keyboard;
    RandomState random;
    ConsoleFlags flags;
    RedirectState redirect;
    LifecycleState lifecycle;
};

}  // namespace whirl
