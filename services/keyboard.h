#pragma once
// The keyboard queue that the platform fills and the program empties, and pollKey.
//  - First in, first out; never emptied at start-up. When full, further presses are dropped.
//  - A press is a character code, an extended key code, or the break key (Ctrl+Break), which
//    stays an entry of its own so that the line editor can tell it apart; pollKey drops it.
//  - pollKey never waits: it returns the empty string, one character, or 0 and an extended code
//    from the recognised set; other extended keys are discarded.
#include <array>
#include <cstddef>
#include <cstdint>

#include "services/key_codes.h"

namespace whirl {

struct KeyPress {
    enum class Kind : std::uint8_t { character, extended, breakKey };
    Kind kind = Kind::character;
    std::uint8_t code = 0;

    static constexpr KeyPress character(std::uint8_t code) { return {Kind::character, code}; }
    static constexpr KeyPress extended(std::uint8_t code) { return {Kind::extended, code}; }
    static constexpr KeyPress breakKey() { return {Kind::breakKey, 0}; }
    friend constexpr bool operator==(const KeyPress&, const KeyPress&) = default;
};

class KeyboardQueue {
public:
    static constexpr std::size_t capacity = 1024;

    bool empty() const { return count == 0; }
    std::size_t size() const { return count; }
    // Returns false (and drops the press) when the queue is full.
    bool push(KeyPress press);
    KeyPress pop();  // the queue must not be empty
    void clear() { first = count = 0; }

    // Set by the platform when the program is asked to end (window closed, SIGTERM, SIGHUP).
    bool endRequested = false;

private:
    std::array<KeyPress, capacity> presses{};
    std::size_t first = 0;
    std::size_t count = 0;
};

// A key string: empty, one character, or the byte 0 followed by an extended key code.
struct KeyString {
    std::uint8_t length = 0;
    std::array<std::uint8_t, 2> bytes{};

    static constexpr KeyString character(std::uint8_t code) { return {1, {code, 0}}; }
    static constexpr KeyString extended(std::uint8_t code) { return {2, {0, code}}; }
    bool empty() const { return length == 0; }
    friend constexpr bool operator==(const KeyString& a, const KeyString& b) {
        return a.length == b.length && (a.length < 1 || a.bytes[0] == b.bytes[0]) &&
               (a.length < 2 || a.bytes[1] == b.bytes[1]);
    }
};

// 3, 15, 16..25, 30..38, 44..50, 59..68, 71..73, 75, 77, 79..140.
bool isRecognisedExtendedCode(int code);

struct Services;

// With the console as input: the next key string from the queue, never waiting. Otherwise one
// byte from standard input, and the end of the input ends the program as Esc does.
KeyString pollKey(Services& services);

// The next press from the queue, sleeping on the platform until there is one. Used by the line
// editor and the final key wait. Returns the break key also when an end was requested.
KeyPress waitForKeyPress(Services& services);

// Discards every press typed so far and not yet read.
void discardWaitingKeys(Services& services);

}  // namespace whirl
