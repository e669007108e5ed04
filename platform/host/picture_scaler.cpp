#include "platform/host/picture_scaler.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace whirl {

namespace {

// The surface pixels `count` picture pixels show along one side of `size` surface pixels.
void lay(int count, int size, std::vector<int>& from, std::vector<int>& to) {
    from.resize(static_cast<std::size_t>(count));
    to.resize(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c) {
        const auto index = static_cast<std::size_t>(c);
        from[index] = static_cast<int>(static_cast<long long>(c) * size / count);
        // Enlarged, a block is one surface pixel; scaled down, the blocks tile the side.
        to[index] = std::max(from[index] + 1, static_cast<int>(static_cast<long long>(c + 1) * size / count));
    }
}

// The picture pixels that show each surface pixel along a side: from .. to - 1.
template <std::size_t size>
void show(int count, const std::vector<int>& from, const std::vector<int>& to, std::array<int, size>& shownFrom,
          std::array<int, size>& shownTo) {
    shownFrom.fill(-1);
    shownTo.fill(0);
    for (int c = 0; c < count; ++c) {
        const auto index = static_cast<std::size_t>(c);
        for (int x = from[index]; x < to[index]; ++x) {
            const auto at = static_cast<std::size_t>(x);
            if (shownFrom[at] < 0) shownFrom[at] = c;
            shownTo[at] = c + 1;
        }
    }
}

}  // namespace

PictureScaler::PictureScaler(const std::array<std::uint32_t, 16>& paletteValues, PicturePlacement where,
                             PictureScales allowed)
    : colours(paletteValues), placement(where), scales(allowed) {
    for (std::size_t i = 0; i < colours.size(); ++i) pairs[i] = std::uint64_t{colours[i]} * 0x100000001u;
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const std::uint32_t left = colours[i & 15u], right = colours[i >> 4];
        quads[i] = {left, left, right, right};
    }
}

void PictureScaler::layOut(int width, int height) {
    windowWidth = width;
    windowHeight = height;
    placed = placement == PicturePlacement::filling ? WindowArea{0, 0, std::max(width, 0), std::max(height, 0)}
                                                    : placePicture(width, height, scales);
    lay(placed.width, screenWidth, columnFrom, columnTo);
    lay(placed.height, screenHeight, rowFrom, rowTo);
    // Filled, the blocks of an enlarged picture differ in size.
    enlarged = placed.width >= screenWidth && placed.height >= screenHeight;
    factor = enlarged ? wholeFactorOf(placed) : 0;
    show(placed.width, columnFrom, columnTo, shownFrom, shownTo);
    show(placed.height, rowFrom, rowTo, rowShownFrom, rowShownTo);
}

std::uint32_t PictureScaler::blockColour(const Screen& surface, int fromX, int toX, int fromY, int toY) const {
    if (toX - fromX == 1 && toY - fromY == 1) return colours[surface.pixel(fromX, fromY) & 15u];
    std::array<int, 16> counts{};
    for (int y = fromY; y < toY; ++y) {
        const std::uint8_t* row = surface.pixels.data() + static_cast<std::size_t>(y) * screenWidth;
        for (int x = fromX; x < toX; ++x) ++counts[row[x] & 15u];
    }
    std::size_t chosen = 0;
    for (std::size_t index = 1; index < counts.size(); ++index)
        if (counts[index] > counts[chosen] || (chosen == 0 && counts[index] > 0)) chosen = index;
    return colours[chosen];
}

void PictureScaler::drawRow(const Screen& surface, const WindowImage& image, int row, int fromColumn,
                            int toColumn) const {
    const auto r = static_cast<std::size_t>(row);
    std::uint32_t* out = image.pixels + static_cast<std::size_t>(placed.y + row) * image.pitch + placed.x;
    for (int c = fromColumn; c < toColumn; ++c) {
        const auto index = static_cast<std::size_t>(c);
        out[c] = blockColour(surface, columnFrom[index], columnTo[index], rowFrom[r], rowTo[r]);
    }
}

