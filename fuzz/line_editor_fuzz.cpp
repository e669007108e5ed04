// The line editor fed any key sequence, checked against a model of its key table kept here.
//  - Input: a mode byte (both streams the console; standard output, standard input or both
//    redirected), the start cell, then the keys. With console input they come in bursts (a length
//    byte, then the keys), each burst queued when the editor waits with an empty queue; typed
//    characters of one burst form the editor's groups. With redirected input the bytes are the
//    in-memory display's standard input.
//  - At every wait: the line is never longer than 255, the cursor stands on the cell of P inside
//    the text window with the glyph of the insert mode, every cell of the line shows its
//    character, freed cells are blank, the prompt before the line is intact, the bells and the key
//    label line are as the model says. Every cell painted must lie on the surface (the fuzz build
//    keeps the assertions). At the end: the line returned, the break exit or "Input past end of
//    file" as the model says; with both streams redirected, not a pixel of the text window changed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory/memory_display.h"
#include "services/font.h"
#include "services/key_codes.h"
#include "services/lifecycle.h"
#include "services/line_editor.h"
#include "services/services.h"

using namespace whirl;

namespace {

constexpr std::uint8_t backgroundColour = 4;  // the animation that the prompt is typed over
constexpr std::uint8_t promptCode = 'P';
constexpr std::uint8_t droppedCode = 253;  // a character the editor drops without effect

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "line editor: %s\n", what);
        std::abort();
    }
}

enum class Mode { console, outputRedirected, inputRedirected, bothRedirected };

// What a key does, read from the key table.
enum class Act {
    accept,
    backspace,
    del,
    left,
    right,
    home,
    end,
    wordLeft,
    wordRight,
    toEnd,
    erase,
    insert,
    tab,
    keyLine,
    nothing,
    breakExit,
    type,
    bell,
    ignore
};

struct Key {
    Act act = Act::ignore;
    std::uint8_t code = 0;
};

Key characterKey(std::uint8_t code) {
    using namespace characterCode;
    switch (code) {
        case enter: return {Act::accept};
        case backspace: return {Act::backspace};
        case ctrlRightBracket: return {Act::left};
        case ctrlBackslash: return {Act::right};
        case ctrlK: return {Act::home};
        case ctrlN: return {Act::end};
        case ctrlB: return {Act::wordLeft};
        case ctrlF: return {Act::wordRight};
        case ctrlE: return {Act::toEnd};
        case esc:
        case ctrlU: return {Act::erase};
        case ctrlR: return {Act::insert};
        case tab: return {Act::tab};
        case ctrlT: return {Act::keyLine};
        case ctrlJ: return {Act::nothing};
        case ctrlC: return {Act::breakExit};
        case ctrlG:
        case ctrlL:
        case ctrlCaret:
        case ctrlUnderscore: return {Act::bell};
        case ctrlA:
        case ctrlD:
        case ctrlO:
        case ctrlP:
        case ctrlQ:
        case ctrlS:
        case ctrlV:
        case ctrlW:
        case ctrlX:
        case ctrlY:
        case ctrlZ: return {Act::type, code};
        case droppedCode: return {Act::ignore};
        default: return code >= space ? Key{Act::type, code} : Key{Act::ignore};
    }
}

Key extendedKey(std::uint8_t code) {
    using namespace extendedCode;
    switch (code) {
        case deleteKey: return {Act::del};
        case left: return {Act::left};
        case right: return {Act::right};
        case home: return {Act::home};
        case end: return {Act::end};
        case ctrlLeft: return {Act::wordLeft};
        case ctrlRight: return {Act::wordRight};
        case ctrlEnd: return {Act::toEnd};
        case insert: return {Act::insert};
        case up:
        case down:
        case pageUp:
        case pageDown:
        case ctrlHome:
        case ctrlPageUp:
        case ctrlPageDown:
        case shiftTab:
        case ctrlPrintScreen:
        case ctrlTwo: return {Act::bell};
        default: break;
    }
    bool bell = (code >= altQ && code <= altP) || (code >= altA && code <= altL) || (code >= altZ && code <= altM) ||
                (code >= altOne && code <= altEquals) || (code >= shiftF1 && code <= altF10) ||
                (code >= shiftF11 && code <= altF12);
    return {bell ? Act::bell : Act::ignore};
}

