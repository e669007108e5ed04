#include "platform/host/picture_scaler.h"

#include <algorithm>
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

void PictureScaler::noteArea(WindowArea area) {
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
    return draw(surface, taken, image, whole);
}

const std::vector<WindowArea>& PictureScaler::drawOnBlack(const Screen& surface, const WindowImage& image) {
    surface.changes.take(taken);
    if (image.width != windowWidth || image.height != windowHeight) layOut(image.width, image.height);
    areas.clear();
    if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr) return areas;
    // As if the picture had been black and everything had been touched since.
    shown.fill(0);
    taken.fill(RowSpan{0, screenWidth - 1});
    if (enlarged) {
        drawEnlargedChanges(surface, taken, image);
    } else {
        findChanges(surface, taken);
        drawChanges(surface, image);
    }
    return areas;
}

const std::vector<WindowArea>& PictureScaler::draw(const Screen& surface, const RowSpans& touched,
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

std::uint64_t eightAt(const std::uint8_t* pixels) {
    std::uint64_t word;
    std::memcpy(&word, pixels, sizeof word);
    return word;
}

// The part of a touched span that differs from the row as last drawn, compared eight pixels at
// a time from both ends.
RowSpan differing(const std::uint8_t* row, const std::uint8_t* shownRow, RowSpan span) {
    int first = span.first, last = span.last;
    while (last - first >= 7 && eightAt(row + first) == eightAt(shownRow + first)) first += 8;
    while (first <= last && row[first] == shownRow[first]) ++first;
    if (first > last) return RowSpan{};
    while (last - first >= 7 && eightAt(row + last - 7) == eightAt(shownRow + last - 7)) last -= 8;
    while (row[last] == shownRow[last]) --last;
    return RowSpan{first, last};
}

}  // namespace

// Of what the surface noted as touched, the spans that differ from the surface as last drawn,
// which they then become.
void PictureScaler::findChanges(const Screen& surface, const RowSpans& touched) {
    for (int y = 0; y < screenHeight; ++y) {
        const std::uint8_t* row = surface.pixels.data() + static_cast<std::size_t>(y) * screenWidth;
        std::uint8_t* shownRow = shown.data() + static_cast<std::size_t>(y) * screenWidth;
        RowSpan& span = changed[static_cast<std::size_t>(y)];
        const RowSpan& candidate = touched[static_cast<std::size_t>(y)];
        span = candidate.last >= candidate.first ? differing(row, shownRow, candidate) : RowSpan{};
        if (span.last >= span.first)
            std::memcpy(shownRow + span.first, row + span.first, static_cast<std::size_t>(span.last - span.first + 1));
    }
}

// Enlarged, each surface row is looked at and drawn in one go, and within its differing span only
// the groups of eight pixels that differ are drawn again: a chain erased and drawn again leaves
// much of what its lines' boxes cover as it was. (Drawing only the differing pixels of a group
// costs more: a moving chain changes several of each eight it touches.)
void PictureScaler::drawEnlargedChanges(const Screen& surface, const RowSpans& touched, const WindowImage& image) {
    for (int y = 0; y < screenHeight; ++y) {
        const RowSpan& candidate = touched[static_cast<std::size_t>(y)];
        if (candidate.last < candidate.first) continue;
        const std::uint8_t* row = surface.pixels.data() + static_cast<std::size_t>(y) * screenWidth;
        std::uint8_t* shownRow = shown.data() + static_cast<std::size_t>(y) * screenWidth;
        const RowSpan span = differing(row, shownRow, candidate);
        if (span.last < span.first) continue;
        const int top = rowShownFrom[static_cast<std::size_t>(y)];
        const int rows = rowShownTo[static_cast<std::size_t>(y)] - top;
        std::uint32_t* out = image.pixels + static_cast<std::size_t>(placed.y + top) * image.pitch + placed.x;
        if (factor == 2) {
            drawDoubledChanges(row, shownRow, out, image.pitch, span);
        } else {
            for (int x = span.first; x <= span.last; x += 8) {
                const int end = std::min(x + 8, span.last + 1);
                if (end - x == 8 ? eightAt(row + x) != eightAt(shownRow + x)
                                 : std::memcmp(row + x, shownRow + x, static_cast<std::size_t>(end - x)) != 0)
                    drawEnlarged(row, out, image.pitch, rows, x, end);
            }
        }
        std::memcpy(shownRow + span.first, row + span.first, static_cast<std::size_t>(span.last - span.first + 1));
        const int left = shownFrom[static_cast<std::size_t>(span.first)];
        noteArea({placed.x + left, placed.y + top, shownTo[static_cast<std::size_t>(span.last)] - left, rows});
    }
}

// The same at factor 2, the common case, in one loop: the groups of a span that differ, each of
// its pixels one 64-bit store in each of its two rows. (Through drawEnlarged, a call and a
// comparison of the last group by memcmp for every group cost as much as the drawing itself.)
void PictureScaler::drawDoubledChanges(const std::uint8_t* row, const std::uint8_t* shownRow, std::uint32_t* out,
                                       std::size_t pitch, RowSpan span) const {
    int x = span.first;
    for (; x + 8 <= span.last + 1; x += 8) {
        if (eightAt(row + x) == eightAt(shownRow + x)) continue;
        for (int k = x; k < x + 8; ++k) {
            const std::uint64_t pair = pairs[row[k] & 15u];
            std::memcpy(out + 2 * k, &pair, sizeof pair);
            std::memcpy(out + pitch + 2 * k, &pair, sizeof pair);
        }
    }
    for (; x <= span.last; ++x) {
        const std::uint64_t pair = pairs[row[x] & 15u];
        std::memcpy(out + 2 * x, &pair, sizeof pair);
        std::memcpy(out + pitch + 2 * x, &pair, sizeof pair);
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
