/*
 * Edits one input line kept as a string, from which the painted cells are derived. Queue presses
 * or redirected bytes are first mapped to an Action; run then alternates nextKey and act until
 * Enter returns the line, while break and end requests leave through the lifecycle endings. A
 * change updates the string and the position before the affected cells are repainted. Cells are
 * computed from startRow and startColumn, so every scroll made during editing has to move startRow
 * too.
 */
#include "services/line_editor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "services/console.h"
#include "services/font.h"
#include "services/keyboard.h"
#include "services/lifecycle.h"
#include "services/redirect.h"
#include "services/run_time_error.h"
#include "services/services.h"

namespace whirl {

namespace {
constexpr std::uint8_t blankCode = ' ';
constexpr std::uint8_t overwriteCursorCode = 219;  // full block
constexpr std::uint8_t insertCursorCode = 220;     // lower half block
constexpr std::uint8_t droppedCode = 253;
constexpr std::uint8_t redirectedNulCode = 254;
constexpr int groupLimit = 16;
constexpr int tabWidth = 8;

enum class Action {
    accept,
    backspace,
    deleteCharacter,
    left,
    right,
    home,
    end,
    wordLeft,
    wordRight,
    deleteToEnd,
    eraseLine,
    switchInsert,
    tab,
    switchKeyLine,
    // Does as little as ignore in act, but isMovingKey counts it, so it ends insert mode.
    nothing,
    breakExit,
    endRequest,
    type,
    bell,
    ignore,
};

struct EditorKey {
    Action action = Action::ignore;
    std::uint8_t code = 0;  // the character, for Action::type
};

// Selects the actions that switch insert mode off; run asks before the action is carried out.
// Backspace, delete, tab and typed characters are not among them, so insert mode survives those.
bool isMovingKey(Action action) {
    switch (action) {
        case Action::accept:
        case Action::left:
        case Action::right:
        case Action::home:
        case Action::end:
        case Action::wordLeft:
        case Action::wordRight:
        case Action::deleteToEnd:
        case Action::eraseLine:
        case Action::nothing:
        case Action::breakExit: return true;
        default: return false;
    }
}

EditorKey keyOfCharacter(std::uint8_t code) {
    using namespace characterCode;
    switch (code) {
        case enter: return {Action::accept};
        case backspace: return {Action::backspace};
        case ctrlRightBracket: return {Action::left};
        case ctrlBackslash: return {Action::right};
        case ctrlK: return {Action::home};
        case ctrlN: return {Action::end};
        case ctrlB: return {Action::wordLeft};
        case ctrlF: return {Action::wordRight};
        case ctrlE: return {Action::deleteToEnd};
        case esc:
        case ctrlU: return {Action::eraseLine};
        case ctrlR: return {Action::switchInsert};
        case tab: return {Action::tab};
        case ctrlT: return {Action::switchKeyLine};
        case ctrlJ: return {Action::nothing};
        case ctrlC: return {Action::breakExit};
        case ctrlG:
        case ctrlL:
        case ctrlCaret:
        case ctrlUnderscore: return {Action::bell};
        case ctrlA:
        case ctrlD:
        case ctrlO:
        case ctrlP:
        case ctrlQ:
        case ctrlS: return {Action::type, code};
        default: break;
    }
    // Codes from space upwards are typed unchanged, including those above 127. A control code
    // named neither here nor in the switch is ignored without a bell.
    if ((code >= ctrlV && code <= ctrlZ) || code >= space) return {Action::type, code};
    return {Action::ignore};
}

// The range tests include both ends and rely on the codes of each key group being consecutive.
bool isBellExtendedCode(int code) {
    using namespace extendedCode;
    switch (code) {
        case up:
        case down:
        case pageUp:
        case pageDown:
        case ctrlHome:
        case ctrlPageUp:
        case ctrlPageDown:
        case shiftTab:
        case ctrlPrintScreen:
        case ctrlTwo: return true;
        default: break;
    }
    // Alt with a letter or a key of the digit row, and Shift, Ctrl or Alt with a function key.
    return (code >= altQ && code <= altP) || (code >= altA && code <= altL) || (code >= altZ && code <= altM) ||
           (code >= altOne && code <= altEquals) || (code >= shiftF1 && code <= altF10) ||
           (code >= shiftF11 && code <= altF12);
}

EditorKey keyOfExtended(std::uint8_t code) {
    using namespace extendedCode;
    switch (code) {
        case deleteKey: return {Action::deleteCharacter};
        case left: return {Action::left};
        case right: return {Action::right};
        case home: return {Action::home};
        case end: return {Action::end};
        case ctrlLeft: return {Action::wordLeft};
        case ctrlRight: return {Action::wordRight};
        case ctrlEnd: return {Action::deleteToEnd};
        case insert: return {Action::switchInsert};
        default: break;
    }
    // The function keys and every unknown extended key are ignored without a bell.
    return isBellExtendedCode(code) ? EditorKey{Action::bell} : EditorKey{Action::ignore};
}

// waitForKeyPress returns the break key both for Ctrl+Break and for an end request, so the flag
// has to tell them apart. Other presses still queued when an end is requested keep their usual
// meaning.
EditorKey keyOfPress(KeyPress press, bool endRequested) {
    switch (press.kind) {
        case KeyPress::Kind::character:
            return press.code == droppedCode ? EditorKey{Action::ignore} : keyOfCharacter(press.code);
        case KeyPress::Kind::extended: return keyOfExtended(press.code);
        case KeyPress::Kind::breakKey: return {endRequested ? Action::endRequest : Action::breakExit};
    }
    return {Action::ignore};
}

// A byte of redirected input acts as the key with its code, but for the three exceptions.
EditorKey keyOfByte(std::uint8_t byte) {
    if (byte == 0) return {Action::type, redirectedNulCode};
    // Byte 254 is refused because a zero byte is typed as 254; in a redirected line that code
    // therefore stands only for a zero byte.
    if (byte == redirectedNulCode) return {Action::bell};
    if (byte == droppedCode) return {Action::type, droppedCode};
    return keyOfCharacter(byte);
}

bool isWordCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Between actions, position lies in 0..length() and the line holds at most longestInputLine
// characters. The string operations below depend on both. The text cursor follows position only
// when painting is on.
class LineEditor {
public:
    explicit LineEditor(Services& host)
        : services(host), screen(host.screen), painting(host.flags.consoleInput || host.flags.consoleOutput) {
        // typeCharacters refuses anything longer, so this capacity is enough for the whole edit.
        line.reserve(longestInputLine);
    }

