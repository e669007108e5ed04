/*
 * Checks the drawing surface against pixels worked out apart from it: points, lines, circles,
 * character cells, the key label row, and the record of changed areas that a display reads. A
 * typical test fills the surface with a ground colour, draws, gathers what differs from the ground
 * with pixelsNotOf, and compares that with a hand-written set or with rulePixels, the line rule in
 * closed form. Calls that must fail go through errorNumberOf, which turns the thrown error into a
 * number. The change tests call take once before they draw, because the record keeps collecting
 * until somebody takes it and a new record counts everything as changed.
 */
#include "services/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/memory/memory_display.h"
#include "screen_reading.h"
#include "services/console.h"
#include "services/font.h"

namespace whirl {
namespace {

using readback::PixelSet;
using readback::pixelsNotOf;

// These two feed the checks for values that no integer conversion can represent. A NaN equals
// nothing, itself included, so tests compare the resulting error number and not the value.
constexpr Single notANumber = std::numeric_limits<Single>::quiet_NaN();
constexpr Single infinity = std::numeric_limits<Single>::infinity();

// Zero stands for an operation that finished, so success and failure fit in one comparison or one
// table column. An exception of another type is not caught here and fails the test that called it.
int errorNumberOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const RunTimeError& error) {
        return error.errorNumber;
    }
    return 0;
}

// Both ends are included: run(0, 10, ...) calls pixelAt eleven times. If from is greater than to,
// the set is empty. Pixels named twice merge, so the size of the set is the number of distinct
// pixels.
PixelSet run(int from, int to, const std::function<std::pair<int, int>(int)>& pixelAt) {
    PixelSet pixels;
    for (int k = from; k <= to; ++k) pixels.insert(pixelAt(k));
    return pixels;
}

// The pixel rule in its closed form, for end points on the screen.
PixelSet rulePixels(PixelPoint a, PixelPoint b) {
    // The left end becomes s, so the result does not depend on which end the caller names first.
    // With equal x the order stays as given, and the vertical case below yields the same set
    // either way.
    PixelPoint s = a.x <= b.x ? a : b, t = a.x <= b.x ? b : a;
    // After the swap dx is not negative, and the vertical direction is split off into sign. The
    // integer divisions below therefore work on non-negative terms, where truncation and floor
    // agree.
    const int dx = t.x - s.x, dy = t.y - s.y, rise = std::abs(dy), sign = dy >= 0 ? 1 : -1;
    // This case has to come first. It also takes two equal ends, as a run of one pixel; further
    // down, a rise of 0 with dx of 0 would divide by zero.
    if (dx == 0) return run(0, rise, [&](int k) { return std::pair{int{s.x}, s.y + sign * k}; });
    if (rise < dx)  // floor(rise * k / dx + 3/4), all terms non-negative
        return run(0, dx, [&](int k) { return std::pair{s.x + k, s.y + sign * ((4 * rise * k + 3 * dx) / (4 * dx))}; });
    // The same formula with the axes exchanged, one pixel per row. An exact diagonal lands here
    // too: with dx equal to rise the offset is floor(k + 3/4), which is k.
    return run(0, rise, [&](int k) { return std::pair{s.x + (4 * dx * k + 3 * rise) / (4 * rise), s.y + sign * k}; });
}

// Lists the pixels for failure messages, ordered by x and then by y as the set sorts them, so an
// expected and a painted list can be compared by eye.
std::string describe(const PixelSet& pixels) {
    std::string text;
    for (auto [x, y] : pixels) text += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    return text;
}

// GoogleTest builds a new fixture for each test, so no pixels, cursor or change notes carry over
// from one test to another. Within a test the surface stays as it is until the test refills it.
struct ScreenTest : ::testing::Test {
    std::unique_ptr<Screen> screen = std::make_unique<Screen>();
};

// Two steps are checked together: rounding to the nearest integer with ties going to the even one,
// then keeping the low 16 bits read as a signed number.
TEST(ToPixelCoordinate, RoundsToEvenThenKeepsSixteenBits) {
    struct Case {
        Single value;
        int expected;
    };
    // The ties 319.5 and 320.5 both give 320. Larger values wrap: 65856 - 65536 is 320, 40000 -
    // 65536 is -25536, and 32767.6 rounds to 32768 first and so becomes -32768. The last value is
    // 128 below 2 to the 31st, hence -128.
    for (Case c : {Case{319.5f, 320},
                   {320.5f, 320},
                   {239.49f, 239},
                   {-0.5f, 0},
                   {-1.5f, -2},
                   {32767.6f, -32768},
                   {65856.2f, 320},
                   {32768.0f, -32768},
                   {40000.0f, -25536},
                   {65856.0f, 320},
                   {-32769.0f, 32767},
                   {-0.0f, 0},
                   {-2147483648.0f, 0},
                   {2147483520.0f, -128}}) {
        EXPECT_EQ(toPixelCoordinate(c.value), c.expected) << "value " << c.value;
    }
}

TEST(ToPixelCoordinate, NonFiniteAndBeyondThirtyTwoBitsAreOverflow) {
    // 2147483648 is the first value too large for a signed 32-bit integer, and -2147483904 is the
    // next Single below the smallest one. The smallest itself, -2147483648, still converts, as the
    // test above shows.
    for (Single bad : {notANumber, -notANumber, infinity, -infinity, 2147483648.0f, -2147483904.0f, 1e30f}) {
        EXPECT_EQ(errorNumberOf([&] { toPixelCoordinate(bad); }), overflowError) << "value " << bad;
    }
}

