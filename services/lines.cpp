#include <algorithm>
#include <bit>
#include <cstdlib>

#include "services/drawing_colour.h"
#include "services/screen.h"

namespace whirl {

namespace {
constexpr int leftEdge = 0, rightEdge = screenWidth - 1, topEdge = 0, bottomEdge = screenHeight - 1;
constexpr int leftBit = 1, rightBit = 2, topBit = 4, bottomBit = 8;
// Cohen-Sutherland finishes in a few moves; the bound only guards against a loop.
constexpr int maximumClipMoves = 16;

int regionCode(long long x, long long y) {
    return (x < leftEdge ? leftBit : 0) | (x > rightEdge ? rightBit : 0) | (y < topEdge ? topBit : 0) |
           (y > bottomEdge ? bottomBit : 0);
}

bool isInside(PixelPoint p) {
    return static_cast<unsigned>(p.x) <= rightEdge && static_cast<unsigned>(p.y) <= bottomEdge;
}

void checkQuotientSize(long long dividend, long long divisor) {
    const auto dividendBits = static_cast<int>(std::bit_width(static_cast<unsigned long long>(std::llabs(dividend))));
    const auto divisorBits = static_cast<int>(std::bit_width(static_cast<unsigned long long>(std::llabs(divisor))));
    if (dividendBits - divisorBits > 14) throw RunTimeError(overflowError);
}

// n * e / d rounded to nearest with halves away from zero, in integers.
long long roundedOffset(long long n, long long e, long long d) {
    checkQuotientSize(n, d);
    long long q = n / d, r = n % d;
    long long scaled = 2 * r * e;
    checkQuotientSize(scaled, d);
    long long v = scaled / d;
    return q * e + (v >= 0 ? (v + 1) >> 1 : v >> 1);
}
}  // namespace

bool clipSegment(PixelPoint& p, PixelPoint& q) {
    // Exact arithmetic on the 16-bit ends, so segments across the coordinate wrap still finish.
    long long px = p.x, py = p.y, qx = q.x, qy = q.y;
    int pCode = regionCode(px, py), qCode = regionCode(qx, qy);
    for (int move = 0; move < maximumClipMoves; ++move) {
        if ((pCode | qCode) == 0) {
            p = {static_cast<std::int16_t>(px), static_cast<std::int16_t>(py)};
            q = {static_cast<std::int16_t>(qx), static_cast<std::int16_t>(qy)};
            return true;
        }
        if (pCode & qCode) return false;
        if (pCode == 0) {
            std::swap(px, qx);
            std::swap(py, qy);
            std::swap(pCode, qCode);
        }
        if (pCode & (leftBit | rightBit)) {
            long long edge = (pCode & leftBit) ? leftEdge : rightEdge;
            py += roundedOffset(qy - py, edge - px, qx - px);
            px = edge;
        } else {
            long long edge = (pCode & topBit) ? topEdge : bottomEdge;
            px += roundedOffset(qx - px, edge - py, qy - py);
            py = edge;
        }
        pCode = regionCode(px, py);
    }
    return false;
}

void paintSegment(Screen& screen, PixelPoint a, PixelPoint b, std::uint8_t colourIndex) {
    if (b.x < a.x) std::swap(a, b);
    screen.changes.note(a.x, std::min(a.y, b.y), b.x, std::max(a.y, b.y));
    int dx = b.x - a.x;
    int dy = b.y - a.y;
    int step = dy >= 0 ? 1 : -1;
    int rise = std::abs(dy);
    std::uint8_t* const pixels = screen.pixels.data();
    // An index rather than a pointer: after the last pixel it may point off the surface.
    std::ptrdiff_t at = static_cast<std::ptrdiff_t>(a.y) * screenWidth + a.x;
    const std::ptrdiff_t rowStep = step * screenWidth;
    if (rise < dx) {
        int error = 4 * rise - dx;
        for (int k = 0; k <= dx; ++k) {
            pixels[at] = colourIndex;
            if (error < 0) {
                error += 4 * rise;
            } else {
                error += 4 * (rise - dx);
                at += rowStep;
            }
            ++at;
        }
    } else {
        // The quarter-pixel early step (4*dx - rise, not 4*dx - 2*rise) is how this screen draws.
        int error = 4 * dx - rise;
        for (int k = 0; k <= rise; ++k) {
            pixels[at] = colourIndex;
            if (error < 0) {
                error += 4 * dx;
            } else {
                error += 4 * (dx - rise);
                ++at;
            }
            at += rowStep;
        }
    }
}

void drawLine(Screen& screen, Single x1, Single y1, Single x2, Single y2, Integer colour) {
    const PixelPoint p{toPixelCoordinate(x1), toPixelCoordinate(y1)};
    const PixelPoint q{toPixelCoordinate(x2), toPixelCoordinate(y2)};
    const std::uint8_t colourIndex = drawingColourIndex(colour);
    // Clipping accepts a segment with both ends inside unchanged; most segments are such. Their
    // ends stay in registers: only the clipped ones go through memory.
    if (isInside(p) && isInside(q)) {
        paintSegment(screen, p, q, colourIndex);
        return;
    }
    PixelPoint a = p, b = q;
    if (clipSegment(a, b)) paintSegment(screen, a, b, colourIndex);
}

}  // namespace whirl