    std::string run() {
        if (painting) findStartCell();
        for (;;) {
            EditorKey key = nextKey();
            if (isMovingKey(key.action)) insertMode = false;
            if (key.action == Action::accept) {
                accept();
                return line;
            }
            act(key);
        }
    }

private:
    int length() const { return static_cast<int>(line.size()); }

    void findStartCell() {
        TextCursor& cursor = screen.textCursor;
        // A column past the last one means the row is already full, so the line starts on the next
        // row. With standard output redirected, the cursor is moved by hand instead of through
        // newLine.
        if (cursor.column > textColumns) {
            if (services.flags.consoleOutput) {
                newLine(services);
            } else {
                cursor.column = 1;
                if (cursor.row >= textWindowRows)
                    scrollTextWindow(screen);
                else
                    ++cursor.row;
            }
            paintCell(screen, cursor.row, cursor.column, blankCode);
        }
        startRow = cursor.row;
        startColumn = cursor.column;
    }

    // The cell of a line index; a cell below the text window scrolls the window first.
    TextCursor cellOf(int index) {
        // The offset counts cells from column 1 of the start row. With start row 5, start column
        // 75 and index 10 it is 84, which gives row 5 + 84 / 80 = 6 and column 84 % 80 + 1 = 5.
        int offset = startColumn - 1 + index;
        int row = startRow + offset / textColumns;
        while (row > textWindowRows) {
            scrollTextWindow(screen);
            // The start row moves up with the scrolled text; otherwise later indexes would be
            // painted one row too low.
            --startRow;
            --row;
        }
        return {row, offset % textColumns + 1};
    }

    void paintIndex(int index, std::uint8_t code) {
        TextCursor cell = cellOf(index);
        paintCell(screen, cell.row, cell.column, code);
    }

    void placeCursor() {
        if (!painting) return;
        int size = length();
        // True when the last character fills its row, as with start column 1 and size 80: (0 + 79)
        // % 80 = 79. The cursor then belongs on the first cell of the next row, which is blanked
        // so that the cursor does not invert leftover pixels.
        bool endsInLastColumn = size > 0 && (startColumn - 1 + size - 1) % textColumns == textColumns - 1;
        if (position == size && endsInLastColumn) paintIndex(size, blankCode);
        screen.textCursor = cellOf(position);
    }