Key keyOf(KeyPress press) {
    switch (press.kind) {
        case KeyPress::Kind::character: return characterKey(press.code);
        case KeyPress::Kind::extended: return extendedKey(press.code);
        case KeyPress::Kind::breakKey: return {Act::breakExit};
    }
    return {};
}

// A byte of redirected input: its own key, but 0 types 254, 254 rings and 253 is typed.
Key byteKey(std::uint8_t byte) {
    if (byte == 0) return {Act::type, 254};
    if (byte == 254) return {Act::bell};
    if (byte == 253) return {Act::type, 253};
    return characterKey(byte);
}

bool isMoving(Act act) {
    switch (act) {
        case Act::accept:
        case Act::left:
        case Act::right:
        case Act::home:
        case Act::end:
        case Act::wordLeft:
        case Act::wordRight:
        case Act::toEnd:
        case Act::erase:
        case Act::nothing:
        case Act::breakExit: return true;
        default: return false;
    }
}

bool isWord(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

struct Model {
    std::string line;
    int position = 0;
    bool insertMode = false;
    int bells = 0;
    int keyLineSwitches = 0;
    int longest = 0;  // cells ever holding a character of the line (or the blank after column 80)
    bool accepted = false;
    bool broke = false;

    int length() const { return static_cast<int>(line.size()); }
    bool finished() const { return accepted || broke; }

    void type(const std::string& characters) {
        int count = static_cast<int>(characters.size());
        int newLength = insertMode ? length() + count : std::max(length(), position + count);
        if (newLength > longestInputLine) {
            ++bells;
            return;
        }
        if (insertMode)
            line.insert(static_cast<std::size_t>(position), characters);
        else
            line.replace(static_cast<std::size_t>(position),
                         std::min<std::size_t>(characters.size(), line.size() - position), characters);
        position += count;
    }

    void act(Key key) {
        if (isMoving(key.act)) insertMode = false;
        int size = length();
        switch (key.act) {
            case Act::accept: accepted = true; break;
            case Act::backspace:
                if (position > 0)
                    line.erase(static_cast<std::size_t>(--position), 1);
                else if (size > 0)
                    line.erase(0, 1);
                break;
            case Act::del:
                if (position < size) line.erase(static_cast<std::size_t>(position), 1);
                break;
            case Act::left:
                if (position > 0) --position;
                break;
            case Act::right:
                if (position < size)
                    ++position;
                else
                    type(" ");
                break;
            case Act::home: position = 0; break;
            case Act::end: position = size; break;
            case Act::wordLeft:
                while (position > 0 && !isWord(line[position - 1])) --position;
                while (position > 0 && isWord(line[position - 1])) --position;
                break;
            case Act::wordRight:
                while (position < size && isWord(line[position])) ++position;
                while (position < size && !isWord(line[position])) ++position;
                break;
            case Act::toEnd: line.resize(static_cast<std::size_t>(position)); break;
            case Act::erase:
                line.clear();
                position = 0;
                break;
            case Act::insert: insertMode = !insertMode; break;
            case Act::tab: type(std::string(static_cast<std::size_t>(8 - position % 8), ' ')); break;
            case Act::keyLine: ++keyLineSwitches; break;
            case Act::breakExit:
                position = size;
                broke = true;
                break;
            case Act::bell: ++bells; break;
            case Act::type: type(std::string(1, static_cast<char>(key.code))); break;
            case Act::nothing:
            case Act::ignore: break;
        }
    }

    // One burst of keys found waiting: each typed character takes the typed characters behind it
    // along, up to 16 in all.
    void actOnBurst(const std::vector<KeyPress>& burst) {
        for (std::size_t at = 0; at < burst.size() && !finished();) {
            Key key = keyOf(burst[at++]);
            if (key.act != Act::type) {
                act(key);
                continue;
            }
            std::string group(1, static_cast<char>(key.code));
            while (group.size() < 16 && at < burst.size() && keyOf(burst[at]).act == Act::type)
                group += static_cast<char>(keyOf(burst[at++]).code);
            type(group);
        }
    }
};

// The extended keys worth meeting: the editing keys (twice as often), the bell keys, the
// function keys and unknown codes.
constexpr std::uint8_t extendedCodes[64] = {
    83,  75,  77,  71,  79,  115, 116, 117, 82, 83, 75, 77, 71, 79,  115, 116, 117, 82,  75,  77,  72, 80,
    73,  81,  119, 132, 118, 15,  114, 16,  25, 30, 38, 44, 50, 120, 131, 3,   84,  113, 135, 140, 59, 68,
    133, 134, 0,   1,   2,   255, 200, 141, 74, 76, 78, 70, 57, 58,  14,  26,  29,  51,  121, 142,
};

KeyPress pressOf(std::uint8_t byte) {
    if (byte < 0x80 || (byte >= 0xC0 && byte < 0xFF)) return KeyPress::character(byte);
    if (byte == 0xFF) return KeyPress::breakKey();
    return KeyPress::extended(extendedCodes[byte & 0x3F]);
}

struct Cell {
    int row;
    int column;
};

// What a cell should show: a character code, or whatever was there before the line (the
// background, or the blank of a row that scrolling brought in).
struct Expected {
    std::optional<std::uint8_t> code;
};

bool cellIs(const Screen& screen, Cell cell, Expected expected, const Glyph* cursor) {
    auto pixelAt = [&](int x, int y) {
        return screen.pixel((cell.column - 1) * cellWidth + x, (cell.row - 1) * cellHeight + y);
    };
    auto mask = [&](int x, int y) -> std::uint8_t { return cursor && ((*cursor)[y] & (0x80 >> x)) ? textColour : 0; };
    if (expected.code) {
        const Glyph& glyph = glyphOf(*expected.code);
        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < cellWidth; ++x)
                if (pixelAt(x, y) != (((glyph[y] & (0x80 >> x)) ? textColour : 0) ^ mask(x, y))) return false;
        return true;
    }
    for (std::uint8_t fill : {backgroundColour, std::uint8_t{0}}) {
        bool all = true;
        for (int y = 0; y < cellHeight && all; ++y)
            for (int x = 0; x < cellWidth && all; ++x) all = pixelAt(x, y) == (fill ^ mask(x, y));
        if (all) return true;
    }
    return false;
}

