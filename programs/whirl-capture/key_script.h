#pragma once
// The key script of the headless runner: one item per line.
//  - Blank lines and lines whose first non-blank character is '#' are ignored; blanks are spaces
//    and tabs, and a carriage return at the end of a line is dropped.
//  - "frames N" (N >= 0) lets N more frames complete; "key NAME", "char N", "ext N" give one key
//    press; "text STRING" gives one character press per byte of the rest of the line after the
//    single blank that follows "text".
//  - Key names match regardless of case.
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/keyboard.h"

namespace whirl {

struct ScriptItem {
    enum class Kind : std::uint8_t { frames, key };
    Kind kind = Kind::key;
    std::uint64_t frames = 0;
    KeyPress press;

    static ScriptItem framesItem(std::uint64_t count) { return {Kind::frames, count, {}}; }
    static ScriptItem keyItem(KeyPress press) { return {Kind::key, 0, press}; }
};

struct KeyScript {
    std::vector<ScriptItem> items;
};

// The key press a name stands for, or nothing for an unknown name.
std::optional<KeyPress> keyPressNamed(std::string_view name);

// Parses the whole script. On failure returns false with a one-line reason naming the line.
bool parseKeyScript(std::istream& in, KeyScript& script, std::string& error);

}  // namespace whirl