// Surface columns from .. to - 1 of one row, enlarged: `out` is the first of the `rows` picture
// rows that show it, at the picture's left edge.
void PictureScaler::drawEnlarged(const std::uint8_t* source, std::uint32_t* out, std::size_t pitch, int rows, int from,
                                 int to) const {
    if (factor == 2) {
        // The common case (a 1280 x 960 window and up): two pixels at one store, in both rows.
        for (int x = from; x < to; ++x) {
            const std::uint64_t pair = pairs[source[x] & 15u];
            std::memcpy(out + 2 * x, &pair, sizeof pair);
            std::memcpy(out + pitch + 2 * x, &pair, sizeof pair);
        }
        return;
    }
    if (factor > 0) {
        for (int x = from; x < to; ++x) std::fill_n(out + x * factor, factor, colours[source[x] & 15u]);
    } else {
        // Filled: blocks of one or two sizes.
        for (int x = from; x < to; ++x) {
            const auto at = static_cast<std::size_t>(x);
            std::fill(out + shownFrom[at], out + shownTo[at], colours[source[x] & 15u]);
        }
    }
    const int left = shownFrom[static_cast<std::size_t>(from)], right = shownTo[static_cast<std::size_t>(to - 1)];
    for (int k = 1; k < rows; ++k)
        std::memcpy(out + static_cast<std::size_t>(k) * pitch + left, out + left,
                    static_cast<std::size_t>(right - left) * sizeof *out);
}

// Inline: at factor 2 a call for every changed row cost as much as the merging.
[[gnu::always_inline]] inline void PictureScaler::noteArea(WindowArea area) {
    if (!areas.empty()) {
        WindowArea& previous = areas.back();
        if (previous.y + previous.height == area.y) {
            const int from = std::min(previous.x, area.x);
            previous.width = std::max(previous.x + previous.width, area.x + area.width) - from;
            previous.x = from;
            previous.height += area.height;
            return;
        }
    }
    areas.push_back(area);
}

const std::vector<WindowArea>& PictureScaler::draw(const Screen& surface, const WindowImage& image, bool whole) {
    surface.changes.take(taken);
    return drawTouched(surface, Touched{taken.data(), ScreenChanges::bandRows}, image, whole);
}

const std::vector<WindowArea>& PictureScaler::drawOnBlack(const Screen& surface, const WindowImage& image) {
    surface.changes.take(taken);
    if (image.width != windowWidth || image.height != windowHeight) layOut(image.width, image.height);
    areas.clear();
    if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr) return areas;
    // As if the picture had been black and everything had been touched since.
    shown.fill(0);
    const RowSpan everything{0, screenWidth - 1};
    const Touched all{&everything, screenHeight};
    if (enlarged) {
        drawEnlargedChanges(surface, all, image);
    } else {
        findChanges(surface, all);
        drawChanges(surface, image);
    }
    return areas;
}

const std::vector<WindowArea>& PictureScaler::draw(const Screen& surface, const RowSpans& touched,
                                                   const WindowImage& image, bool whole) {
    return drawTouched(surface, Touched{touched.data(), 1}, image, whole);
}

const std::vector<WindowArea>& PictureScaler::drawTouched(const Screen& surface, Touched touched,
                                                          const WindowImage& image, bool whole) {
    if (image.width != windowWidth || image.height != windowHeight) {
        layOut(image.width, image.height);
        whole = true;
    }
    areas.clear();
    if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr) return areas;
    if (whole) {
        shown = surface.pixels;
        drawWhole(surface, image);
    } else if (enlarged) {
        drawEnlargedChanges(surface, touched, image);
    } else {
        findChanges(surface, touched);
        drawChanges(surface, image);
    }
    return areas;
}

void PictureScaler::startFromBlack(const WindowImage& image) {
    layOut(image.width, image.height);
    if (image.pixels != nullptr)
        for (int y = 0; y < image.height; ++y)
            std::fill_n(image.pixels + static_cast<std::size_t>(y) * image.pitch, image.width, colours[0]);
    shown.fill(0);
}

