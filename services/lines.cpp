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

namespace {
// A line's pixels: major + 1 of them from `start`, one major step apart, with minor steps
// between some of them (minor <= major).
struct PixelRun {
    std::uint8_t* start;
    int major, minor;
    int majorStep, minorStep;
};

// The incremental form, one pixel after the other. The quarter-pixel early step (4 * minor -
// major, not 4 * minor - 2 * major) is how this screen draws.
void paintStepByStep(const PixelRun& run, std::uint8_t colourIndex) {
    int error = 4 * run.minor - run.major, at = 0;
    for (int k = 0; k <= run.major; ++k) {
        run.start[at] = colourIndex;
        if (error >= 0) {
            error += 4 * (run.minor - run.major);
            at += run.minorStep;
        } else {
            error += 4 * run.minor;
        }
        at += run.majorStep;
    }
}

// Four 32-bit lanes, in whatever vector unit the processor has (or in none).
using Lanes = std::int32_t __attribute__((vector_size(16)));
using OffsetPairs = std::int64_t __attribute__((vector_size(16)));

// The same pixels from the closed form, eight at a time, none waiting for the one before: pixel
// k lies k major steps and n(k) minor steps from the start, n(k) = floor((3 * major + k *
// stride) / whole) with stride = 4 * minor and whole = 4 * major. Each lane holds the remainder
// of that quotient (0 .. whole - 1) and its pixel's offset. Eight pixels on, the remainder grows
// by 8 * stride, that is by `wholes` minor steps and `rest`, and a lane whose remainder then
// reaches `whole` takes one minor step more.
void paintEightAtATime(const PixelRun& run, std::uint8_t colourIndex) {
    const int stride = 4 * run.minor, whole = 4 * run.major, pixelCount = run.major + 1;
    const Lanes wholeLanes = Lanes{} + whole, belowWhole = wholeLanes - 1, minorSteps = Lanes{} + run.minorStep;
    const auto carry = [&](Lanes& remainder, Lanes& offset) {
        const Lanes reached = remainder > belowWhole;
        remainder -= wholeLanes & reached;
        offset += minorSteps & reached;
    };
    // Pixels 0..3, below 4 * whole before their carries, and 4..7, below 5 * whole.
    const int first = 3 * run.major;
    Lanes low{first, first + stride, first + 2 * stride, first + 3 * stride};
    Lanes lowOffset{0, run.majorStep, 2 * run.majorStep, 3 * run.majorStep};
    for (int times = 0; times < 3; ++times) carry(low, lowOffset);
    Lanes high = low + 4 * stride, highOffset = lowOffset + 4 * run.majorStep;
    for (int times = 0; times < 4; ++times) carry(high, highOffset);
    int rest = 8 * stride, wholes = 0;
    for (int part = 8; part >= 1; part /= 2)
        if (rest >= part * whole) {
            rest -= part * whole;
            wholes += part;
        }
    const Lanes restLanes = Lanes{} + rest;
    const Lanes blockStep = Lanes{} + (8 * run.majorStep + wholes * run.minorStep);
    // Two offsets to a move out of the vector unit; the order of a line's pixels does not matter.
    const auto paintBlock = [&] {
        for (const Lanes offsets : {lowOffset, highOffset}) {
            const auto pairs = std::bit_cast<OffsetPairs>(offsets);
            for (const std::int64_t pair : {pairs[0], pairs[1]}) {
                run.start[static_cast<std::int32_t>(pair)] = colourIndex;
                run.start[pair >> 32] = colourIndex;
            }
        }
    };
    int k = 0;
    for (; k + 8 <= pixelCount; k += 8) {
        paintBlock();
        low += restLanes;
        high += restLanes;
        lowOffset += blockStep;
        highOffset += blockStep;
        carry(low, lowOffset);
        carry(high, highOffset);
    }
    if (k == pixelCount) return;
    // The lanes past the line's end paint its last pixel again.
    const Lanes lane{0, 1, 2, 3}, last = Lanes{} + (pixelCount - 1 - k);
    const Lanes lastOffset = Lanes{} + (run.major * run.majorStep + run.minor * run.minorStep);
    const Lanes lowPast = lane > last, highPast = lane + 4 > last;
    lowOffset = (lowOffset & ~lowPast) | (lastOffset & lowPast);
    highOffset = (highOffset & ~highPast) | (lastOffset & highPast);
    paintBlock();
}

// Below this many pixels the lanes' set-up costs more than it saves.
constexpr int fewestPixelsInBlocks = 9;
}  // namespace

void paintSegment(Screen& screen, PixelPoint a, PixelPoint b, std::uint8_t colourIndex) {
    if (b.x < a.x) std::swap(a, b);
    screen.changes.note(a.x, std::min(a.y, b.y), b.x, std::max(a.y, b.y));
    const int dx = b.x - a.x;
    const int dy = b.y - a.y;
    const int rise = std::abs(dy);
    const int rowStep = dy >= 0 ? screenWidth : -screenWidth;
    // Flat and steep lines alike: a major step every pixel, a minor one when the error allows.
    const bool flat = rise < dx;
    const PixelRun run{screen.pixels.data() + a.y * screenWidth + a.x, flat ? dx : rise, flat ? rise : dx,
                       flat ? 1 : rowStep, flat ? rowStep : 1};
    if (run.major + 1 < fewestPixelsInBlocks)
        paintStepByStep(run, colourIndex);
    else
        paintEightAtATime(run, colourIndex);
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
