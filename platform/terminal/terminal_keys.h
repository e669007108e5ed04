#pragma once
// The bytes that a terminal in raw mode sends, as key presses.
//  - Esc alone is the Esc key once escapeTimeout has passed without a following byte; Esc and a
//    byte within it start an escape sequence (cursor and function keys, with xterm's modifier
//    parameter) or give Alt with that key.
//  - DEL (127), which most terminals send for Backspace, is Backspace; Ctrl+C is the character
//    3, since the terminal raises no signal in raw mode.
//  - UTF-8 characters become code page 437 codes; those that have none are dropped, as are
//    sequences that name no key.
//  - The terminal's answers to the program's questions (its attributes, its cell size, whether
//    it holds pictures back until they are whole, its name and version) are sequences too:
//    they give no key and are noted in `answers`.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/keyboard.h"

namespace whirl {

constexpr std::int64_t escapeTimeout = 100000000;  // 100 ms, in nanoseconds

struct TerminalAnswers {
    bool attributes = false;            // the primary device attributes arrived
    bool sixel = false;                 // and they include sixel graphics
    int cellWidth = 0, cellHeight = 0;  // from the cell size report, pixels; 0 unknown
    bool synchronizedOutput = false;    // mode 2026 is known (DECRPM: set or reset)
    std::string version;                // the XTVERSION answer, such as "kitty(0.26.5)"
};

class TerminalKeyDecoder {
public:
    // Decodes the bytes that arrived at `now` (nanoseconds), appending the presses they complete.
    void feed(std::string_view bytes, std::int64_t now, std::vector<KeyPress>& presses);
    // Gives what has waited escapeTimeout since its Esc arrived as the keys it stands for.
    void expire(std::int64_t now, std::vector<KeyPress>& presses);
    // When expire has work to do; 0 when nothing waits.
    std::int64_t deadline() const { return held.empty() ? 0 : heldSince + escapeTimeout; }

    TerminalAnswers answers;

private:
    // Decodes from the start of `held`; false when the bytes there are an unfinished sequence.
    bool decodeOne(bool final, std::vector<KeyPress>& presses);
    std::size_t controlSequence(std::size_t start, std::vector<KeyPress>& presses);

    std::string held;
    std::int64_t heldSince = 0;
};

}  // namespace whirl
