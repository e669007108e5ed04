// drawLine, drawCircle and setPixel fed any singles and colours, one operation after another on
// one surface. Each call returns (the fuzzer's timeout catches an endless loop), writes nothing
// outside the surface (the sanitizer, and the fields beside the pixels), fails only with
// "Overflow" or "Illegal function call" exactly where the rules say, and paints the pixels that a
// second, plainer reading of the rules gives: exact rationals for the clipping, the closed form
// for the pixel rule, the distance from the centre for the circle.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "services/screen.h"

using namespace whirl;

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "drawing: %s\n", what);
        std::abort();
    }
}

// Values the drawing operations meet: any bit pattern, coordinates near the screen, near the
// place where the 16-bit coordinates wrap, and halves.
Single pickSingle(FuzzedDataProvider& input) {
    // The edges of the screen, of the 16-bit coordinates and of the 32-bit range, and their halves.
    static constexpr Single edges[] = {
        -1.0f,    0.0f,     1.0f,      639.0f,   640.0f,        479.0f,         480.0f,        0.5f,          -0.5f,
        639.5f,   479.5f,   -1.5f,     32767.0f, -32768.0f,     32768.0f,       -32769.0f,     32767.5f,      -32768.5f,
        65535.0f, 65536.0f, -65536.0f, 98303.5f, 2147483520.0f, -2147483648.0f, 2147483648.0f, -2147483904.0f};
    switch (input.ConsumeIntegralInRange(0, 5)) {
        case 5: return edges[input.ConsumeIntegralInRange<std::size_t>(0, std::size(edges) - 1)];
        case 0: return std::bit_cast<Single>(input.ConsumeIntegral<std::uint32_t>());
        case 1: return static_cast<Single>(input.ConsumeIntegralInRange(-200, 900));
        case 2: return static_cast<Single>(input.ConsumeIntegralInRange(-200, 900)) + 0.5f;
        case 3: {
            // 32767.5 + k * 65536 and its neighbours: the segments across the wrap.
            long k = input.ConsumeIntegralInRange(-3, 3);
            Extended near = 32767.5L + 65536.0L * k + input.ConsumeIntegralInRange(-700, 700);
            return roundToSingle(near);
        }
        default:
            return static_cast<Single>(input.ConsumeIntegral<std::int32_t>()) /
                   static_cast<Single>(1 << input.ConsumeIntegralInRange(0, 16));
    }
}

Integer pickColour(FuzzedDataProvider& input) {
    if (input.ConsumeBool()) return static_cast<Integer>(input.ConsumeIntegralInRange(-2, 17));
    return input.ConsumeIntegral<Integer>();
}

// The coordinate rule read plainly: nothing for a fault.
std::optional<std::int16_t> pixelCoordinate(Single value) {
    if (!std::isfinite(value)) return std::nullopt;
    Extended whole = std::nearbyint(static_cast<Extended>(value));
    if (whole < -2147483648.0L || whole > 2147483647.0L) return std::nullopt;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<long long>(whole) & 0xFFFF));
}

std::uint8_t colourIndex(Integer colour, bool minusOneIsWhite) {
    if (minusOneIsWhite && colour == -1) return 15;
    int low = colour & 0xFF;
    return static_cast<std::uint8_t>(low > 15 ? 15 : low);
}

bool onScreen(long long x, long long y) { return x >= 0 && x < screenWidth && y >= 0 && y < screenHeight; }

int bitLength(long long value) { return std::bit_width(static_cast<unsigned long long>(value < 0 ? -value : value)); }

// n * e / d to nearest, halves away from zero, from the exact rational; nothing when the
// bit-length check of the two divisions refuses it.
std::optional<long long> roundedQuotient(long long n, long long e, long long d) {
    if (bitLength(n) - bitLength(d) > 14) return std::nullopt;
    long long r = n % d;
    if (bitLength(2 * r * e) - bitLength(d) > 14) return std::nullopt;
    long long numerator = n * e;
    bool negative = (numerator < 0) != (d < 0);
    long long a = numerator < 0 ? -numerator : numerator, b = d < 0 ? -d : d;
    long long rounded = (2 * a + b) / (2 * b);
    return negative ? -rounded : rounded;
}

enum class Clip { accepted, rejected, overflow };

