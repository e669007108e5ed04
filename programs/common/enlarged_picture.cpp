/*
 * Repeats colour indices sideways in enlargeRow and whole rows downwards in enlargedIndices, which
 * fills one allocated buffer from top to bottom.
 */
#include "programs/common/enlarged_picture.h"

#include <algorithm>
#include <cstring>

#include "services/screen.h"

namespace whirl {

void enlargeRow(const Screen& screen, int y, int left, int width, int factor, std::uint8_t* into) {
    const std::uint8_t* from = screen.pixels.data() + static_cast<std::size_t>(y) * screenWidth + left;
    if (factor == 1) {
        std::memcpy(into, from, static_cast<std::size_t>(width));
        return;
    }
    for (int x = 0; x < width; ++x, into += factor) std::memset(into, from[x], static_cast<std::size_t>(factor));
}

std::vector<std::uint8_t> enlargedIndices(const Screen& screen, int factor) {
    const std::size_t rowLength = static_cast<std::size_t>(screenWidth) * factor;
    std::vector<std::uint8_t> indices(rowLength * screenHeight * factor);
    std::uint8_t* row = indices.data();
    for (int y = 0; y < screenHeight; ++y) {
        enlargeRow(screen, y, 0, screenWidth, factor, row);
        // The row is enlarged once and the result copied down: with factor 3, copies land
        // rowLength and 2 * rowLength bytes past row, and the next surface row starts at 3 *
        // rowLength.
        for (int copy = 1; copy < factor; ++copy) std::copy_n(row, rowLength, row + rowLength * copy);
        row += rowLength * factor;
    }
    return indices;
}

}  // namespace whirl