TEST_F(ScreenTest, SetPixel) {
    struct Case {
        const char* name;
        Single x, y;
        Integer colour;
        PixelSet expected;
        std::uint8_t shown;
    };
    // The colour goes through two steps: its low byte is taken, and a result above 15 shows as 15.
    // So -1 has the low byte 255 and shows 15, and 16 shows 15 rather than wrapping to 0. An empty
    // expected set means the call must finish without painting.
    const std::vector<Case> cases{
        {"right of the screen", 640.0f, 0.0f, 3, {}, 0},
        {"below the screen", 0.0f, 480.0f, 3, {}, 0},
        {"last pixel", 639.4f, 479.4f, 3, {{639, 479}}, 3},
        {"639.5 rounds to 640", 639.5f, 10.0f, 3, {}, 0},
        {"-0.5 rounds to 0", -0.5f, 10.0f, 3, {{0, 10}}, 3},
        {"wrapped column", 65856.0f, 100.0f, 3, {{320, 100}}, 3},
        {"negative row", 5.0f, -1.0f, 3, {}, 0},
        {"colour 16", 1.0f, 1.0f, 16, {{1, 1}}, 15},
        {"colour 255", 1.0f, 1.0f, 255, {{1, 1}}, 15},
        {"colour -1", 1.0f, 1.0f, -1, {{1, 1}}, 15},
        {"colour 271 counts its low byte", 1.0f, 1.0f, 271, {{1, 1}}, 15},
    };
    for (const Case& c : cases) {
        screen->pixels.fill(0);
        setPixel(*screen, c.x, c.y, c.colour);
        PixelSet painted = pixelsNotOf(*screen, 0);
        EXPECT_EQ(painted, c.expected) << c.name << ": painted " << describe(painted);
        for (auto [x, y] : c.expected) EXPECT_EQ(screen->pixel(x, y), c.shown) << c.name;
    }
    // Colour 256 has the low byte 0: it erases.
    screen->pixels.fill(9);
    // The ground is 9 here because a pixel set to 0 could not be told from a ground of 0.
    setPixel(*screen, 7.0f, 8.0f, 256);
    EXPECT_EQ(pixelsNotOf(*screen, 9), (PixelSet{{7, 8}}));
    EXPECT_EQ(screen->pixel(7, 8), 0);
    EXPECT_EQ(errorNumberOf([&] { setPixel(*screen, 10.0f, notANumber, 1); }), overflowError);
}