Clip clip(long long& px, long long& py, long long& qx, long long& qy) {
    auto code = [](long long x, long long y) {
        return (x < 0 ? 1 : 0) | (x > screenWidth - 1 ? 2 : 0) | (y < 0 ? 4 : 0) | (y > screenHeight - 1 ? 8 : 0);
    };
    for (int moves = 0;; ++moves) {
        require(moves <= 4, "the reference clipping did not finish");
        int p = code(px, py), q = code(qx, qy);
        if ((p | q) == 0) return Clip::accepted;
        if (p & q) return Clip::rejected;
        if (p == 0) {
            std::swap(px, qx);
            std::swap(py, qy);
            std::swap(p, q);
        }
        if (p & 3) {
            long long edge = (p & 1) ? 0 : screenWidth - 1;
            auto offset = roundedQuotient(qy - py, edge - px, qx - px);
            if (!offset) return Clip::overflow;
            py += *offset;
            px = edge;
        } else {
            long long edge = (p & 4) ? 0 : screenHeight - 1;
            auto offset = roundedQuotient(qx - px, edge - py, qy - py);
            if (!offset) return Clip::overflow;
            px += *offset;
            py = edge;
        }
    }
}

struct Surface {
    std::unique_ptr<Screen> screen = std::make_unique<Screen>();
    void paint(long long x, long long y, std::uint8_t colour) {
        require(onScreen(x, y), "the reference painted off the surface");
        screen->pixels[static_cast<std::size_t>(y) * screenWidth + static_cast<std::size_t>(x)] = colour;
    }
};

