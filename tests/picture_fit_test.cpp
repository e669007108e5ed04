// Where the picture stands in a window of any size.
#include "platform/host/picture_fit.h"

#include <gtest/gtest.h>

namespace {

using whirl::PictureScales;
using whirl::placePicture;
using whirl::WindowArea;

// The largest whole factor where it reaches three quarters of the width of the largest 4:3
// picture that fits, that largest picture where it does not.
TEST(PicturePlacement, WholeFactorWhereItFillsThreeQuartersOfTheLargestPictureThatLargestWhereNot) {
    struct Case {
        int width, height;
        WindowArea picture;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1920, 1080, {320, 60, 1280, 960}},  // 1280 of 1440
        {1280, 960, {0, 0, 1280, 960}},
        {1680, 1050, {200, 45, 1280, 960}},    // 1280 of 1400
        {2560, 1440, {320, 0, 1920, 1440}},    // a whole factor of 3 fills the height
        {3840, 2160, {640, 120, 2560, 1920}},  // 2560 of 2880
        {3840, 1000, {1280, 20, 1280, 960}},
        {800, 600, {80, 60, 640, 480}},  // 640 of 800: just three quarters
        {1366, 768, {171, 0, 1024, 768}},
        {1700, 700, {383, 0, 933, 700}},
        {1280, 800, {107, 0, 1066, 800}},
        {1024, 768, {0, 0, 1024, 768}},
        {1000, 750, {0, 0, 1000, 750}},
        {1000, 700, {33, 0, 933, 700}},
        {1600, 900, {200, 0, 1200, 900}},
        {1440, 900, {120, 0, 1200, 900}},
        {1024, 540, {192, 30, 640, 480}},  // 640 of 720
        // Where the width decides, three quarters of 853 is below 640, of 854 above; where the
        // height does, the largest picture is 853 wide up to a height of 640 and 854 at 641.
        {853, 1000, {106, 260, 640, 480}},
        {854, 1000, {0, 180, 854, 640}},
        {2000, 640, {680, 80, 640, 480}},
        {2000, 641, {573, 0, 854, 641}},
        {1706, 2000, {213, 520, 1280, 960}},
        {1707, 2000, {0, 360, 1707, 1280}},
        // Below 640 x 480: scaled down in its shape, as with whole scales only.
        {800, 400, {133, 0, 533, 400}},
        {639, 480, {0, 0, 639, 479}},
        {640, 479, {1, 0, 638, 479}},
        {320, 240, {0, 0, 320, 240}},
        {100, 60, {10, 0, 80, 60}},
        {1, 1, {0, 0, 1, 1}},
        {0, 0, {0, 0, 1, 1}},
        {-5, 3, {0, 1, 1, 1}},
        {1 << 30, 1 << 30, {192, 134217872, 1073741440, 805306080}},
    };
    for (const Case& c : cases) EXPECT_EQ(placePicture(c.width, c.height), c.picture) << c.width << " x " << c.height;
}

// Whole scales only: the largest whole factor wherever one fits.
TEST(PicturePlacement, WholeScalesOnlyWholeFactorWhenItFitsScaledDownInItsShapeWhenNot) {
    struct Case {
        int width, height;
        WindowArea picture;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1024, 768, {192, 144, 640, 480}},
        {1366, 768, {363, 144, 640, 480}},
        {1700, 700, {530, 110, 640, 480}},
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
    for (const Case& c : cases)
        EXPECT_EQ(placePicture(c.width, c.height, PictureScales::wholeOnly), c.picture) << c.width << " x " << c.height;
}

}  // namespace
