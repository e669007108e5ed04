// Where the picture stands in a window of any size.
#include "platform/host/picture_fit.h"

#include <gtest/gtest.h>

namespace {

using whirl::placePicture;
using whirl::WindowArea;

TEST(PicturePlacement, WholeFactorWhenItFitsScaledDownInItsShapeWhenNot) {
    struct Case {
        int width, height;
        WindowArea picture;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1024, 768, {192, 144, 640, 480}},
        {1000, 700, {180, 110, 640, 480}},  // 1000 / 640 is not whole: factor 1
        {1279, 959, {319, 239, 640, 480}},
        {1280, 960, {0, 0, 1280, 960}},
        {1920, 1080, {320, 60, 1280, 960}},  // the height decides
        {3840, 1000, {1280, 20, 1280, 960}},
        {3840, 2160, {640, 120, 2560, 1920}},
        {800, 400, {133, 0, 533, 400}},  // scaled down by the height
        {639, 480, {0, 0, 639, 479}},    // by the width, one column short
        {640, 479, {1, 0, 638, 479}},
        {639, 1000, {0, 260, 639, 479}},
        {333, 222, {18, 0, 296, 222}},
        {320, 240, {0, 0, 320, 240}},
        {300, 150, {50, 0, 200, 150}},
        {200, 300, {0, 75, 200, 150}},
        {100, 100, {0, 12, 100, 75}},
        {100, 60, {10, 0, 80, 60}},
        {1000, 2, {499, 0, 2, 2}},
        {1, 1, {0, 0, 1, 1}},
        {1, 1000, {0, 499, 1, 1}},
        {5000, 1, {2499, 0, 1, 1}},
        {0, 0, {0, 0, 1, 1}},  // never an empty picture
    };
    for (const Case& c : cases) EXPECT_EQ(placePicture(c.width, c.height), c.picture) << c.width << " x " << c.height;
}

}  // namespace
