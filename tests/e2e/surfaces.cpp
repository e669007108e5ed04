/*
 * Reads grabbed screens back into 640 x 480 surfaces of palette indices and checks them against
 * what the program should have drawn. surfaceOf undoes an enlargement, showsWhole instead enlarges
 * or reduces the expected surface and compares the result with the screen, and captureSurface
 * obtains a reference surface by running whirl-capture. Colours are compared as 0xRRGGBB values.
 * The pixel checks stop at the first mismatch and describe it in `problem`, which they leave
 * untouched on success.
 */
#include "surfaces.h"

#include <fcntl.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <utility>
#include <vector>

#include "platform/host/picture_scaler.h"
#include "scaled_lines.h"

namespace whirl::e2e {

using testing_support::blockOf;
using testing_support::linesStayConnected;

namespace {

// Returns -1 for a colour outside the palette; if two entries were equal, the lower index would
// win.
int paletteIndexOf(std::uint32_t rgb) {
    for (std::size_t i = 0; i < screenPalette.size(); ++i) {
        const RgbColour& c = screenPalette[i];
        if (rgb == (std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue)) return static_cast<int>(i);
    }
    return -1;
}

std::uint32_t rgbOf(std::uint8_t index) {
    // The mask keeps any byte within the sixteen entries: 17 reads entry 1.
    const RgbColour& c = screenPalette[index & 15u];
    return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
}

std::string hex(std::uint32_t rgb) {
    // Six digits and the terminator fit, because the mask below drops everything above 24 bits:
    // 0xAA becomes "0000AA".
    char text[8];
    std::snprintf(text, sizeof text, "%06X", rgb & 0xFFFFFFu);
    return text;
}

// Reads an indexed PNG of the surface's size into the surface; false when it is not one.
bool readIndexedPng(const std::string& path, Screen& surface) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = reader ? png_create_info_struct(reader) : nullptr;
    std::vector<png_bytep> rows(screenHeight);
    bool read = false;
    // libpng reports an error by jumping back to this setjmp, which then returns nonzero and leads
    // straight to the clean-up with `read` still false. The vector of rows is built before it, so
    // that the jump skips no destructor.
    if (info != nullptr && setjmp(png_jmpbuf(reader)) == 0) {
        png_init_io(reader, file);
        png_read_info(reader, info);
        if (png_get_image_width(reader, info) == screenWidth && png_get_image_height(reader, info) == screenHeight &&
            png_get_color_type(reader, info) == PNG_COLOR_TYPE_PALETTE) {
            png_set_packing(reader);  // one byte per index
            png_read_update_info(reader, info);
            // The row pointers lead into the surface itself, so libpng decodes in place. That is
            // why size and colour type are checked first, and why an image that breaks off midway
            // can leave the surface partly overwritten.
            for (int y = 0; y < screenHeight; ++y) rows[static_cast<std::size_t>(y)] = surface.row(y);
            png_read_image(reader, rows.data());
            read = true;
        }
    }
    png_destroy_read_struct(&reader, info ? &info : nullptr, nullptr);
    std::fclose(file);
    return read;
}

}  // namespace

// Every surface pixel must appear as a block of one colour, and that colour must be in the
// palette. The surface is filled as the scan goes, so after a false return it holds a mixture of
// new and old pixels.
bool surfaceOf(const Picture& picture, Area area, Screen& surface, std::string& problem) {
    // An area smaller than the surface is refused because some surface pixels would then have no
    // screen pixel to be read from.
    if (area.width < screenWidth || area.height < screenHeight || area.x < 0 || area.y < 0 ||
        area.x + area.width > picture.width || area.y + area.height > picture.height) {
        problem = "the picture of " + std::to_string(area.width) + " x " + std::to_string(area.height) + " at (" +
                  std::to_string(area.x) + ", " + std::to_string(area.y) + ") does not lie on the screen";
        return false;
    }
    // The first of the area's pixels along a side that shows surface pixel `index` of `size`.
    const auto first = [](int index, int shown, int size) {
        // This is index * shown / size rounded up. For 1024 pixels showing 640, indices 0 to 3
        // give 0, 2, 4 and 5, so the first two surface pixels are two wide and the third only one.
        // The product is taken in long long to keep it from overflowing.
        return static_cast<int>((static_cast<long long>(index) * shown + size - 1) / size);
    };
    for (int y = 0; y < screenHeight; ++y) {
        const int top = first(y, area.height, screenHeight), bottom = first(y + 1, area.height, screenHeight);
        for (int x = 0; x < screenWidth; ++x) {
            const int left = first(x, area.width, screenWidth), right = first(x + 1, area.width, screenWidth);
            // The block's top left pixel sets the colour that the rest must match.
            const std::uint32_t rgb = picture.at(area.x + left, area.y + top);
            for (int down = top; down < bottom; ++down)
                for (int across = left; across < right; ++across)
                    if (picture.at(area.x + across, area.y + down) != rgb) {
                        problem = "the pixels that show (" + std::to_string(x) + ", " + std::to_string(y) +
                                  ") are not all one colour";
                        return false;
                    }
            const int index = paletteIndexOf(rgb);
            if (index < 0) {
                problem = "(" + std::to_string(x) + ", " + std::to_string(y) + ") shows #" + hex(rgb) +
                          ", no colour of the palette";
                return false;
            }
            surface.row(y)[x] = static_cast<std::uint8_t>(index);
        }
    }
    return true;
}

