#pragma once
// The key script of the headless runner: one item per line.
//  - Blank lines and lines whose first non-blank character is '#' are ignored; blanks are spaces
//    and tabs, and a carriage return at the end of a line is dropped.
//  - "frames N" (N >= 0) lets N more frames complete; "key NAME", "char N", "ext N" give one key
//    press; "text STRING" gives one character press per byte of the rest of the line after the
//    single blank that follows "text".
//  - Key names match regardless of case.
//  - A line longer than longestScriptLine bytes (without its line end) is refused with its
//    number: no typed line comes near it, and an endless one (--keys /dev/zero) stops there.
//  - The script is kept in two bytes per key press and one record per "frames" line, so a text
//    line of n bytes needs 2n bytes however long the script is.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "services/keyboard.h"

namespace whirl {

inline constexpr std::size_t longestScriptLine = 1024 * 1024;

// A "frames" line, after the first pressesBefore key presses of the script.
struct FramesLine {
    std::uint64_t pressesBefore = 0;
    std::uint64_t count = 0;
};

// The key presses of all lines in their order, and the "frames" lines between them.
struct KeyScript {
    std::deque<KeyPress> presses;
    std::deque<FramesLine> framesLines;

    void addPress(KeyPress press) { presses.push_back(press); }
    void addFrames(std::uint64_t count) { framesLines.push_back({presses.size(), count}); }
};

// The key press a name stands for, or nothing for an unknown name.
std::optional<KeyPress> keyPressNamed(std::string_view name);

// Parses the whole script. On failure returns false with a one-line reason naming the line.
bool parseKeyScript(std::istream& in, KeyScript& script, std::string& error);

}  // namespace whirl