TEST_F(ScreenTest, DrawLinePixelsAndClipping) {
    struct Case {
        const char* name;
        Single x1, y1, x2, y2;
        PixelSet expected;
    };
    // Ends off the screen are first moved along the line to the edge, and the pixel rule then runs
    // between the moved ends. From (-1, 0) to (1, 1) the crossing at x = 0 is an offset of half a
    // row, rounded to 1. From (-1, 1) to (1, 0) the offset is -1/2, rounded to -1, which gives row
    // 0.
    const std::vector<Case> cases{
        {"flat 4 by 1", 0, 0, 4, 1, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"flat 2 by 1", 0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        {"steep 1 by 4", 0, 0, 1, 4, {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {"flat rising", 0, 1, 4, 0, {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {"flat 4 by 1 reversed", 4, 1, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"left end moves to (0, 10)", -10, 0, 10, 20,
         run(0, 10,
             [](int k) {
                 // The line falls 20 rows over 20 columns, so the 10 columns cut off on the left
                 // take 10 rows with them and row 10 is the first one painted.
                 return std::pair{k, 10 + k};
             })},
        {"right end moves to (639, 123)", 700, 100, 620, 130,
         run(0, 19,
             [](int k) {
                 // Cutting 61 of 80 columns moves the right end by 30 * 61 / 80 = 22.875 rows,
                 // rounded to 23, onto row 123. What remains is 19 across and 7 up, and the closed
                 // form with those numbers is (28k + 57) / 76.
                 return std::pair{620 + k, 130 - (28 * k + 57) / 76};
             })},
        {"half rounds away from zero, down", -1, 0, 1, 1, {{0, 1}, {1, 1}}},
        {"half rounds away from zero, up", -1, 1, 1, 0, {{0, 0}, {1, 0}}},
        {"both ends left", -5, 10, -1, 200, {}},
        {"both ends below", 10, 480, 300, 600, {}},
        {"outside the corner", -3, 2, 2, -3, {}},
        {"corner start moves to (0, 0)", -5, -5, 5, 5,
         run(0, 5,
             [](int k) {
                 return std::pair{k, k};
             })},
        {"equal ends inside", 100, 100, 100, 100, {{100, 100}}},
        {"equal ends outside", 700, 10, 700, 10, {}},
        {"vertical through the screen", 5, -100, 5, 600,
         run(0, 479,
             [](int k) {
                 return std::pair{5, k};
             })},
        {"horizontal through the screen", -100, 7, 900, 7,
         run(0, 639,
             [](int k) {
                 return std::pair{k, 7};
             })},
        {"wrapped ends", 65536 + 10, 3, 65536 + 12, 3, {{10, 3}, {11, 3}, {12, 3}}},
    };
    for (const Case& c : cases) {
        screen->pixels.fill(0);
        drawLine(*screen, c.x1, c.y1, c.x2, c.y2, 9);
        PixelSet painted = pixelsNotOf(*screen, 0);
        EXPECT_EQ(painted, c.expected) << c.name << ": painted " << describe(painted);
        for (auto [x, y] : painted) EXPECT_EQ(screen->pixel(x, y), 9) << c.name;
    }
    // The clipped run differs from the uncut one: at x = 626 it is on row 128, not 127.
    screen->pixels.fill(0);
    // At k = 6 the clipped line has risen (168 + 57) / 76 = 2 rows, to 128. The uncut line, 80
    // across and 30 up, would have risen (720 + 240) / 320 = 3 rows, to 127. This pixel shows that
    // the rule runs on the moved ends.
    drawLine(*screen, 700, 100, 620, 130, 9);
    EXPECT_EQ(screen->pixel(626, 128), 9);
    EXPECT_EQ(screen->pixel(626, 127), 0);
}

TEST_F(ScreenTest, DrawLineFollowsTheClosedFormOfThePixelRule) {
    const PixelPoint centre{320, 240};
    // All 41 by 41 end points within 20 pixels of the centre, the centre itself included. None
    // comes near an edge, so clipping plays no part in what is compared here.
    for (int dx = -20; dx <= 20; ++dx)
        for (int dy = -20; dy <= 20; ++dy) {
            const PixelPoint end{static_cast<std::int16_t>(centre.x + dx), static_cast<std::int16_t>(centre.y + dy)};
            const PixelSet expected = rulePixels(centre, end);
            screen->pixels.fill(0);
            drawLine(*screen, centre.x, centre.y, end.x, end.y, 5);
            // Count and membership together prove that the sets are equal: all the expected pixels
            // are there, and no more pixels than expected have the colour. The full sets are
            // written out only when the check fails.
            std::size_t painted = std::count(screen->pixels.begin(), screen->pixels.end(), 5);
            bool allThere = std::all_of(expected.begin(), expected.end(),
                                        [&](auto p) { return screen->pixel(p.first, p.second) == 5; });
            EXPECT_TRUE(allThere && painted == expected.size())
                << "to offset (" << dx << "," << dy << "): expected " << describe(expected) << ", painted "
                << describe(pixelsNotOf(*screen, 0));
        }
}

// Lines of every shape and length, each end first, in all four directions, painted one over the
// other: the surface after each group must be the one the closed form paints. Short lines and
// long ones take different paths, and long ones go in blocks of pixels with a partial last block.
TEST_F(ScreenTest, EveryLineShapePaintsLikeTheClosedForm) {
    // The second surface takes the same lines in the same order through rulePixels. Neither
    // surface is cleared between groups, so a stray pixel also shows when it falls on older lines.
    auto expected = std::make_unique<Screen>();
    auto paintByRule = [&](PixelPoint a, PixelPoint b, std::uint8_t colour) {
        for (auto [x, y] : rulePixels(a, b)) expected->pixels[static_cast<std::size_t>(y * screenWidth + x)] = colour;
    };
    // The longer and the shorter side of a line, without a direction. The loops below lay the
    // longer side along x for a flat line and along y for a steep one.
    struct Shape {
        int major, minor;
    };
    std::vector<Shape> shapes;
    for (int major = 0; major <= 40; ++major)
        for (int minor = 0; minor <= major; ++minor) shapes.push_back({major, minor});
    // Lengths just under, at and just over 64 and 256 are among these, with slopes from level to
    // diagonal. The longest is 479 because a steep line has only 480 rows to cross.
    for (int major : {41, 63, 64, 65, 100, 101, 255, 256, 257, 478, 479})
        for (int minor : {0, 1, 2, major / 8, major / 3, major / 2, major - 1, major}) shapes.push_back({major, minor});
    int drawn = 0;
    for (const Shape shape : shapes)
        for (const bool flat : {true, false}) {
            const int dx = flat ? shape.major : shape.minor, dy = flat ? shape.minor : shape.major;
            // The signs pick a direction and the corner to start from: a positive xSign starts at
            // column 0, a negative one at column 639. Since no side is longer than 479, both ends
            // lie on the surface, and paintSegment can be called directly without the conversion
            // and clipping of drawLine.
            for (const int xSign : {1, -1})
                for (const int ySign : {1, -1}) {
                    // From the corner that keeps the line on the screen.
                    const PixelPoint a{static_cast<std::int16_t>(xSign > 0 ? 0 : screenWidth - 1),
                                       static_cast<std::int16_t>(ySign > 0 ? 0 : screenHeight - 1)};
                    const PixelPoint b{static_cast<std::int16_t>(a.x + xSign * dx),
                                       static_cast<std::int16_t>(a.y + ySign * dy)};
                    // Runs through 1 to 15 and never gives 0, so a line shows against the empty
                    // surface and differs in colour from the one painted just before it.
                    const auto colour = static_cast<std::uint8_t>(1 + drawn++ % 15);
                    paintSegment(*screen, drawn % 2 ? a : b, drawn % 2 ? b : a, colour);
                    paintByRule(a, b, colour);
                }
            // Stops at the first difference. The surfaces are not cleared, so a wrong pixel could
            // stay and make later shapes fail for no reason of their own.
            ASSERT_EQ(screen->pixels, expected->pixels)
                << "major " << shape.major << ", minor " << shape.minor << (flat ? ", flat" : ", steep");
        }
}

TEST_F(ScreenTest, DrawLineColours) {
    struct Case {
        Integer colour;
        std::uint8_t shown;
    };
    for (Case c : {Case{-1, 15}, {16, 15}, {255, 15}, {-2, 15}, {256, 0}, {12, 12}}) {
        screen->pixels.fill(7);
        drawLine(*screen, 10, 10, 20, 13, c.colour);
        const PixelSet expected = rulePixels({10, 10}, {20, 13});
        for (auto [x, y] : expected) EXPECT_EQ(screen->pixel(x, y), c.shown) << "colour " << c.colour;
        // Counting the ground that is left proves that nothing beside the line was touched. The
        // choice inside covers a colour that shows as 7, which could not be told from the ground
        // and would leave the count whole.
        EXPECT_EQ(std::count(screen->pixels.begin(), screen->pixels.end(), 7),
                  static_cast<long>(screen->pixels.size() - (c.shown == 7 ? 0 : expected.size())))
            << "colour " << c.colour;
    }
}

TEST_F(ScreenTest, EraseLineClearsExactlyItsOwnPixelsOverText) {
    // A ground of 4 differs from both colours in a text cell, 15 and 0. The ten cells cover
    // columns 0 to 79 and rows 16 to 31, so the line crosses all of them.
    screen->pixels.fill(4);
    for (int column = 1; column <= 10; ++column) paintCell(*screen, 2, column, 'W');
    std::vector<std::uint8_t> before(screen->pixels.begin(), screen->pixels.end());
    drawLine(*screen, 0, 20, 79, 27, 0);
    const PixelSet line = rulePixels({0, 20}, {79, 27});
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            // Erasing paints colour 0 on the line's own pixels, whatever was there: glyph strokes
            // under the line are lost, and those beside it stay.
            std::uint8_t expected = line.count({x, y}) ? 0 : before[static_cast<std::size_t>(y) * screenWidth + x];
            ASSERT_EQ(screen->pixel(x, y), expected) << "pixel (" << x << "," << y << ")";
        }
}

TEST_F(ScreenTest, ClippingCheckStopsLongSegments) {
    // Moving (-15000, 0) onto x = 0 towards (1000, 9000): 2 x 9000 x 15000 has 29 bits, 16000 has 14.
    EXPECT_EQ(errorNumberOf([&] { drawLine(*screen, -15000, 0, 1000, 9000, 1); }), overflowError);
    // The same numbers with the axes exchanged: here the start is moved onto y = 0, so the check
    // has to hold for rows as it does for columns.
    EXPECT_EQ(errorNumberOf([&] { drawLine(*screen, 0, -15000, 9000, 1000, 1); }), overflowError);
    // Reversed, the far end is moved first (onto x = 639, then y = 479) and the check passes.
    EXPECT_EQ(errorNumberOf([&] { drawLine(*screen, 1000, 9000, -15000, 0, 1); }), 0);
    // 2 x 5000 x 15000 has 28 bits, exactly 14 more than 16000: the check passes and the line is drawn.
    screen->pixels.fill(0);
    EXPECT_EQ(errorNumberOf([&] { drawLine(*screen, -15000, -4400, 1000, 600, 1); }), 0);
    // At x = 0 the line has gone down 5000 * 15000 / 16000 = 4687.5 rows, rounded to 4688, and
    // -4400 + 4688 is 288.
    EXPECT_EQ(screen->pixel(0, 288), 1);
    EXPECT_FALSE(pixelsNotOf(*screen, 0).empty());
}

TEST_F(ScreenTest, SegmentsAcrossTheCoordinateWrapFinish) {
    struct Case {
        Single x1, y1, x2, y2;
    };
    // Ends that meet the 16-bit wrap reduce to coordinates 65535 apart.
    for (Case c : {Case{32767, 100, 32768, 300},
                   {32767.4f, 5, 32767.6f, 400},
                   {-32768.6f, 0, -32767, 479},
                   {100, 32767, 120, 32768},
                   {32767, 32767, 32768, 32768},
                   {32767, -32768, 32768, 32767}}) {
        screen->pixels.fill(0);
        int number = errorNumberOf([&] { drawLine(*screen, c.x1, c.y1, c.x2, c.y2, 2); });
        // Either outcome is accepted; what matters is that the call returns. Converted, 32767 and
        // 32768 become 32767 and -32768, and their distance of 65535 does not fit in a signed
        // 16-bit integer.
        EXPECT_TRUE(number == 0 || number == overflowError)
            << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << "): error " << number;
    }
}

TEST_F(ScreenTest, HubCircleHasTwentyFourPixels) {
    PixelSet expected;
    // Offsets for one eighth of a circle of radius 4. The signs and the exchange of u and w mirror
    // them into the rest. Offsets with a zero or with equal parts coincide when mirrored, so the
    // four give 4 + 8 + 8 + 4 = 24 pixels.
    for (auto [u, w] : {std::pair{0, 4}, {1, 4}, {2, 3}, {3, 3}})
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                expected.insert({320 + sx * u, 240 + sy * w});
                expected.insert({320 + sx * w, 240 + sy * u});
            }
    ASSERT_EQ(expected.size(), 24u);
    drawCircle(*screen, 320.0f, 240.0f, 4.0f, 1);
    EXPECT_EQ(pixelsNotOf(*screen, 0), expected);
    EXPECT_EQ(std::count(screen->pixels.begin(), screen->pixels.end(), 1), 24);
}

TEST_F(ScreenTest, CircleAtTheCornerKeepsTheSevenOnScreen) {
    drawCircle(*screen, 0.0f, 0.0f, 4.0f, 1);
    // The pixels of the radius 4 circle whose two offsets are both non-negative. The others fall
    // left of or above the surface and are dropped one by one, without an error.
    EXPECT_EQ(pixelsNotOf(*screen, 0), (PixelSet{{4, 0}, {0, 4}, {4, 1}, {1, 4}, {3, 2}, {2, 3}, {3, 3}}));
}

TEST_F(ScreenTest, CircleRadiusAndColourRules) {
    drawCircle(*screen, 10.0f, 10.0f, 0.0f, 3);
    EXPECT_EQ(pixelsNotOf(*screen, 0), (PixelSet{{10, 10}}));
    struct Case {
        Integer colour;
        std::uint8_t shown;
    };
    for (Case c : {Case{-1, 15}, {16, 15}, {255, 15}, {256, 0}, {6, 6}}) {
        screen->pixels.fill(7);
        // The radius 4.4 rounds to 4, so (104, 100) is the rightmost pixel and (97, 97) the
        // diagonal one at offset (-3, -3).
        drawCircle(*screen, 100.0f, 100.0f, 4.4f, c.colour);
        EXPECT_EQ(screen->pixel(104, 100), c.shown) << "colour " << c.colour;
        EXPECT_EQ(screen->pixel(97, 97), c.shown) << "colour " << c.colour;
    }
}

TEST_F(ScreenTest, CircleChecksInOrderCentreColourSignSize) {
    struct Case {
        const char* name;
        Single x, radius;
        Integer colour;
        int error;
    };
    // Several rows break two rules at once, and the error number tells which check came first. A
    // colour of -2 is refused here, though drawLine accepts it. The radius -0.0 is refused as
    // well, although it is not less than zero: its sign bit counts. A radius that rounds to 32768
    // overflows instead of wrapping as a coordinate does.
    const std::vector<Case> cases{
        {"centre before colour", notANumber, 4.0f, -2, overflowError},
        {"centre before radius", 2147483648.0f, -1.0f, 1, overflowError},
        {"colour before radius size", 10.0f, 1e9f, -2, illegalFunctionCall},
        {"colour -32768", 10.0f, 4.0f, -32768, illegalFunctionCall},
        {"negative zero radius", 10.0f, -0.0f, 1, illegalFunctionCall},
        {"sign before size", 10.0f, -1e9f, 1, illegalFunctionCall},
        {"negative infinity", 10.0f, -infinity, 1, illegalFunctionCall},
        {"32767.5 rounds to 32768", 10.0f, 32767.5f, 1, overflowError},
        {"infinite radius", 10.0f, infinity, 1, overflowError},
        {"radius not a number", 10.0f, notANumber, 1, overflowError},
        {"largest radius", 10.0f, 32767.4f, 1, 0},
        {"0.5 rounds to 0", 10.0f, 0.5f, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorNumberOf([&] { drawCircle(*screen, c.x, 10.0f, c.radius, c.colour); }), c.error) << c.name;
    }
}

TEST_F(ScreenTest, DrawingLeavesTheTextCursor) {
    screen->textCursor = {5, 77};
    drawLine(*screen, 0, 0, 639, 479, 3);
    drawCircle(*screen, 320, 240, 40, 3);
    setPixel(*screen, 1, 1, 3);
    EXPECT_EQ(screen->textCursor.row, 5);
    EXPECT_EQ(screen->textCursor.column, 77);
}

TEST(OpenScreen, StartsBlackWithTheCursorHome) {
    MemoryDisplay display;
    auto screen = std::make_unique<Screen>();
    // Pixels and cursor are set to something else beforehand, so the checks below can pass only if
    // openScreen resets them.
    screen->pixels.fill(6);
    screen->textCursor = {12, 40};
    openScreen(*screen, display);
    EXPECT_TRUE(pixelsNotOf(*screen, 0).empty());
    EXPECT_EQ(screen->textCursor.row, 1);
    EXPECT_EQ(screen->textCursor.column, 1);
    EXPECT_TRUE(display.displayOpen);

    MemoryDisplay missing;
    missing.displayAvailable = false;
    EXPECT_EQ(errorNumberOf([&] { openScreen(*screen, missing); }), illegalFunctionCall);
}

// Row 30 as repaintKeyLine paints it with the labels on.
std::vector<std::uint8_t> labelledRow30() {
    std::vector<std::uint8_t> codes(textColumns, ' ');
    for (int slot = 1; slot <= 10; ++slot) {
        std::string label = std::to_string(slot);
        // Slots are eight cells wide, and the index counts from 0: slot 1 starts at 0 and slot 10
        // at 72, where its two digits fill 72 and 73.
        for (std::size_t i = 0; i < label.size(); ++i) codes[8 * slot - 8 + i] = static_cast<std::uint8_t>(label[i]);
    }
    return codes;
}

TEST_F(ScreenTest, KeyLabelsStandInTheirSlots) {
    // A ground that no text cell contains, so that any painted pixel, black ones included, can be
    // told from the untouched surface.
    screen->pixels.fill(2);
    screen->textCursor = {3, 4};
    screen->keyLabelLine = true;
    repaintKeyLine(*screen);
    EXPECT_EQ(readback::rowText(*screen, 30),
              readback::wholeRow("1       2       3       4       5       6       7       8       9       10"));
    // Cell columns count from 1, so the label of slot 10 stands in columns 73 and 74. Row 30
    // begins at pixel row 29 * 16 = 464, the limit used below.
    EXPECT_TRUE(readback::cellShows(*screen, 30, 73, '1'));
    EXPECT_TRUE(readback::cellShows(*screen, 30, 74, '0'));
    // Only row 30 is painted, and the cursor stays.
    for (auto [x, y] : pixelsNotOf(*screen, 2)) ASSERT_GE(y, 464) << "pixel (" << x << "," << y << ")";
    EXPECT_EQ(screen->textCursor.row, 3);
    EXPECT_EQ(screen->textCursor.column, 4);

    // Changing the flag paints nothing by itself in this test; the repaint that follows it has to
    // blank out the old labels.
    screen->keyLabelLine = false;
    repaintKeyLine(*screen);
    EXPECT_EQ(readback::rowText(*screen, 30), readback::wholeRow(""));
}

TEST_F(ScreenTest, ClearScreenKeepsOnlyTheKeyLabels) {
    screen->pixels.fill(12);
    // Column 81 lies one past the last text column, and clearing must bring the cursor home from
    // there too.
    screen->textCursor = {20, 81};
    screen->keyLabelLine = true;
    clearScreen(*screen);
    const std::vector<std::uint8_t> row30 = labelledRow30();
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            std::uint8_t expected = 0;
            if (y >= 464) {
                // The expected pixel is worked out from the glyph table: x / cellWidth picks the
                // character, and the highest bit of a glyph line is its leftmost pixel.
                const Glyph& glyph = glyphOf(row30[static_cast<std::size_t>(x / cellWidth)]);
                expected = (glyph[static_cast<std::size_t>(y - 464)] & (0x80 >> (x % cellWidth))) ? 15 : 0;
            }
            ASSERT_EQ(screen->pixel(x, y), expected) << "pixel (" << x << "," << y << ")";
        }
    EXPECT_EQ(screen->textCursor.row, 1);
    EXPECT_EQ(screen->textCursor.column, 1);

    screen->keyLabelLine = false;
    clearScreen(*screen);
    EXPECT_TRUE(pixelsNotOf(*screen, 0).empty());
}

// The shapes of the 8 x 16 font as drawn: '#' is a pixel in colour 15, '.' one in colour 0.
using Shape = std::array<const char*, cellHeight>;
// clang-format off
constexpr Shape letterA{
    "........",
    "........",
    "...#....",
    "..###...",
    ".##.##..",
    "##...##.",
    "##...##.",
    "#######.",
    "##...##.",
    "##...##.",
    "##...##.",
    "##...##.",
    "........",
    "........",
    "........",
    "........",
};
constexpr Shape smilingFace{
    "........",
    "........",
    ".######.",
    "#......#",
    "#.#..#.#",
    "#......#",
    "#......#",
    "#.####.#",
    "#..##..#",
    "#......#",
    "#......#",
    ".######.",
    "........",
    "........",
    "........",
    "........",
};
constexpr Shape house{
    "........",
    "........",
    "........",
    "........",
    "...#....",
    "..###...",
    ".##.##..",
    "##...##.",
    "##...##.",
    "##...##.",
    "#######.",
    "........",
    "........",
    "........",
    "........",
    "........",
};
// clang-format on
// A glyph whose rows above `top` are empty and whose rows from it on are full.
Shape filledFrom(int top) {
    // A top of 0 gives a full cell and a top of cellHeight an empty one. The entries start as null
    // pointers, and the loop sets all of them.
    Shape shape{};
    for (int y = 0; y < cellHeight; ++y) shape[static_cast<std::size_t>(y)] = y < top ? "........" : "########";
    return shape;
}

TEST_F(ScreenTest, PaintCellShowsTheFontsShapesAndNothingElse) {
    struct Case {
        int row, column;
        std::uint8_t code;
        Shape shape;
    };
    // Cells at corners of the text area are included to catch an offset that reaches outside the
    // cell. Codes 0 and 32 expect an empty shape, so on the ground of 9 the whole cell must turn
    // to 0: painting a cell replaces it and lets nothing show through.
    const std::vector<Case> cases{
        {5, 10, 'A', letterA},
        {1, 1, 1, smilingFace},
        {29, 1, 127, house},
        {30, 80, 219, filledFrom(0)},
        {7, 33, 220, filledFrom(7)},
        {5, 10, ' ', filledFrom(cellHeight)},
        {12, 40, 0, filledFrom(cellHeight)},
    };
    for (const Case& c : cases) {
        screen->pixels.fill(9);
        paintCell(*screen, c.row, c.column, c.code);
        const int left = (c.column - 1) * cellWidth, top = (c.row - 1) * cellHeight;
        for (int y = 0; y < screenHeight; ++y)
            for (int x = 0; x < screenWidth; ++x) {
                const bool inCell = x >= left && x < left + cellWidth && y >= top && y < top + cellHeight;
                std::uint8_t expected = 9;
                // The shape is read as row, then character. The test for the cell has to come
                // first, because outside it these indices would leave the array.
                if (inCell) expected = c.shape[static_cast<std::size_t>(y - top)][x - left] == '#' ? 15 : 0;
                ASSERT_EQ(screen->pixel(x, y), expected) << "code " << int{c.code} << " at row " << c.row << " column "
                                                         << c.column << ", pixel (" << x << "," << y << ")";
            }
    }
}

// Every pixel that an operation paints lies in the spans that the surface notes for it, and an
// operation notes no more than the rectangle it painted in, rounded out to whole bands of rows:
// the display that looks only there misses nothing.
TEST_F(ScreenTest, ChangesCoverEveryPaintedPixelAndLittleElse) {
    establishNumericEnvironment();
    struct Case {
        const char* name;
        std::function<void(Screen&)> paint;
        int mostNoted;  // pixels in the spans at most
    };
    // The pixels of a rectangle's columns on every row of the bands it reaches into.
    auto banded = [](int left, int top, int right, int bottom) {
        constexpr int band = ScreenChanges::bandRows;
        // With bands of eight rows, a point on row 200 may note 8 pixels, rows 200 to 207. A line
        // from row 290 to 300 reaches into two bands, rows 288 to 303, so its columns count 16
        // times.
        return (right - left + 1) * (std::min(bottom / band * band + band, screenHeight) - top / band * band);
    };
    auto randomLines = [](Screen& s) {
        // The seed is fixed, so each run draws the same lines. Starts range from 80 columns left
        // of the surface and 60 rows above it to beyond the other edges, which brings in clipped
        // and invisible lines.
        std::mt19937 lines(11);
        for (int n = 0; n < 300; ++n) {
            const auto x = static_cast<Single>(static_cast<int>(lines() % 800) - 80);
            const auto y = static_cast<Single>(static_cast<int>(lines() % 600) - 60);
            const auto length = static_cast<Single>(lines() % 120);
            const auto dx = static_cast<Single>(static_cast<int>(lines() % 201) - 100) / 100.0f;
            const auto dy = static_cast<Single>(static_cast<int>(lines() % 201) - 100) / 100.0f;
            drawLine(s, x, y, x + dx * length, y + dy * length, static_cast<Integer>(1 + n % 15));
        }
    };
    const std::vector<Case> cases{
        {"a point", [](Screen& s) { setPixel(s, 100.0f, 200.0f, 4); }, banded(100, 200, 100, 200)},
        {"a point off the screen", [](Screen& s) { setPixel(s, 700.0f, 200.0f, 4); }, 0},
        {"a steep line", [](Screen& s) { drawLine(s, 10.0f, 10.0f, 40.0f, 110.0f, 9); }, banded(10, 10, 40, 110)},
        {"a flat line, right to left", [](Screen& s) { drawLine(s, 600.0f, 300.0f, 20.0f, 290.0f, 2); },
         banded(20, 290, 600, 300)},
        {"a clipped line", [](Screen& s) { drawLine(s, 700.0f, 100.0f, 620.0f, 130.0f, 5); },
         banded(620, 123, 639, 130)},
        {"a line wholly off the screen", [](Screen& s) { drawLine(s, -10.0f, -5.0f, -1.0f, -9.0f, 5); }, 0},
        {"three hundred lines", randomLines, screenWidth * screenHeight},
        {"the hub circle", [](Screen& s) { drawCircle(s, 320.0f, 240.0f, 4.0f, 1); }, banded(316, 236, 324, 244)},
        {"a circle at the corner", [](Screen& s) { drawCircle(s, 0.0f, 479.0f, 4.0f, 3); }, banded(0, 475, 4, 479)},
        {"a character cell", [](Screen& s) { paintCell(s, 30, 80, 'W'); }, banded(632, 464, 639, 479)},
        {"the text window scrolled", [](Screen& s) { scrollTextWindow(s); },
         banded(0, 0, screenWidth - 1, textWindowRows * cellHeight - 1)},
        {"a row written directly", [](Screen& s) { s.row(17)[3] = 7; }, banded(0, 17, screenWidth - 1, 17)},
        {"a cleared screen", [](Screen& s) { clearScreen(s); }, screenWidth * screenHeight},
    };
    std::mt19937 random(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A mixed ground makes most painted pixels differ from what they cover. A pixel painted in
        // the colour it already had is no change, and the comparison below does not ask for it.
        for (auto& pixel : screen->pixels) pixel = static_cast<std::uint8_t>(random() % 16);
        RowSpans spans;
        // Empties the record before the operation, so that what is taken after it belongs to this
        // case alone.
        screen->changes.take(spans);
        const auto before = screen->pixels;
        c.paint(*screen);
        screen->changes.take(spans);
        int noted = 0;
        for (int y = 0; y < screenHeight; ++y) {
            const RowSpan& span = spans[static_cast<std::size_t>(y)];
            // A span with last below first is empty. Without this test, untouched rows would add
            // wrong amounts to the sum.
            if (span.last >= span.first) noted += span.last - span.first + 1;
            for (int x = 0; x < screenWidth; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * screenWidth + static_cast<std::size_t>(x);
                if (before[at] != screen->pixels[at]) {
                    ASSERT_TRUE(x >= span.first && x <= span.last) << "(" << x << ", " << y << ") not noted";
                }
            }
        }
        EXPECT_LE(noted, c.mostNoted);
        // Taken once, forgotten.
        screen->changes.take(spans);
        for (const RowSpan& span : spans) ASSERT_LT(span.last, span.first);
    }
}

// The span of each band is the reach of exactly the notes that reach into it, taken by bands or by
// rows alike: notes over one band and many, up to the last rows, in runs over the same bands
// (which the record merges first) and in runs that alternate.
TEST(ScreenChanges, EachBandSpansTheNotesThatReachIt) {
    struct Note {
        int left, top, right, bottom;
    };
    struct Case {
        const char* name;
        std::vector<Note> notes;
    };
    // Random rectangles, clamped to the surface. Every third one may be up to 200 rows high and so
    // reaches over many bands, while the others stay within 30 rows.
    std::vector<Note> lines;
    std::mt19937 random(17);
    for (int n = 0; n < 600; ++n) {
        const int x = static_cast<int>(random() % screenWidth), y = static_cast<int>(random() % screenHeight);
        const int width = static_cast<int>(random() % 40),
                  height = static_cast<int>(random() % (n % 3 == 0 ? 200 : 30));
        lines.push_back({x, y, std::min(x + width, screenWidth - 1), std::min(y + height, screenHeight - 1)});
        // Every other one again a little aside, as a segment erased and drawn again.
        if (n % 2 == 0)
            lines.push_back({std::max(x - 3, 0), y, std::min(x + width + 2, screenWidth - 1), lines.back().bottom});
    }
    // The notes of a case must fit the record, because one that overflows reports the full width
    // everywhere and would not match the expected spans.
    const std::vector<Case> cases{
        {"nothing", {}},
        {"the top left pixel", {{0, 0, 0, 0}}},
        {"the bottom right pixel", {{639, 479, 639, 479}}},
        {"the whole surface", {{0, 0, 639, 479}}},
        {"two rows across a band's edge", {{10, 7, 20, 8}}},
        {"a first band alone, then the next", {{50, 0, 60, 7}, {40, 8, 45, 15}}},
        {"four, five, eight and nine bands", {{1, 0, 2, 31}, {3, 32, 4, 71}, {5, 72, 6, 135}, {7, 136, 8, 207}}},
        {"the last bands, and all but the first", {{100, 440, 120, 479}, {300, 8, 310, 479}}},
        {"the same bands, wider and narrower", {{10, 20, 30, 25}, {12, 19, 40, 23}, {5, 17, 8, 22}, {9, 16, 9, 16}}},
        {"alternating bands", {{10, 20, 30, 25}, {200, 100, 210, 180}, {12, 19, 40, 23}, {190, 101, 220, 179}}},
        {"random lines", lines},
    };
    ScreenChanges changes;
    BandSpans bands;
    RowSpans rows;
    changes.take(bands);  // the first look counts everything
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BandSpans expected;
        for (const Note& note : c.notes) {
            // In the case of wider and narrower notes, rows 20 to 25 reach bands 2 and 3, and the
            // other three notes reach band 2 alone. Band 2 then spans columns 5 to 40 and band 3
            // only 10 to 30.
            for (int band = note.top / ScreenChanges::bandRows; band <= note.bottom / ScreenChanges::bandRows; ++band) {
                RowSpan& span = expected[static_cast<std::size_t>(band)];
                span.first = std::min(span.first, note.left);
                span.last = std::max(span.last, note.right);
            }
        }
        for (const Note& note : c.notes) changes.note(note.left, note.top, note.right, note.bottom);
        changes.take(bands);
        // Taking the bands has emptied the record, so the same notes go in again before the rows
        // are taken.
        for (const Note& note : c.notes) changes.note(note.left, note.top, note.right, note.bottom);
        changes.take(rows);
        for (std::size_t band = 0; band < bands.size(); ++band) {
            // Bands that no note reached are compared as well, so an empty span must come back
            // with the very values of a default one, not merely with last below first.
            EXPECT_EQ(bands[band].first, expected[band].first) << "band " << band;
            EXPECT_EQ(bands[band].last, expected[band].last) << "band " << band;
        }
        for (std::size_t y = 0; y < rows.size(); ++y) {
            const RowSpan& band = expected[y / ScreenChanges::bandRows];
            ASSERT_TRUE(rows[y].first == band.first && rows[y].last == band.last) << "row " << y;
        }
    }
}

// More rectangles between two looks than the record holds: everything counts as changed.
TEST_F(ScreenTest, ChangesBeyondTheRecordCountAsEverything) {
    RowSpans spans;
    screen->changes.take(spans);
    // The loop runs capacity + 1 times, one note more than fits. Only one pixel is ever painted,
    // yet all rows must then report columns 0 to 639: a full record may claim too much but must
    // not lose a change.
    for (int n = 0; n <= ScreenChanges::capacity; ++n) setPixel(*screen, 5.0f, 5.0f, 1);
    screen->changes.take(spans);
    for (const RowSpan& span : spans) ASSERT_TRUE(span.first == 0 && span.last == screenWidth - 1);
}

}  // namespace
}  // namespace whirl