struct Run {
    Mode mode = Mode::console;
    MemoryDisplay display;
    std::unique_ptr<Services> services = std::make_unique<Services>(display);
    Model model;
    int startColumn = 1;
    int promptRowOffset = 0;  // the prompt's row relative to the line's start row
    int promptLength = 0;
    int lastStartRow = textWindowRows;
    bool initialKeyLine = false;

    Cell cellOf(int startRow, int index) const {
        int offset = startColumn - 1 + index;
        return {startRow + offset / textColumns, offset % textColumns + 1};
    }

    // The screen against the model, with the text cursor on the cell of shownIndex; the cursor
    // glyph is shown only while the editor waits.
    void check(bool cursorShown, int shownIndex) {
        const Screen& screen = services->screen;
        require(model.length() <= longestInputLine, "the model's line grew past 255");
        require(display.bellsSounded == model.bells, "the bells differ from the key table");
        require(screen.keyLabelLine == (initialKeyLine != (model.keyLineSwitches % 2 == 1)),
                "the key label line differs from the Ctrl+T presses");
        const TextCursor cursor = screen.textCursor;
        require(cursor.row >= 1 && cursor.row <= textWindowRows && cursor.column >= 1 && cursor.column <= textColumns,
                "the cursor is off the text window");
        const int offset = startColumn - 1 + shownIndex;
        require(cursor.column == offset % textColumns + 1, "the cursor is not on the column of its index");
        const int startRow = cursor.row - offset / textColumns;
        require(startRow >= 1 && startRow <= lastStartRow, "the line's start row moved down or off the window");
        lastStartRow = startRow;

        const Glyph* mark = cursorShown ? &glyphOf(model.insertMode ? 220 : 219) : nullptr;
        model.longest = std::max(model.longest, model.length());
        for (int index = 0; index <= std::max(model.longest, shownIndex); ++index) {
            Cell cell = cellOf(startRow, index);
            if (cell.row > textWindowRows) break;
            Expected expected;
            if (index < model.length())
                expected.code = static_cast<std::uint8_t>(model.line[index]);
            else if (index < model.longest)
                expected.code = ' ';
            bool atCursor = index == shownIndex;
            // The cell after a line ending in column 80 is painted as a blank when the cursor is on it.
            if (atCursor && index == model.length() && index > 0 && cell.column == 1 && !expected.code) {
                expected.code = ' ';
                model.longest = std::max(model.longest, index + 1);
            }
            require(cellIs(screen, cell, expected, atCursor ? mark : nullptr),
                    "a cell of the line shows the wrong thing");
        }
        int promptRow = startRow + promptRowOffset;
        for (int column = 1; column <= promptLength && promptRow >= 1; ++column)
            require(cellIs(screen, {promptRow, column}, {promptCode}, nullptr), "the prompt before the line changed");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return -1;
    Run run;
    switch (data[0] & 3) {
        case 2: run.mode = Mode::outputRedirected; break;
        case 3: run.mode = (data[0] & 8) ? Mode::bothRedirected : Mode::inputRedirected; break;
        default: run.mode = Mode::console; break;
    }
    const bool redirectedInput = run.mode == Mode::inputRedirected || run.mode == Mode::bothRedirected;
    Services& services = *run.services;
    services.flags.consoleInput = !redirectedInput;
    services.flags.consoleOutput = run.mode != Mode::outputRedirected && run.mode != Mode::bothRedirected;
    Screen& screen = services.screen;
    screen.open = true;
    screen.pixels.fill(backgroundColour);
    run.initialKeyLine = (data[0] & 4) != 0;
    screen.keyLabelLine = run.initialKeyLine;
    repaintKeyLine(screen);

    // The prompt fills its row up to the start cell; column 81 is the pending place after a full row.
    const int row = data[1] % textWindowRows + 1;
    const int column = data[2] % (textColumns + 1) + 1;
    for (int c = 1; c < column; ++c) paintCell(screen, row, c, promptCode);
    screen.textCursor = {row, column};
    run.promptLength = column - 1;
    if (column > textColumns) {
        run.startColumn = 1;
        run.promptRowOffset = -1;
    } else {
        run.startColumn = column;
    }

    std::size_t next = 3;
    std::vector<KeyPress> burst;
    auto before = std::make_unique<Screen>(screen);
    if (redirectedInput) {
        // The editor reads standard input, which ends with these bytes.
        std::size_t count = std::min<std::size_t>(size - next, 4096);
        run.display.standardInput.assign(reinterpret_cast<const char*>(data + next), count);
        for (std::size_t at = next; at < next + count && !run.model.finished(); ++at) run.model.act(byteKey(data[at]));
    } else {
        run.display.onWaitForKey = [&](KeyboardQueue& queue) {
            if (services.lifecycle.ending != Ending::none) {
                queue.endRequested = true;  // the wait after the break text
                return;
            }
            run.model.actOnBurst(burst);
            require(!run.model.finished(), "the editor waits after the model's line ended");
            run.check(true, run.model.position);
            burst.clear();
            if (next < size) {
                std::size_t length = (data[next++] & 0x1F) + 1u;
                for (; length > 0 && next < size; --length) burst.push_back(pressOf(data[next++]));
            }
            if (burst.empty()) burst.push_back(KeyPress::character(characterCode::enter));
            for (KeyPress press : burst) require(queue.push(press), "the queue is full");
        };
    }

    std::string line;
    int error = 0;
    bool exited = false;
    try {
        line = editLine(services);
    } catch (const ProgramExit&) {
        exited = true;
    } catch (const RunTimeError& fault) {
        error = fault.errorNumber;
    }
    if (!redirectedInput) run.model.actOnBurst(burst);
    // With both streams redirected nothing of the input is painted; Ctrl+T still switches the key
    // label line on row 30, which is not part of the input.
    const bool painted = run.mode != Mode::bothRedirected;
    if (!painted) {
        const std::size_t textWindowPixels = std::size_t{textWindowRows} * cellHeight * screenWidth;
        require(std::equal(screen.pixels.begin(), screen.pixels.begin() + textWindowPixels, before->pixels.begin()),
                "the editor painted with both streams redirected");
    }

    if (run.model.broke) {
        require(exited && services.lifecycle.ending == Ending::breakExit, "the break key did not take the break exit");
        return 0;
    }
    if (!run.model.accepted) {
        require(redirectedInput && error == inputPastEndOfFile,
                "the end of the input was not \"Input past end of file\"");
        if (painted) run.check(false, run.model.position);
        return 0;
    }
    require(!exited && error == 0, "an accepted line ended the program");
    require(line == run.model.line, "the accepted line differs from the key table");
    // The line end is taken from the row of the line's end; with only the output redirected the
    // cursor goes back to where Enter found it.
    if (painted) run.check(false, run.mode == Mode::outputRedirected ? run.model.position : run.model.length());
    return 0;
}
