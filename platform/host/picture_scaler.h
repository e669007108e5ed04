#pragma once
// The 640 x 480 picture drawn into a window image of any size, as the screensaver shows it.
//  - At least 640 x 480: the largest whole factor that fits; each surface pixel is a square
//    block of window pixels.
//  - Smaller (a settings dialog's preview): the whole picture scaled down in its own shape to the
//    largest size that fits, at least one pixel each way. Window pixel c of n across shows the
//    surface columns floor(c * 640 / n) up to floor((c + 1) * 640 / n), and rows alike. It takes
//    the colour that most of its block's non-black pixels have (the lower index on a tie), and is
//    black only when the whole block is, so that a line one pixel wide stays unbroken.
//  - Centred; the rest of the window is black. Only palette colours are ever written.
//  - Only the surface rows that changed since the last drawing are drawn again; the areas written
//    are handed back for sending, rows that follow each other merged into one area.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/screen.h"

namespace whirl {

struct WindowArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowArea&) const = default;
};

// Where the picture stands in a window of the size given (each side at least one pixel).
WindowArea placePicture(int windowWidth, int windowHeight);

// The window image: 32-bit pixel values, `pitch` values a row.
struct WindowImage {
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    std::size_t pitch = 0;
};

class PictureScaler {
public:
    // The pixel values of the 16 palette colours in the window image.
    explicit PictureScaler(const std::array<std::uint32_t, 16>& colours);

    // Draws into the image what changed since the last call: everything, the black border
    // included, when `whole` is set or the image's size changed. Returns the areas written.
    const std::vector<WindowArea>& draw(const Screen& surface, const WindowImage& image, bool whole);

    const WindowArea& picture() const { return placed; }

private:
    void layOut(int windowWidth, int windowHeight);
    std::uint32_t blockColour(const Screen& surface, int fromX, int toX, int fromY, int toY) const;
    void drawRow(const Screen& surface, const WindowImage& image, int row, int fromColumn, int toColumn) const;
    void noteArea(WindowArea area);

    std::array<std::uint32_t, 16> colours;
    int windowWidth = 0, windowHeight = 0;
    WindowArea placed;
    // The surface block that each picture column (row) shows: from .. to - 1.
    std::vector<int> columnFrom, columnTo, rowFrom, rowTo;
    // The picture columns that show each surface column: from .. to - 1.
    std::array<int, screenWidth> shownFrom{}, shownTo{};
    std::array<std::uint8_t, screenWidth * screenHeight> shown{};  // the surface as last drawn
    struct Span {
        int first = screenWidth, last = -1;  // none when last < first
    };
    std::array<Span, screenHeight> changed{};
    std::vector<WindowArea> areas;
};

}  // namespace whirl
