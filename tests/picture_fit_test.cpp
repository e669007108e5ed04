// Where the picture stands in a window of any size, and which window pixel shows which surface pixel.
#include "platform/host/picture_fit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using whirl::firstShowing;
using whirl::fitPicture;
using whirl::PictureFit;

TEST(PictureFit, WholeFactorWhenItFitsScaledDownInItsShapeWhenNot) {
    struct Case {
        int width, height;
        PictureFit expected;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1280, 960, {0, 0, 1280, 960}},
        {1000, 700, {180, 110, 640, 480}},   // 1000 / 640 is not whole: factor 1
        {1920, 1080, {320, 60, 1280, 960}},  // the height decides
        {3840, 1000, {1280, 20, 1280, 960}},
        {800, 400, {133, 0, 533, 400}},  // scaled down by the height
        {639, 480, {0, 0, 639, 479}},    // by the width, one column short
        {640, 479, {1, 0, 638, 479}},
        {320, 240, {0, 0, 320, 240}},
        {100, 100, {0, 12, 100, 75}},
        {1, 1, {0, 0, 1, 1}},
        {1, 1000, {0, 499, 1, 1}},
        {5000, 1, {2499, 0, 1, 1}},
        {0, 0, {0, 0, 1, 1}},  // never an empty picture
    };
    for (const Case& c : cases) {
        const PictureFit fit = fitPicture(c.width, c.height);
        const std::string name = std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_EQ(fit.left, c.expected.left) << name;
        EXPECT_EQ(fit.top, c.expected.top) << name;
        EXPECT_EQ(fit.width, c.expected.width) << name;
        EXPECT_EQ(fit.height, c.expected.height) << name;
    }
}

// Every window pixel of the picture shows exactly one surface pixel, the one under its centre;
// scaled up, each surface pixel is a block of the whole factor.
TEST(PictureFit, EachWindowPixelShowsTheSurfacePixelUnderItsCentre) {
    for (int surface : {whirl::screenWidth, whirl::screenHeight}) {
        for (int shown = 1; shown <= 4 * surface; ++shown) {
            ASSERT_EQ(firstShowing(0, surface, shown), 0);
            ASSERT_EQ(firstShowing(surface, surface, shown), shown) << surface << " onto " << shown;
            for (int i = 0; i < surface; ++i) {
                const int from = firstShowing(i, surface, shown), to = firstShowing(i + 1, surface, shown);
                ASSERT_LE(from, to);
                for (int d = from; d < to; ++d)
                    ASSERT_EQ((2 * d + 1) * surface / (2 * shown), i) << surface << " onto " << shown << " at " << d;
                if (shown % surface == 0) {
                    ASSERT_EQ(to - from, shown / surface);
                }
            }
        }
    }
}

}  // namespace