    // Paints the cells from the first changed index to the end, blanks what a shortening freed.
    void redisplay(int firstChanged, int oldLength) {
        if (!painting) return;
        int size = length();
        for (int i = firstChanged; i < size; ++i) paintIndex(i, static_cast<std::uint8_t>(line[i]));
        // After a cut from 10 to 7 characters at index 3, the first loop paints 3..6 and this one
        // blanks 7..9. When the line grows it does nothing.
        for (int i = std::max(firstChanged, size); i < oldLength; ++i) paintIndex(i, blankCode);
        placeCursor();
    }

    // Exclusive-or makes a second call undo the first, provided that insertMode and the text
    // cursor are unchanged between the two. nextKey keeps to this by calling it on both sides of
    // the read, before the key can act.
    void invertCursor() {
        const Glyph& glyph = glyphOf(insertMode ? insertCursorCode : overwriteCursorCode);
        const TextCursor cell = screen.textCursor;
        const int left = (cell.column - 1) * cellWidth, top = (cell.row - 1) * cellHeight;
        for (int y = 0; y < cellHeight; ++y) {
            std::uint8_t* pixels = screen.pixels.data() + static_cast<std::size_t>(top + y) * screenWidth + left;
            // Bit 0x80 of a glyph row is its leftmost pixel.
            for (int x = 0; x < cellWidth; ++x)
                if (glyph[y] & (0x80u >> x)) pixels[x] ^= textColour;
        }
        screen.changes.note(left, top, left + cellWidth - 1, top + cellHeight - 1);
    }

    EditorKey nextKey() {
        // A key held back by typeGroup acts without another read, and the cursor is not shown for
        // it.
        if (heldKey) {
            EditorKey key = *heldKey;
            heldKey.reset();
            return key;
        }
        if (painting) invertCursor();
        EditorKey key;
        if (services.flags.consoleInput) {
            KeyPress press = waitForKeyPress(services);
            key = keyOfPress(press, services.keyboard.endRequested);
        } else {
            int byte = readInputByte(services);
            if (byte < 0) {
                // The cursor has to be removed before the throw, or its inverted pixels would stay
                // on the screen beneath the error report.
                if (painting) invertCursor();
                throw RunTimeError(inputPastEndOfFile);
            }
            key = keyOfByte(static_cast<std::uint8_t>(byte));
        }
        if (painting) invertCursor();
        return key;
    }

    // The typed character and the plain characters already waiting behind it, up to the group
    // limit; the first other key found is kept to act next.
    void typeGroup(std::uint8_t first) {
        std::array<char, groupLimit> group;
        int count = 0;
        group[count++] = static_cast<char>(first);
        if (services.flags.consoleInput) {
            KeyboardQueue& queue = services.keyboard;
            // The limit is tested before the pop, so a seventeenth character stays in the queue
            // for the next group. The loop does not pump events; it takes just what is already
            // queued.
            while (count < groupLimit && !queue.empty()) {
                EditorKey key = keyOfPress(queue.pop(), queue.endRequested);
                if (key.action != Action::type) {
                    // The press has already been popped, and push could only put it behind the
                    // others, so it is kept here. Even an ignored key ends the group this way.
                    heldKey = key;
                    break;
                }
                group[count++] = static_cast<char>(key.code);
            }
        }
        typeCharacters(std::string_view(group.data(), static_cast<std::size_t>(count)));
    }

    void typeCharacters(std::string_view characters) {
        int count = static_cast<int>(characters.size());
        int oldLength = length();
        // At position 8 of a 10-character line, five characters give 15 in insert mode. In
        // overwrite mode they give max(10, 13) = 13: min(5, 2) = 2 characters are replaced and the
        // other three extend the line.
        int newLength = insertMode ? oldLength + count : std::max(oldLength, position + count);
        // Tested before anything is changed, so a refused group leaves the line and the position
        // as they were.
        if (newLength > longestInputLine) {
            soundBell(services);
            return;
        }
        if (insertMode)
            line.insert(static_cast<std::size_t>(position), characters);
        else
            line.replace(static_cast<std::size_t>(position),
                         static_cast<std::size_t>(std::min(count, oldLength - position)), characters);
        int firstChanged = position;
        // The position moves before redisplay, which places the cursor from it; painting still
        // begins at the old position.
        position += count;
        redisplay(firstChanged, oldLength);
    }