// Returns the expected error number, 0 for none.
int referenceLine(Surface& surface, Single x1, Single y1, Single x2, Single y2, Integer colour) {
    auto px = pixelCoordinate(x1), py = pixelCoordinate(y1), qx = pixelCoordinate(x2), qy = pixelCoordinate(y2);
    if (!px || !py || !qx || !qy) return overflowError;
    long long ax = *px, ay = *py, bx = *qx, by = *qy;
    Clip outcome = clip(ax, ay, bx, by);
    if (outcome == Clip::overflow) return overflowError;
    if (outcome == Clip::rejected) return 0;
    if (bx < ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    long long dx = bx - ax, rise = std::llabs(by - ay), sign = by >= ay ? 1 : -1;
    std::uint8_t index = colourIndex(colour, true);
    if (dx == 0) {
        for (long long k = 0; k <= rise; ++k) surface.paint(ax, ay + sign * k, index);
    } else if (rise < dx) {
        for (long long k = 0; k <= dx; ++k)
            surface.paint(ax + k, ay + sign * ((4 * rise * k + 3 * dx) / (4 * dx)), index);
    } else {
        for (long long k = 0; k <= rise; ++k)
            surface.paint(ax + (4 * dx * k + 3 * rise) / (4 * rise), ay + sign * k, index);
    }
    return 0;
}

int referencePixel(Surface& surface, Single x, Single y, Integer colour) {
    auto px = pixelCoordinate(x), py = pixelCoordinate(y);
    if (!px || !py) return overflowError;
    if (onScreen(*px, *py)) surface.paint(*px, *py, colourIndex(colour, false));
    return 0;
}

// The checks of drawCircle in their order; the pixels are checked by distance afterwards.
int circleFault(Single x, Single y, Single radius, Integer colour) {
    if (!pixelCoordinate(x) || !pixelCoordinate(y)) return overflowError;
    if (colour < -1) return illegalFunctionCall;
    if (std::signbit(radius)) return illegalFunctionCall;
    if (!std::isfinite(radius) || std::nearbyint(static_cast<Extended>(radius)) > 32767.0L) return overflowError;
    return 0;
}

// Every pixel that changed took the colour and lies within one pixel of the circle; a circle
// wholly on the surface is painted again on a blank one and must be symmetric about its centre's
// axes and diagonals.
void checkCircle(const Screen& before, const Screen& after, long long cx, long long cy, Extended r,
                 std::uint8_t index) {
    for (int py = 0; py < screenHeight; ++py) {
        const std::size_t rowStart = static_cast<std::size_t>(py) * screenWidth;
        if (std::memcmp(before.pixels.data() + rowStart, after.pixels.data() + rowStart, screenWidth) == 0) continue;
        for (int px = 0; px < screenWidth; ++px) {
            if (before.pixel(px, py) == after.pixel(px, py)) continue;
            require(after.pixel(px, py) == index, "drawCircle painted in another colour");
            Extended distance = std::sqrt(static_cast<Extended>((px - cx) * (px - cx) + (py - cy) * (py - cy)));
            require(std::fabs(distance - r) < 1.0L, "drawCircle painted a pixel off its circle");
        }
    }
    if (cx - r < 0 || cx + r >= screenWidth || cy - r < 0 || cy + r >= screenHeight) return;
    static const auto blank = std::make_unique<Screen>();
    const std::uint8_t other = index == 0 ? 1 : 0;
    blank->pixels.fill(other);
    drawCircle(*blank, static_cast<Single>(cx), static_cast<Single>(cy), static_cast<Single>(r), index);
    auto painted = [&](long long dx, long long dy) {
        return blank->pixel(static_cast<int>(cx + dx), static_cast<int>(cy + dy)) == index;
    };
    long long extent = static_cast<long long>(r);
    int count = 0;
    for (long long dy = -extent; dy <= extent; ++dy) {
        for (long long dx = -extent; dx <= extent; ++dx) {
            if (!painted(dx, dy)) continue;
            ++count;
            require(painted(-dx, dy) && painted(dx, -dy) && painted(dy, dx) && painted(-dy, -dx),
                    "a circle on the surface is not symmetric");
        }
    }
    require(count >= 1 && count <= 8 * (extent + 1), "a circle on the surface has too few or too many pixels");
}

template <typename Operation>
int errorOf(Operation operation) {
    try {
        operation();
    } catch (const RunTimeError& error) {
        require(error.errorNumber == overflowError || error.errorNumber == illegalFunctionCall,
                "a drawing fault that is neither Overflow nor Illegal function call");
        return error.errorNumber;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    establishNumericEnvironment();
    FuzzedDataProvider input(data, size);
    Surface drawn, expected;
    const TextCursor cursor{7, 33};
    drawn.screen->textCursor = cursor;
    drawn.screen->keyLabelLine = true;
    std::uint8_t background = input.ConsumeIntegralInRange<std::uint8_t>(0, 15);
    drawn.screen->pixels.fill(background);
    expected.screen->pixels.fill(background);

    for (int operations = 0; operations < 32 && input.remaining_bytes() > 0; ++operations) {
        int kind = input.ConsumeIntegralInRange(0, 2);
        if (kind == 0) {
            Single x1 = pickSingle(input), y1 = pickSingle(input), x2 = pickSingle(input), y2 = pickSingle(input);
            Integer colour = pickColour(input);
            int got = errorOf([&] { drawLine(*drawn.screen, x1, y1, x2, y2, colour); });
            int want = referenceLine(expected, x1, y1, x2, y2, colour);
            require(got == want, "drawLine: the fault differs from the rules");
        } else if (kind == 1) {
            Single x = pickSingle(input), y = pickSingle(input);
            Integer colour = pickColour(input);
            int got = errorOf([&] { setPixel(*drawn.screen, x, y, colour); });
            int want = referencePixel(expected, x, y, colour);
            require(got == want, "setPixel: the fault differs from the rules");
        } else {
            Single x = pickSingle(input), y = pickSingle(input);
            Single radius = input.ConsumeBool() ? static_cast<Single>(input.ConsumeIntegralInRange(-2, 700)) / 2.0f
                                                : pickSingle(input);
            Integer colour = pickColour(input);
            static const auto saved = std::make_unique<Screen>();
            *saved = *drawn.screen;
            int got = errorOf([&] { drawCircle(*drawn.screen, x, y, radius, colour); });
            require(got == circleFault(x, y, radius, colour), "drawCircle: the fault differs from the rules");
            if (got != 0) {
                require(saved->pixels == drawn.screen->pixels, "drawCircle painted before its fault");
                continue;
            }
            checkCircle(*saved, *drawn.screen, *pixelCoordinate(x), *pixelCoordinate(y),
                        std::nearbyint(static_cast<Extended>(radius)), colourIndex(colour, true));
            // The circle has been checked by its own rules; the reference takes its pixels.
            expected.screen->pixels = drawn.screen->pixels;
        }
        require(
            std::memcmp(drawn.screen->pixels.data(), expected.screen->pixels.data(), drawn.screen->pixels.size()) == 0,
            "the surface differs from the rules");
        require(drawn.screen->textCursor.row == cursor.row && drawn.screen->textCursor.column == cursor.column &&
                    drawn.screen->keyLabelLine,
                "a drawing operation changed the fields beside the pixels");
    }
    return 0;
}
