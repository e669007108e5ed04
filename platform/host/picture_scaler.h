#pragma once
// The 640 x 480 picture drawn into a window image of any size, for every binding that shows it
// at another size.
//  - Placed as placePicture says (with the scales given), or filling the whole image (for an image
//    sized to the picture's shape by its owner, the web page's canvas). Enlarged, window pixel c
//    of n across shows surface column floor(c * 640 / n), and rows alike: each surface pixel is a
//    block of one or more whole window pixels in its own colour, square at whole factors, never
//    blended.
//  - Scaled down, window pixel c of n across shows the surface columns floor(c * 640 / n) up to
//    floor((c + 1) * 640 / n), and rows alike. It takes the colour that most of its block's
//    non-black pixels have (the lower index on a tie), and is black only when the whole block is,
//    so that a line one pixel wide stays unbroken.
//  - The rest of the window is black. Only palette colours are ever written.
//  - Only what differs from the last drawing is drawn again, looked for only where the surface
//    noted that it painted since (Screen::changes, which a drawing takes); the areas written are
//    handed back for sending, rows that follow each other merged into one area.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/picture_fit.h"
#include "services/screen.h"

namespace whirl {

// The window image: 32-bit pixel values, `pitch` values a row.
struct WindowImage {
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    std::size_t pitch = 0;
};

// Where the picture stands in the window image.
enum class PicturePlacement { placed, filling };

class PictureScaler {
public:
    // The pixel values of the 16 palette colours in the window image.
    explicit PictureScaler(const std::array<std::uint32_t, 16>& colours,
                           PicturePlacement placement = PicturePlacement::placed,
                           PictureScales scales = PictureScales::fitting);

    // Draws into the image what changed since the last call: everything, the black border
    // included, when `whole` is set or the image's size changed. Returns the areas written.
    const std::vector<WindowArea>& draw(const Screen& surface, const WindowImage& image, bool whole);
    // The same with the surface's notes taken by the caller, for several pictures of one surface.
    const std::vector<WindowArea>& draw(const Screen& surface, const RowSpans& changes, const WindowImage& image,
                                        bool whole);
    // Draws everything into an image that holds black (palette colour 0) everywhere, as the
    // window does (a new image, a window just shown on a black background): only what is not
    // black is written and handed back.
    const std::vector<WindowArea>& drawOnBlack(const Screen& surface, const WindowImage& image);

    // Takes the image as black (colour 0) everywhere, and fills it so, and the surface as last drawn
    // as all black: for a new surface, whose record notes everything drawn on it, on a window
    // already cleared to black, the next draw then draws and hands back only what was drawn.
    void startFromBlack(const WindowImage& image);

    const WindowArea& picture() const { return placed; }
    const std::array<std::uint32_t, 16>& palette() const { return colours; }

private:
    // The touched columns from the top down, one span for each `rowsEach` rows: a row's, a band's.
    struct Touched {
        const RowSpan* spans;
        int rowsEach;
    };

    const std::vector<WindowArea>& drawTouched(const Screen& surface, Touched touched, const WindowImage& image,
                                               bool whole);
    void layOut(int windowWidth, int windowHeight);
    void findChanges(const Screen& surface, Touched touched);
    void drawChanges(const Screen& surface, const WindowImage& image);
    void drawEnlargedChanges(const Screen& surface, Touched touched, const WindowImage& image);
    void drawEnlarged(const std::uint8_t* source, std::uint32_t* out, std::size_t pitch, int rows, int from,
                      int to) const;
    void drawDoubledEight(std::uint64_t eight, std::uint32_t* out, std::uint32_t* below) const;
    void drawWhole(const Screen& surface, const WindowImage& image);
    std::uint32_t blockColour(const Screen& surface, int fromX, int toX, int fromY, int toY) const;
    void drawRow(const Screen& surface, const WindowImage& image, int row, int fromColumn, int toColumn) const;
    void noteArea(WindowArea area);

    std::array<std::uint32_t, 16> colours;
    std::array<std::uint64_t, 16> pairs{};  // each colour twice, for two pixels at one store
    // Two surface pixels (the first's colour in the low four bits) doubled: four pixels at one load.
    std::array<std::array<std::uint32_t, 4>, 256> quads{};
    PicturePlacement placement;
    PictureScales scales;
    int windowWidth = 0, windowHeight = 0;
    WindowArea placed;
    bool enlarged = false;  // each surface pixel a block of one or more picture pixels each way
    int factor = 0;         // enlarged by a whole factor (square blocks of one size), the factor
    // The surface block that each picture column (row) shows: from .. to - 1.
    std::vector<int> columnFrom, columnTo, rowFrom, rowTo;
    // The picture columns (rows) that show each surface column (row): from .. to - 1.
    std::array<int, screenWidth> shownFrom{}, shownTo{};
    std::array<int, screenHeight> rowShownFrom{}, rowShownTo{};
    std::array<std::uint8_t, screenWidth * screenHeight> shown{};  // the surface as last drawn
    BandSpans taken{};                                             // the touched spans, for the plain draw
    RowSpans changed{};                                            // what differs from what was drawn
    std::vector<WindowArea> areas;
};

}  // namespace whirl
