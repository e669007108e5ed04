// The two buffers shared with the compositor: whichever the compositor lets go of, and however
// long one of them stays busy, the buffer drawn into holds exactly the picture as a whole
// drawing would, though only the changes since the last picture are drawn; and their size in
// device pixels.
#include "platform/sdl/sdl_wayland_picture.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scaler_image.h"

namespace whirl {
namespace {

using testing_support::Image;
using testing_support::values;

// Each case: how often the buffer drawn into last is still busy (the compositor keeps the buffer
// it shows), and how often the other one is.
struct ReleaseCase {
    const char* name;
    int lastBusyPercent, otherBusyPercent;
};

TEST(BufferPair, TheBufferDrawnIntoHoldsTheWholePictureWhateverTheCompositorReleases) {
    const ReleaseCase cases[] = {
        {"each buffer held until the next is shown (alternating)", 100, 0},
        {"each released at once (the same buffer again and again)", 0, 0},
        {"released at random", 50, 30},
        // The other buffer is chosen only now and then, after many pictures in the last one:
        // more areas to copy across than are listed.
        {"the last one mostly free", 3, 0},
    };
    for (const ReleaseCase& release : cases) {
        SCOPED_TRACE(release.name);
        constexpr int width = 1300, height = 990;
        std::array<Image, 2> buffers{Image(width, height), Image(width, height)};
        BufferPair pair;
        pair.reset(width, height);
        PictureScaler scaler(values());
        auto surface = std::make_unique<Screen>();
        establishNumericEnvironment();
        std::mt19937 random(11);
        bool fresh = true;
        for (int picture = 0; picture < 300; ++picture) {
            // A few lines at random, noted as the drawing paths note them.
            for (int i = 0, n = static_cast<int>(random() % 4); i < n; ++i) {
                const auto at = [&](int limit) { return static_cast<Single>(random() % static_cast<unsigned>(limit)); };
                drawLine(*surface, at(screenWidth), at(screenHeight), at(screenWidth), at(screenHeight),
                         static_cast<Integer>(random() % 16));
            }
            const int last = pair.last();
            bool free[2];
            free[last] = static_cast<int>(random() % 100) >= release.lastBusyPercent;
            free[1 - last] = static_cast<int>(random() % 100) >= release.otherBusyPercent;
            if (!free[0] && !free[1]) continue;  // nothing drawn: the changes stay noted
            const int chosen = pair.choose(free[0], free[1]);
            ASSERT_TRUE(chosen == 0 || chosen == 1);
            ASSERT_TRUE(free[chosen]);
            if (free[last]) {
                EXPECT_EQ(chosen, last) << "a free buffer holding the last picture is passed over";
            }
            Image& target = buffers[static_cast<std::size_t>(chosen)];
            if (!fresh)
                copyAreas(buffers[static_cast<std::size_t>(1 - chosen)].view(), target.view(), pair.missing(chosen));
            pair.drawn(chosen, scaler.draw(*surface, target.view(), fresh));
            fresh = false;

            Image whole(width, height);
            PictureScaler wholeScaler(values());
            wholeScaler.draw(*surface, whole.view(), true);
            std::size_t differing = 0;
            for (std::size_t i = 0; i < whole.pixels.size(); ++i) differing += target.pixels[i] != whole.pixels[i];
            ASSERT_EQ(differing, 0u) << "pixels differ from a whole drawing in picture " << picture << ", buffer "
                                     << chosen;
        }
    }
}

TEST(BufferPair, CopiedAreasStayInsideBothImages) {
    Image from(8, 4), to(6, 5);
    for (std::size_t i = 0; i < from.pixels.size(); ++i) from.pixels[i] = static_cast<std::uint32_t>(i + 1);
    copyAreas(from.view(), to.view(), {{-2, -1, 4, 3}, {4, 3, 10, 10}, {7, 0, 3, 1}});
    std::vector<std::uint32_t> expected(to.pixels.size(), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            expected[static_cast<std::size_t>(y * 6 + x)] = static_cast<std::uint32_t>(y * 8 + x + 1);
    for (int x = 4; x < 6; ++x)
        expected[static_cast<std::size_t>(3 * 6 + x)] = static_cast<std::uint32_t>(3 * 8 + x + 1);
    EXPECT_EQ(to.pixels, expected);
}

// The buffers' size in device pixels, and the scale of an output that says only its mode and its
// logical size (a compositor without fractional scales for surfaces).
TEST(DevicePixels, TheWindowsSizeTimesTheScaleRoundedAndTheScaleOfAnOutput) {
    struct Length {
        int length;
        std::uint32_t scale;
        int device;
    };
    for (const Length& c : {Length{1280, 180, 1920}, Length{1276, 180, 1914}, Length{693, 180, 1040},
                            Length{1536, 150, 1920}, Length{1533, 150, 1916}, Length{1, 150, 1}, Length{2, 150, 3},
                            Length{640, unitScale, 640}, Length{0, 180, 0}, Length{-3, 180, -5}})
        EXPECT_EQ(devicePixels(c.length, c.scale), c.device) << c.length << " at " << c.scale;
    struct Output {
        int modeWidth, modeHeight, logicalWidth, logicalHeight;
        std::uint32_t scale;
    };
    for (const Output& c :
         {Output{1920, 1080, 1280, 720, 180}, Output{1920, 1080, 1536, 864, 150},
          Output{1080, 1920, 720, 1280, 180},  // turned
          Output{3840, 2160, 1920, 1080, 240}, Output{1920, 1080, 1920, 1080, unitScale},
          Output{2560, 1440, 1706, 960, 180}, Output{0, 0, 1280, 720, unitScale}, Output{1920, 1080, 0, 0, unitScale}})
        EXPECT_EQ(outputScale(c.modeWidth, c.modeHeight, c.logicalWidth, c.logicalHeight), c.scale)
            << c.modeWidth << " x " << c.modeHeight << " as " << c.logicalWidth << " x " << c.logicalHeight;
}

}  // namespace
}  // namespace whirl
