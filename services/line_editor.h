#pragma once
// The editor of the prompted input line, on the character grid at the text cursor.
//  - The line holds up to 255 character codes; P is the edit position 0..L. Insert mode is off
//    at the start. The line stands in consecutive cells from its start cell, 80 to a row; a cell
//    needed below row 29 scrolls the text window first, and the start cell moves up with it.
//  - While it waits for a key, the cell at P shows the cursor: the pixels set in the full block
//    glyph (insert off) or the lower half block (insert on), exclusive-or'ed with colour 15 and
//    removed the same way before the key acts.
//  - Characters already waiting in the queue behind a typed character are typed with it, up to
//    16 in all, and the group is accepted or refused (with the bell) as a whole.
//  - Enter accepts the line; Ctrl+C and Ctrl+Break move to the end and take the break exit; an
//    end requested by the platform ends the program as Esc does.
//  - With standard input redirected the keys are its bytes; its end is "Input past end of file".
//    With both standard streams redirected neither the line nor the cursor is painted
//    (Ctrl+T still switches the key label line).
#include <string>

namespace whirl {

struct Services;

constexpr int longestInputLine = 255;

// Edits one line and returns it when Enter accepts it. The text cursor is then on the cell after
// the line's end (the line end that follows is therefore taken from the row of the line's end);
// with only standard output redirected it is back on the cell it had when Enter was pressed.
std::string editLine(Services& services);

}  // namespace whirl