    // The caller must already have set a position that is valid for the shortened line, because
    // redisplay places the cursor. A count of 0 at the line's end is allowed and removes nothing.
    void erase(int index, int count) {
        int oldLength = length();
        line.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
        redisplay(index, oldLength);
    }

    void moveTo(int index) {
        position = index;
        placeCursor();
    }

    void act(EditorKey key) {
        const int size = length();
        switch (key.action) {
            case Action::type: typeGroup(key.code); break;
            case Action::backspace:
                if (position > 0) {
                    --position;
                    erase(position, 1);
                } else if (size > 0) {
                    // At the start of a non-empty line, backspace deletes the first character and
                    // the position stays 0.
                    erase(0, 1);
                }
                break;
            case Action::deleteCharacter:
                if (position < size) erase(position, 1);
                break;
            case Action::left:
                if (position > 0) moveTo(position - 1);
                break;
            case Action::right:
                // At the line's end, moving right types a blank, so it lengthens the line and
                // rings the bell at the length limit.
                if (position < size)
                    moveTo(position + 1);
                else
                    typeCharacters(" ");
                break;
            case Action::home: moveTo(0); break;
            case Action::end: moveTo(size); break;
            case Action::wordLeft: {
                // Separators to the left are skipped first, then the word itself. In "ab cd",
                // position 5 goes to 3, and position 3 goes to 0.
                int i = position;
                while (i > 0 && !isWordCharacter(line[i - 1])) --i;
                while (i > 0 && isWordCharacter(line[i - 1])) --i;
                moveTo(i);
                break;
            }
            case Action::wordRight: {
                // The rest of the current word is skipped, then the separators after it: in "ab,
                // cd", position 0 goes to 4. Without a further word the move ends at the line's
                // end.
                int i = position;
                while (i < size && isWordCharacter(line[i])) ++i;
                while (i < size && !isWordCharacter(line[i])) ++i;
                moveTo(i);
                break;
            }
            case Action::deleteToEnd: erase(position, size - position); break;
            case Action::eraseLine:
                // Reset before the erase, since the old position would lie beyond the emptied
                // line.
                position = 0;
                erase(0, size);
                break;
            case Action::switchInsert: insertMode = !insertMode; break;
            case Action::tab: {
                static constexpr char blanks[tabWidth + 1] = "        ";
                // Stops are counted from the start of the line, not from the screen's left edge:
                // position 10 gets 8 - 10 % 8 = 6 blanks and moves to 16. In overwrite mode the
                // blanks replace the characters they cross.
                typeCharacters(std::string_view(blanks, static_cast<std::size_t>(tabWidth - position % tabWidth)));
                break;
            }
            case Action::switchKeyLine: switchKeyLine(screen); break;
            // Moving to the end first puts the break text behind the line instead of over it.
            // Neither this case nor the next needs a break statement, as both endings never
            // return.
            case Action::breakExit: moveTo(size); breakProgram(services);
            case Action::endRequest: endProgram(services);
            case Action::bell: soundBell(services); break;
            case Action::accept:
            case Action::nothing:
            case Action::ignore: break;
        }
    }

    // The line end that follows is taken from the row of the line's end (the cursor moves there
    // first), so later text never paints over the input's rows.
    void accept() {
        if (services.flags.consoleInput && !services.flags.consoleOutput) {
            // The screen shows the line, standard output receives it: first what lies from the
            // cursor to the end, then the whole line; the text cursor stays where Enter found it.
            for (std::size_t i = static_cast<std::size_t>(position); i < line.size(); ++i)
                writeOutputByte(services, static_cast<std::uint8_t>(line[i]));
            // With "ABCDE" and the cursor at position 3, standard output receives "DE" and then
            // "ABCDE".
            for (char c : line) writeOutputByte(services, static_cast<std::uint8_t>(c));
            return;
        }
        moveTo(length());
    }

    Services& services;
    Screen& screen;
    const bool painting;
    std::string line;
    int position = 0;
    bool insertMode = false;
    int startRow = 1;
    int startColumn = 1;
    // Holds one key at most: nextKey empties it before act can reach typeGroup again.
    std::optional<EditorKey> heldKey;
};
}  // namespace

// Each call builds a new editor, so insert mode, position and a held key do not carry over from
// one line to the next.
std::string editLine(Services& services) { return LineEditor(services).run(); }

}  // namespace whirl