namespace {

// Eight surface pixels, the first in the low byte whatever the machine's byte order.
std::uint64_t eightAt(const std::uint8_t* pixels) {
    std::uint64_t word;
    std::memcpy(&word, pixels, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

void putEight(std::uint8_t* pixels, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(pixels, &word, sizeof word);
}

// Within a touched span, the groups of eight pixels that differ from the row as last drawn,
// found in one pass over the groups that the span reaches into (at multiples of eight, which a
// row is made of): the differing pixels of each become the row as last drawn, and the group as it
// now stands goes to `drawEight` (its first column, its pixels), which may draw all eight, as the
// image shows the others already. Returns the span from the first differing pixel to the last.
template <class DrawEight>
[[gnu::always_inline]] inline RowSpan takeChanges(const std::uint8_t* row, std::uint8_t* shownRow, RowSpan span,
                                                  DrawEight&& drawEight) {
    std::ptrdiff_t first = -1, lastGroup = -1;
    std::uint64_t lastDiffers = 0;
    const auto group = [&](std::ptrdiff_t x, std::uint64_t within) {
        std::uint64_t eight = eightAt(shownRow + x);
        const std::uint64_t differs = (eightAt(row + x) ^ eight) & within;
        if (differs == 0) return;
        if (first < 0) first = x + std::countr_zero(differs) / 8;
        lastGroup = x;
        lastDiffers = differs;
        eight ^= differs;
        putEight(shownRow + x, eight);
        drawEight(x, eight);
    };
    constexpr std::uint64_t all = ~std::uint64_t{0};
    const std::ptrdiff_t from = span.first & ~7, to = span.last & ~7;
    const std::uint64_t head = all << 8 * (span.first & 7), tail = all >> 8 * (7 - (span.last & 7));
    if (from == to) {
        group(from, head & tail);
    } else {
        group(from, head);
        for (std::ptrdiff_t x = from + 8; x < to; x += 8) group(x, all);
        group(to, tail);
    }
    if (first < 0) return RowSpan{};
    return RowSpan{static_cast<int>(first), static_cast<int>(lastGroup + (63 - std::countl_zero(lastDiffers)) / 8)};
}

void nothing(std::ptrdiff_t, std::uint64_t) {}

}  // namespace

// Of what the surface noted as touched, the spans that differ from the surface as last drawn,
// which they then become.
void PictureScaler::findChanges(const Screen& surface, Touched touched) {
    for (int y = 0; y < screenHeight; ++y) {
        const std::uint8_t* row = surface.pixels.data() + static_cast<std::size_t>(y) * screenWidth;
        std::uint8_t* shownRow = shown.data() + static_cast<std::size_t>(y) * screenWidth;
        RowSpan& span = changed[static_cast<std::size_t>(y)];
        const RowSpan& candidate = touched.spans[y / touched.rowsEach];
        span = candidate.last >= candidate.first ? takeChanges(row, shownRow, candidate, nothing) : RowSpan{};
    }
}

// Enlarged, each surface row is looked at and drawn in one go, and within its touched span only
// the groups of eight pixels that differ are drawn again: a chain erased and drawn again leaves
// much of what its lines' boxes cover as it was. (Drawing only the differing pixels of a group
// costs more: a moving chain changes several of each eight it touches.)
void PictureScaler::drawEnlargedChanges(const Screen& surface, Touched touched, const WindowImage& image) {
    const std::size_t pitch = image.pitch;
    for (int from = 0; from < screenHeight; from += touched.rowsEach) {
        const RowSpan candidate = touched.spans[from / touched.rowsEach];
        if (candidate.last < candidate.first) continue;
        for (int y = from; y < from + touched.rowsEach; ++y) {
            const std::uint8_t* row = surface.pixels.data() + static_cast<std::size_t>(y) * screenWidth;
            std::uint8_t* shownRow = shown.data() + static_cast<std::size_t>(y) * screenWidth;
            const int top = rowShownFrom[static_cast<std::size_t>(y)];
            const int rows = rowShownTo[static_cast<std::size_t>(y)] - top;
            std::uint32_t* out = image.pixels + static_cast<std::size_t>(placed.y + top) * pitch + placed.x;
            RowSpan span;
            if (factor == 2) {
                std::uint32_t* below = out + pitch;
                span = takeChanges(row, shownRow, candidate, [&](std::ptrdiff_t x, std::uint64_t eight) {
                    drawDoubledEight(eight, out + 2 * x, below + 2 * x);
                });
            } else {
                span = takeChanges(row, shownRow, candidate, [&](std::ptrdiff_t x, std::uint64_t) {
                    drawEnlarged(shownRow, out, pitch, rows, static_cast<int>(x), static_cast<int>(x) + 8);
                });
            }
            if (span.last < span.first) continue;
            const int left = shownFrom[static_cast<std::size_t>(span.first)];
            noteArea({placed.x + left, placed.y + top, shownTo[static_cast<std::size_t>(span.last)] - left, rows});
        }
    }
}

// Eight surface pixels at factor 2, the common case, into both of their picture rows: two pixels
// a table entry, four picture pixels at one store. (Each pixel alone, a lookup and two stores,
// cost more than twice as much.)
void PictureScaler::drawDoubledEight(std::uint64_t eight, std::uint32_t* out, std::uint32_t* below) const {
    // In lanes of 16 bits, each pair's entry as a byte offset: the first pixel's colour times 16
    // and the second's times 256. The lanes are worked on together and read out one by one.
    using Words = std::uint64_t __attribute__((vector_size(16)));
    using Lanes = std::uint16_t __attribute__((vector_size(16)));
    Lanes pixels;
    const Words words{eight, 0};
    std::memcpy(&pixels, &words, sizeof pixels);
    const Lanes offsets = (pixels & 0x000F) << 4 | (pixels & 0x0F00);
    // Pair k is lane k of the 64-bit value, which is lane 3 - k on a machine that stores the high
    // half first.
    constexpr bool highFirst = std::endian::native == std::endian::big;
    const auto* table = reinterpret_cast<const std::uint8_t*>(quads.data());
    // All four entries read before any store, which the compiler must take as possibly changing
    // the table.
    using Four = std::uint32_t __attribute__((vector_size(16)));
    Four fours[4];
    for (int k = 0; k < 4; ++k) std::memcpy(&fours[k], table + offsets[highFirst ? 3 - k : k], sizeof(Four));
    for (std::size_t k = 0; k < 4; ++k) {
        std::memcpy(out + 4 * k, &fours[k], sizeof(Four));
        std::memcpy(below + 4 * k, &fours[k], sizeof(Four));
    }
}

void PictureScaler::drawWhole(const Screen& surface, const WindowImage& image) {
    // The border alone: the picture covers the rest.
    for (int y = 0; y < image.height; ++y) {
        std::uint32_t* row = image.pixels + static_cast<std::size_t>(y) * image.pitch;
        if (y < placed.y || y >= placed.y + placed.height) {
            std::fill_n(row, image.width, colours[0]);
        } else {
            std::fill_n(row, placed.x, colours[0]);
            std::fill_n(row + placed.x + placed.width, image.width - placed.x - placed.width, colours[0]);
        }
    }
    if (enlarged) {
        for (int y = 0; y < screenHeight; ++y) {
            const int top = rowShownFrom[static_cast<std::size_t>(y)];
            drawEnlarged(surface.pixels.data() + static_cast<std::size_t>(y) * screenWidth,
                         image.pixels + static_cast<std::size_t>(placed.y + top) * image.pitch + placed.x, image.pitch,
                         rowShownTo[static_cast<std::size_t>(y)] - top, 0, screenWidth);
        }
    } else {
        for (int r = 0; r < placed.height; ++r) drawRow(surface, image, r, 0, placed.width);
    }
    areas.push_back({0, 0, image.width, image.height});
}

// Draws again the picture pixels whose blocks hold a changed span (scaled down, or enlarged one
// way and scaled down the other).
void PictureScaler::drawChanges(const Screen& surface, const WindowImage& image) {
    for (int r = 0; r < placed.height; ++r) {
        const auto index = static_cast<std::size_t>(r);
        RowSpan span;
        for (int y = rowFrom[index]; y < rowTo[index]; ++y) {
            const RowSpan& rowSpan = changed[static_cast<std::size_t>(y)];
            span.first = std::min(span.first, rowSpan.first);
            span.last = std::max(span.last, rowSpan.last);
        }
        if (span.last < span.first) continue;
        const int from = shownFrom[static_cast<std::size_t>(span.first)];
        const int to = shownTo[static_cast<std::size_t>(span.last)];
        drawRow(surface, image, r, from, to);
        noteArea({placed.x + from, placed.y + r, to - from, 1});
    }
}

}  // namespace whirl
