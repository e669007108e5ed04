/*
 * Prints text either onto the screen or, when consoleOutput is off, as bytes to the redirected
 * output. The print operations apply the fitting rule once to the whole item, then pass it through
 * putCharacter, which wraps by itself, and newLine, which scrolls at the bottom of the text
 * window.
 */
#include "services/console.h"

#include <algorithm>
#include <cstring>

#include "services/platform.h"
#include "services/services.h"

namespace whirl {

namespace {
// At column 70, 80 - 69 = 11 columns are left: an item of 11 stays, one of 12 moves to a new row.
// At the pending column 81 none are left, so any item that is not empty moves.
void applyFittingRule(Services& services, std::size_t length) {
    int column = services.flags.consoleOutput ? services.screen.textCursor.column : services.redirect.outputColumn;
    int left = textColumns - (column - 1);
    if (length > 0 && static_cast<int>(length) > left && column != 1) newLine(services);
}
}  // namespace

void putCharacter(Services& services, std::uint8_t code) {
    if (!services.flags.consoleOutput) {
        writeOutputByte(services, code);
        return;
    }
    TextCursor& cursor = services.screen.textCursor;
    // The wrap waits for the next character, so a line of exactly 80 followed by newLine leaves no
    // blank row. The cursor is a reference and already shows the new row afterwards.
    if (cursor.column > textColumns) newLine(services);
    paintCell(services.screen, cursor.row, cursor.column, code);
    ++cursor.column;
}

void writeText(Services& services, std::string_view text) {
    for (char c : text) putCharacter(services, static_cast<std::uint8_t>(c));
}

void newLine(Services& services) {
    if (!services.flags.consoleOutput) {
        writeOutputLineEnd(services);
        return;
    }
    TextCursor& cursor = services.screen.textCursor;
    cursor.column = 1;
    if (cursor.row >= textWindowRows)
        scrollTextWindow(services.screen);
    else
        ++cursor.row;
}

void scrollTextWindow(Screen& screen) {
    std::uint8_t* pixels = screen.pixels.data();
    const std::size_t rowBytes = static_cast<std::size_t>(cellHeight) * screenWidth;
    // Source and destination overlap, which memcpy would not allow.
    std::memmove(pixels, pixels + rowBytes, rowBytes * (textWindowRows - 1));
    std::fill_n(pixels + rowBytes * (textWindowRows - 1), rowBytes, std::uint8_t{0});
    std::copy(screen.characters.begin() + textColumns, screen.characters.begin() + textColumns * textWindowRows,
              screen.characters.begin());
    // Scrolled-in cells hold code 0, not the blank that repaintKeyLine writes.
    std::fill_n(screen.characters.begin() + textColumns * (textWindowRows - 1), textColumns, std::uint8_t{0});
    screen.changes.note(0, 0, screenWidth - 1, textWindowRows * cellHeight - 1);
}

void printLine(Services& services, std::string_view text) {
    applyFittingRule(services, text.size());
    writeText(services, text);
    newLine(services);
}

void printText(Services& services, std::string_view text) {
    applyFittingRule(services, text.size());
    writeText(services, text);
}

void printInteger(Services& services, Integer value) {
    char buffer[8];
    int length = 0;
    // Widened to int before the sign changes, since the lowest value of a narrower type has no
    // positive counterpart in it.
    int magnitude = value < 0 ? -static_cast<int>(value) : value;
    char digits[6];
    int digitCount = 0;
    // Digits come out last first: 305 gives 5, 0, 3, and the loop below reverses them. Testing at
    // the end gives zero its one digit.
    do {
        digits[digitCount++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    buffer[length++] = value < 0 ? '-' : ' ';
    while (digitCount > 0) buffer[length++] = digits[--digitCount];
    buffer[length++] = ' ';
    std::string_view text(buffer, static_cast<std::size_t>(length));
    // The sign place and trailing blank count too: 305 takes five columns, so it stays at column
    // 76 and moves to a new row from 77.
    applyFittingRule(services, text.size());
    writeText(services, text);
    newLine(services);
}

void switchKeyLine(Screen& screen) {
    // Flipped first, because repaintKeyLine reads the flag to decide whether to draw the labels.
    screen.keyLabelLine = !screen.keyLabelLine;
    repaintKeyLine(screen);
}

void soundBell(Services& services) { services.platform.soundBell(); }

}  // namespace whirl