// Only the corner of `area` counts here; its size is replaced by the factor's. A corner at (0, 32)
// with factor 2 reads 1280 x 960 pixels.
bool surfaceOf(const Picture& picture, Area area, int factor, Screen& surface, std::string& problem) {
    if (factor < 1) {
        problem = "the picture at factor " + std::to_string(factor) + " does not lie on the screen";
        return false;
    }
    return surfaceOf(picture, {area.x, area.y, screenWidth * factor, screenHeight * factor}, surface, problem);
}

// The part of the screen that an area covers.
Picture cut(const Picture& screen, Area area) {
    Picture part;
    // An area reaching past an edge yields a default Picture, not a clipped part.
    if (area.x < 0 || area.y < 0 || area.x + area.width > screen.width || area.y + area.height > screen.height)
        return part;
    part.width = area.width;
    part.height = area.height;
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) part.pixels.push_back(screen.at(area.x + x, area.y + y));
    return part;
}

// A picture without pixels passes.
bool paletteOnly(const Picture& picture, std::string& problem) {
    std::set<std::uint32_t> palette;
    for (const RgbColour& c : screenPalette)
        palette.insert(std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (!palette.contains(picture.at(x, y))) {
                problem = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is no colour of the palette";
                return false;
            }
    return true;
}

bool blackOutside(const Picture& picture, Area area, std::string& problem) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // The right and bottom edges are exclusive: on a 1280 x 1024 screen the area {0, 32,
            // 1280, 960} leaves rows 0 to 31 and 992 to 1023 to be black.
            const bool inside = x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
            if (!inside && picture.at(x, y) != 0) {
                problem = "screen pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                          ") outside the picture is #" + hex(picture.at(x, y));
                return false;
            }
        }
    return true;
}

// Draws the expected surface with PictureScaler into an image of the window's size and compares it
// with the screen pixel by pixel, border included. Only the first `rows` text rows of the picture
// have to match.
bool showsWhole(const Picture& picture, Area window, const Screen& expected, int rows, std::string& problem) {
    std::array<std::uint32_t, 16> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = rgbOf(static_cast<std::uint8_t>(i));
    PictureScaler scaler(values);
    std::vector<std::uint32_t> image(static_cast<std::size_t>(window.width) * static_cast<std::size_t>(window.height));
    scaler.draw(expected, {image.data(), window.width, window.height, static_cast<std::size_t>(window.width)}, true);
    // Asked for after draw, since the placement belongs to the window size just drawn.
    const WindowArea placed = scaler.picture();
    for (int y = 0; y < window.height; ++y) {
        // Picture rows that show surface rows from `rows` on may still be changing.
        const int r = y - placed.y;
        // Border rows above and below the picture fall outside the range of r, so they are
        // compared whatever `rows` is.
        if (r >= 0 && r < placed.height && blockOf(r, placed.height, screenHeight).second > rows * cellHeight) continue;
        for (int x = 0; x < window.width; ++x) {
            const int screenX = window.x + x, screenY = window.y + y;
            // A window may hang over the screen's edge; what lies beyond cannot be read and is
            // passed over.
            if (screenX < 0 || screenY < 0 || screenX >= picture.width || screenY >= picture.height) continue;
            const std::uint32_t shown = picture.at(screenX, screenY);
            const std::uint32_t wanted = image[static_cast<std::size_t>(y) * static_cast<std::size_t>(window.width) +
                                               static_cast<std::size_t>(x)];
            if (shown != wanted) {
                problem = "window pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") of a window of " +
                          std::to_string(window.width) + " x " + std::to_string(window.height) + " is #" + hex(shown) +
                          ", not #" + hex(wanted);
                return false;
            }
        }
    }
    return true;
}

