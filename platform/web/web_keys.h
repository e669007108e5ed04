#pragma once
// Turning the browser's key presses (keydown events) into key presses, one queue entry per press.
//  - The browser has already applied the layout, Shift, AltGr and NumLock: a key that types a
//    character names that character, so a press queues its code page 437 code at once.
//  - Keys without a character (cursor, function, Esc, Enter, Tab, Backspace, Space) and keys
//    held with Ctrl or Alt get the same codes as in the window (platform/key_translation).
//    Ctrl with Alt on a character key is AltGr there: the character counts.
//  - Pause and Ctrl+Break (which the browser names Cancel) give the break key, as does
//    Ctrl+Scroll Lock. Alt+Enter toggles full screen and F2 (alone) takes a picture; neither
//    reaches the queue.
//  - Keys held with Meta (the system's key) belong to the system and queue nothing.
//  - The page keeps the browser's default action for function keys, Alt combinations other than
//    Alt+Enter, and Ctrl combinations of digits or with Shift (zoom, tab switching, developer
//    tools); every other key that reaches the program has its default action prevented, so that
//    Space, Tab, Backspace and the cursor keys neither scroll nor move the focus.
#include <string_view>

#include "services/keyboard.h"

namespace whirl {

// What a keydown event says, as the browser names it.
struct BrowserKey {
    std::string_view key;   // KeyboardEvent.key: the character typed, or the key's name
    std::string_view code;  // KeyboardEvent.code: the key's position ("KeyA", "Numpad7")
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
    bool repeat = false;
};

struct BrowserKeyOutcome {
    bool toggleFullScreen = false;
    bool takePicture = false;
    bool preventDefault = false;
};

BrowserKeyOutcome translateBrowserKey(const BrowserKey& key, KeyboardQueue& queue);

}  // namespace whirl
