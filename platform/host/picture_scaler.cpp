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

}  // namespace

PictureScaler::PictureScaler(const std::array<std::uint32_t, 16>& paletteValues, PicturePlacement where)
    : colours(paletteValues), placement(where) {}

void PictureScaler::layOut(int width, int height) {
    windowWidth = width;
    windowHeight = height;
    placed = placement == PicturePlacement::filling ? WindowArea{0, 0, std::max(width, 0), std::max(height, 0)}
                                                    : placePicture(width, height);
    lay(placed.width, screenWidth, columnFrom, columnTo);
    lay(placed.height, screenHeight, rowFrom, rowTo);
    enlarged = placed.width >= screenWidth && placed.height >= screenHeight;
    shownFrom.fill(-1);
    for (int c = 0; c < placed.width; ++c) {
        const auto index = static_cast<std::size_t>(c);
        for (int x = columnFrom[index]; x < columnTo[index]; ++x) {
            const auto at = static_cast<std::size_t>(x);
            if (shownFrom[at] < 0) shownFrom[at] = c;
            shownTo[at] = c + 1;
        }
    }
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
    if (enlarged) {
        // Every block is one surface pixel.
        const std::uint8_t* source = surface.pixels.data() + static_cast<std::size_t>(rowFrom[r]) * screenWidth;
        for (int c = fromColumn; c < toColumn; ++c)
            out[c] = colours[source[columnFrom[static_cast<std::size_t>(c)]] & 15u];
        return;
    }
    for (int c = fromColumn; c < toColumn; ++c) {
        const auto index = static_cast<std::size_t>(c);
        out[c] = blockColour(surface, columnFrom[index], columnTo[index], rowFrom[r], rowTo[r]);
    }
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

const std::vector<WindowArea>& PictureScaler::draw(const Screen& surface, const RowSpans& touched,
                                                   const WindowImage& image, bool whole) {
    if (image.width != windowWidth || image.height != windowHeight) {
        layOut(image.width, image.height);
        whole = true;
    }
    areas.clear();
    if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr) return areas;
    findChanges(surface, touched, whole);
    if (whole)
        drawWhole(surface, image);
    else
        drawChanges(surface, image);
    return areas;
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
void PictureScaler::findChanges(const Screen& surface, const RowSpans& touched, bool whole) {
    for (int y = 0; y < screenHeight; ++y) {
        const std::uint8_t* row = surface.pixels.data() + static_cast<std::size_t>(y) * screenWidth;
        std::uint8_t* shownRow = shown.data() + static_cast<std::size_t>(y) * screenWidth;
        RowSpan& span = changed[static_cast<std::size_t>(y)];
        const RowSpan& candidate = touched[static_cast<std::size_t>(y)];
        span = whole                               ? RowSpan{0, screenWidth - 1}
               : candidate.last >= candidate.first ? differing(row, shownRow, candidate)
                                                   : RowSpan{};
        if (span.last >= span.first)
            std::memcpy(shownRow + span.first, row + span.first, static_cast<std::size_t>(span.last - span.first + 1));
    }
}

void PictureScaler::drawWhole(const Screen& surface, const WindowImage& image) {
    for (int y = 0; y < image.height; ++y)
        std::fill_n(image.pixels + static_cast<std::size_t>(y) * image.pitch, image.width, colours[0]);
    for (int r = 0; r < placed.height; ++r) drawRow(surface, image, r, 0, placed.width);
    areas.push_back({0, 0, image.width, image.height});
}

// Draws again the picture pixels whose blocks hold a changed span.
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
        if (r > 0 && rowFrom[index] == rowFrom[index - 1] && rowTo[index] == rowTo[index - 1]) {
            // An enlarged row repeats the one above, which was drawn just now with the same span.
            std::uint32_t* out = image.pixels + static_cast<std::size_t>(placed.y + r) * image.pitch + placed.x;
            std::memcpy(out + from, out - image.pitch + from, static_cast<std::size_t>(to - from) * sizeof *out);
        } else {
            drawRow(surface, image, r, from, to);
        }
        noteArea({placed.x + from, placed.y + r, to - from, 1});
    }
}

}  // namespace whirl