bool keepsLinesConnected(const Picture& picture, Area window, const Screen& expected, std::string& problem) {
    const WindowArea placed = placePicture(window.width, window.height);
    return linesStayConnected(
        expected, placed,
        [&](int x, int y) {
            const int screenX = window.x + x, screenY = window.y + y;
            // A point off the screen counts as not black, and the bounds are tested before the
            // pixel is read.
            return screenX >= 0 && screenY >= 0 && screenX < picture.width && screenY < picture.height &&
                   picture.at(screenX, screenY) == 0;
        },
        problem);
}

bool captureSurface(const std::string& script, Screen& surface, std::string& problem) {
    const char* temporary = std::getenv("TMPDIR");
    const std::string base = std::string(temporary ? temporary : "/tmp") + "/whirl-e2e-" + std::to_string(getpid());
    const std::string scriptPath = base + ".keys", pngPath = base + ".png";
    // The unnamed stream is destroyed at the end of this statement, so the script is written out
    // and closed before the tool starts.
    std::ofstream(scriptPath) << script;
    const std::string tool = std::string(WHIRL_BINARY_DIR) + "/whirl-capture";
    const pid_t child = fork();
    if (child == 0) {
        int nothing = open("/dev/null", O_RDWR);
        // Input and output go to the null device, but standard error stays the test's own, so the
        // tool's messages remain visible.
        dup2(nothing, 0);
        dup2(nothing, 1);
        // The fixed clock makes the picture depend on the script alone, not on the time of the
        // run; a test comparing its own frames must use noon as well.
        execl(tool.c_str(), "whirl-capture", "--clock", "12:00:00.00", "--keys", scriptPath.c_str(), "--png",
              pngPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    if (child > 0) waitpid(child, &status, 0);
    // A failed fork, a signal, a nonzero status and the 127 of a failed execl all count as not
    // having run.
    const bool ran = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const bool read = ran && readIndexedPng(pngPath, surface);
    // Removed on success and failure alike, before the result is reported, since the next call in
    // this process uses the same names.
    unlink(scriptPath.c_str());
    unlink(pngPath.c_str());
    if (!ran)
        problem = tool + " did not run to its end with status 0";
    else if (!read)
        problem = "whirl-capture wrote no 640 x 480 indexed PNG";
    return read;
}

// Looks for a circle of radius 4 around (320, 240) in colour 1. Mirroring the four offsets makes
// 32 insertions, which the set reduces to 24 distinct points; 16 of them are enough, so up to
// eight may be drawn over.
bool showsHub(const Screen& surface) {
    std::set<std::pair<int, int>> points;
    for (auto [u, w] : {std::pair{0, 4}, {1, 4}, {2, 3}, {3, 3}})
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                points.insert({320 + sx * u, 240 + sy * w});
                points.insert({320 + sx * w, 240 + sy * u});
            }
    int blue = 0;
    for (auto [x, y] : points) blue += surface.pixel(x, y) == 1;
    return blue >= 16;
}

// Rows and columns count from 1, so cell (1, 1) begins at pixel (0, 0). Nothing checks the range;
// the caller must name a cell on the surface.
std::vector<std::uint8_t> cellPixels(const Screen& surface, int row, int column) {
    std::vector<std::uint8_t> pixels;
    for (int y = (row - 1) * cellHeight; y < row * cellHeight; ++y)
        for (int x = (column - 1) * cellWidth; x < column * cellWidth; ++x) pixels.push_back(surface.pixel(x, y));
    return pixels;
}

// Returns the differing columns as text for a test's message, such as "3, 7"; an empty string
// means that the row matches up to lastColumn.
std::string differingCells(const Screen& shown, const Screen& expected, int row, int lastColumn) {
    std::string columns;
    for (int column = 1; column <= lastColumn; ++column)
        if (cellPixels(shown, row, column) != cellPixels(expected, row, column))
            columns += (columns.empty() ? "" : ", ") + std::to_string(column);
    return columns;
}

}  // namespace whirl::e2e
