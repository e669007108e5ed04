#pragma once
// Turning the window's key and text events into key presses, one queue entry per press.
//  - A printable press arrives twice, as a key event and then as its text. The character comes
//    from the text, so that keyboard layouts work; the key event alone queues nothing.
//  - Keys without a character (cursor, function, Esc, Enter, Tab, Backspace, Space) and keys
//    held with Ctrl or Alt are translated from the key itself into a character code or an
//    extended key code. A text event that follows such a key belongs to it and is dropped.
//  - Right Alt alone may be AltGr: its key is held back until the next event shows whether it
//    typed a character of its own (then that character counts) or not (then Alt counts).
//  - The keypad follows NumLock: digits with it on, the keys it duplicates with it off.
//  - Text beyond ASCII becomes its code page 437 code; characters without one, and those whose
//    code would be a control code, are dropped (control codes come from keys only).
//  - Pause (Ctrl+Break) and Ctrl+Scroll Lock give the break key. Alt+Enter toggles full screen
//    and never reaches the queue. Auto-repeated presses count like new ones.
#include <SDL.h>

#include <optional>

#include "services/keyboard.h"

namespace whirl {

enum class KeyEffect { none, toggleFullScreen };

struct KeyTranslator {
    // The latest key event was translated from the key; the text event after it is its own.
    bool textBelongsToKey = false;
    // A right-Alt press waiting for the next event, with the unshifted character of its key.
    std::optional<KeyPress> heldPress;
    char heldCharacter = 0;
};

KeyEffect translateEvent(KeyTranslator& translator, const SDL_Event& event, KeyboardQueue& queue);

// To be called once the waiting events have been translated: queues a held press.
void finishEvents(KeyTranslator& translator, KeyboardQueue& queue);

}  // namespace whirl
