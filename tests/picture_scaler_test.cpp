// The picture in a window image of any size: what each window pixel shows, and that drawing only
// what changed leaves the image as a whole drawing would.
#include "platform/host/picture_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "scaled_lines.h"
#include "scaler_image.h"

namespace whirl {
namespace {

using testing_support::Image;
using testing_support::values;

// Enlarged, window pixel (x, y) of the picture shows surface pixel (x * 640 / width, y * 480 /
// height): square blocks at a whole factor, blocks of whole pixels where the picture is filled;
// the border is black.
TEST(PictureScaler, EnlargedEverySurfacePixelIsABlockOfWholePixelsAndTheBorderBlack) {
    auto surface = std::make_unique<Screen>();
    std::mt19937 random(7);
    for (auto& pixel : surface->pixels) pixel = static_cast<std::uint8_t>(random() % 16);
    struct Case {
        int width, height;
        PictureScales scales;
        WindowArea picture;
    };
    using enum PictureScales;
    for (const Case& c :
         {Case{1920, 1080, fitting, {320, 60, 1280, 960}}, Case{1366, 768, fitting, {171, 0, 1024, 768}},
          Case{1700, 700, fitting, {383, 0, 933, 700}}, Case{1366, 768, wholeOnly, {363, 144, 640, 480}}}) {
        Image image(c.width, c.height);
        PictureScaler scaler(values(), PicturePlacement::placed, c.scales);
        EXPECT_EQ(scaler.draw(*surface, image.view(), false), (std::vector<WindowArea>{{0, 0, c.width, c.height}}));
        ASSERT_EQ(scaler.picture(), c.picture) << c.width << " x " << c.height;
        const WindowArea& at = c.picture;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const bool inside = x >= at.x && x < at.x + at.width && y >= at.y && y < at.y + at.height;
                const int expected =
                    inside ? surface->pixel((x - at.x) * screenWidth / at.width, (y - at.y) * screenHeight / at.height)
                           : 0;
                ASSERT_EQ(image.at(x, y), expected) << c.width << " x " << c.height << " at (" << x << ", " << y << ")";
            }
    }
}

TEST(PictureScaler, ScaledDownAPixelShowsItsBlocksCommonestColourAndLinesStayUnbroken) {
    auto surface = std::make_unique<Screen>();
    // A block of 200 x 150 is 3 or 4 surface pixels each way; block (10, 10) covers 32..34 x 32..34.
    surface->row(32)[32] = 4;
    surface->row(33)[33] = 4;
    surface->row(34)[34] = 2;
    // Block (20, 10), 64..66 x 32..34: a tie goes to the lower colour.
    surface->row(32)[64] = 9;
    surface->row(33)[65] = 3;
    // Block (30, 10), 96..98 x 32..34: one coloured pixel among black ones still shows.
    surface->row(34)[98] = 15;
    // A line one pixel wide across the whole picture, and one down it.
    for (int x = 0; x < screenWidth; ++x) surface->row(301)[x] = 12;
    for (int y = 0; y < screenHeight; ++y) surface->row(y)[501] = 13;
    Image image(200, 150);
    PictureScaler scaler(values());
    scaler.draw(*surface, image.view(), false);
    EXPECT_EQ(image.at(10, 10), 4);
    EXPECT_EQ(image.at(20, 10), 3);
    EXPECT_EQ(image.at(30, 10), 15);
    EXPECT_EQ(image.at(11, 10), 0);
    // Row 301 lies in window row 94 (rows 300..303), column 501 in window column 156 (499..501),
    // where the column's four pixels outnumber the row's two.
    for (int x = 0; x < 200; ++x) EXPECT_EQ(image.at(x, 94), x == 156 ? 13 : 12) << x;
    for (int y = 0; y < 150; ++y) EXPECT_EQ(image.at(156, y), 13) << y;
    EXPECT_EQ(image.at(155, 93), 0);
}

// Filling an image of any size, at a factor that is not whole: every image pixel shows the surface
// pixel its column and row fall in, so that each surface pixel is a block of whole image pixels,
// one or more each way, in its own colour, and no surface column or row is left out.
TEST(PictureScaler, FillingAtAFactorThatIsNotWholeEachSurfacePixelIsABlockOfWholePixels) {
    auto surface = std::make_unique<Screen>();
    std::mt19937 random(11);
    for (auto& pixel : surface->pixels) pixel = static_cast<std::uint8_t>(random() % 16);
    for (auto [width, height] : {std::pair{1170, 877}, {641, 481}, {853, 640}, {1919, 1439}, {640, 480}}) {
        Image image(width, height);
        PictureScaler scaler(values(), PicturePlacement::filling);
        EXPECT_EQ(scaler.picture(), (WindowArea{}));
        scaler.draw(*surface, image.view(), false);
        EXPECT_EQ(scaler.picture(), (WindowArea{0, 0, width, height}));
        std::vector<int> across(screenWidth), down(screenHeight);
        for (int x = 0; x < width; ++x) ++across[static_cast<std::size_t>(x * screenWidth / width)];
        for (int y = 0; y < height; ++y) ++down[static_cast<std::size_t>(y * screenHeight / height)];
        for (int count : across) ASSERT_TRUE(count == width / screenWidth || count == (width + 639) / screenWidth);
        for (int count : down) ASSERT_TRUE(count == height / screenHeight || count == (height + 479) / screenHeight);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(image.at(x, y), surface->pixel(x * screenWidth / width, y * screenHeight / height))
                    << width << " x " << height << " at (" << x << ", " << y << ")";
    }
}

// A chain of lines one pixel wide, as the frame loop draws them, stays connected at any size
// below 640 x 480, placed or filling.
TEST(PictureScaler, ScaledDownAChainOfOnePixelLinesStaysConnected) {
    establishNumericEnvironment();
    auto surface = std::make_unique<Screen>();
    std::mt19937 random(3);
    int x = 320, y = 240;
    for (int n = 0; n < 200; ++n) {
        const int toX = static_cast<int>(random() % screenWidth), toY = static_cast<int>(random() % screenHeight);
        drawLine(*surface, static_cast<Single>(x), static_cast<Single>(y), static_cast<Single>(toX),
                 static_cast<Single>(toY), static_cast<Integer>(1 + n % 15));
        x = toX;
        y = toY;
    }
    using enum PicturePlacement;
    for (auto [width, height, placement] : {std::tuple{333, 222, placed},
                                            {100, 60, placed},
                                            {639, 479, placed},
                                            {200, 150, placed},
                                            {17, 11, placed},
                                            {301, 225, filling},
                                            {639, 479, filling}}) {
        Image image(width, height);
        PictureScaler scaler(values(), placement);
        scaler.draw(*surface, image.view(), false);
        std::string problem;
        EXPECT_TRUE(testing_support::linesStayConnected(
            *surface, scaler.picture(), [&](int px, int py) { return image.at(px, py) == 0; }, problem))
            << width << " x " << height << ": " << problem;
    }
}

// Draws of what changed, after random changes of the surface, against a fresh whole drawing; the
// areas handed back, copied alone, bring a copy of the image up to date.
TEST(PictureScaler, DrawingWhatChangedEndsWhereAWholeDrawingDoes) {
    using enum PicturePlacement;
    for (auto [width, height, placement] : {std::tuple{1024, 768, placed},
                                            {1280, 960, placed},
                                            {1366, 768, placed},
                                            {1700, 700, placed},
                                            {1500, 1200, placed},
                                            {1920, 1440, placed},
                                            {200, 150, placed},
                                            {333, 100, placed},
                                            {1170, 877, filling},
                                            {640, 480, filling},
                                            {301, 225, filling}}) {
        auto surface = std::make_unique<Screen>();
        Image image(width, height);
        PictureScaler scaler(values(), placement);
        scaler.draw(*surface, image.view(), false);
        Image sent = image;
        std::mt19937 random(static_cast<unsigned>(width));
        for (int round = 0; round < 20; ++round) {
            // A few pixels and a short run, somewhere.
            for (int n = 0; n < 5; ++n) {
                const int x = static_cast<int>(random() % screenWidth), y = static_cast<int>(random() % screenHeight);
                surface->row(y)[x] = static_cast<std::uint8_t>(random() % 16);
            }
            const int y = static_cast<int>(random() % screenHeight), x = static_cast<int>(random() % 600);
            for (int k = 0; k < 40; ++k) surface->row(y)[x + k] = static_cast<std::uint8_t>(round % 16);
            // Three pixels of one row, far apart: the middle one lies among unchanged pixels.
            const int far = static_cast<int>(random() % screenHeight), at = static_cast<int>(random() % 400);
            for (int k : {0, 101, 239}) surface->row(far)[at + k] = static_cast<std::uint8_t>((round + k) % 16);
            const std::vector<WindowArea> areas = scaler.draw(*surface, image.view(), false);

            Image fresh(width, height);
            PictureScaler whole(values(), placement);
            whole.draw(*surface, fresh.view(), false);
            ASSERT_TRUE(image.pixels == fresh.pixels) << width << " x " << height << ", round " << round;
            for (const WindowArea& area : areas) {
                ASSERT_TRUE(area.x >= 0 && area.y >= 0 && area.x + area.width <= width &&
                            area.y + area.height <= height);
                for (int py = area.y; py < area.y + area.height; ++py)
                    for (int px = area.x; px < area.x + area.width; ++px)
                        sent.pixels[static_cast<std::size_t>(py) * width + px] =
                            image.pixels[static_cast<std::size_t>(py) * width + px];
            }
            ASSERT_TRUE(sent.pixels == image.pixels) << width << " x " << height << ", round " << round;
        }
        // Nothing changed: nothing to send.
        EXPECT_TRUE(scaler.draw(*surface, image.view(), false).empty());
    }
}

// A row's touched span against the groups of eight pixels that the scaler compares at a time: of
// what differs from the last drawing, only the pixels in the span are drawn, the area handed back
// reaching from the first of them to the last; what differs outside the span is drawn once a
// span holds it.
TEST(PictureScaler, OnlyWhatDiffersWithinTheTouchedSpanIsDrawnAndHandedBack) {
    struct Case {
        const char* name;
        RowSpan span;
        std::vector<int> changed;  // columns
    };
    std::vector<int> everyPixel;
    for (int x = 5; x <= 60; ++x) everyPixel.push_back(x);
    const std::vector<Case> cases{
        {"the first pixel of a row", {0, 639}, {0}},
        {"the last pixel of a row", {0, 639}, {639}},
        {"both ends of a row", {0, 639}, {0, 639}},
        {"the ends of one group", {8, 15}, {8, 15}},
        {"a span inside one group, and its neighbours", {9, 14}, {8, 9, 14, 15}},
        {"one pixel", {3, 3}, {3}},
        {"only beside a span of one pixel", {3, 3}, {2, 4}},
        {"across the edge of two groups", {16, 31}, {23, 24}},
        {"the end of one group and the start of the next", {7, 8}, {6, 7, 8, 9}},
        {"far from each other, unchanged groups between", {100, 300}, {99, 107, 108, 236, 300, 301}},
        {"the end of the row's last group", {630, 639}, {629, 631, 639}},
        {"all but the ends of the row", {1, 638}, {0, 1, 638, 639}},
        {"nothing that differs", {40, 200}, {}},
        {"every pixel of the span", {5, 60}, everyPixel},
    };
    using enum PicturePlacement;
    for (auto [width, height, placement] :
         {std::tuple{1280, 960, placed}, {1920, 1440, placed}, {1170, 877, filling}, {333, 250, placed}}) {
        for (int y : {0, 479}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", row " + std::to_string(y) +
                             ": " + c.name);
                auto surface = std::make_unique<Screen>();
                std::mt19937 random(static_cast<unsigned>(y + width));
                for (auto& pixel : surface->pixels) pixel = static_cast<std::uint8_t>(random() % 16);
                Image image(width, height);
                PictureScaler scaler(values(), placement);
                scaler.draw(*surface, image.view(), true);
                // The surface as drawn next: the changes in the span alone.
                auto inSpan = std::make_unique<Screen>(*surface);
                std::uint8_t* row = surface->pixels.data() + static_cast<std::size_t>(y) * screenWidth;
                RowSpan differing;
                for (std::size_t k = 0; k < c.changed.size(); ++k) {
                    const int x = c.changed[k];
                    row[x] = static_cast<std::uint8_t>((row[x] + 1 + k % 15) % 16);
                    if (x < c.span.first || x > c.span.last) continue;
                    inSpan->pixels[static_cast<std::size_t>(y) * screenWidth + static_cast<std::size_t>(x)] = row[x];
                    differing.first = std::min(differing.first, x);
                    differing.last = std::max(differing.last, x);
                }
                RowSpans touched{};
                touched[static_cast<std::size_t>(y)] = c.span;
                const Image before = image;
                const std::vector<WindowArea> areas = scaler.draw(*surface, touched, image.view(), false);
                const auto wholeDrawing = [&](const Screen& of) {
                    Image fresh(width, height);
                    PictureScaler whole(values(), placement);
                    whole.draw(of, fresh.view(), true);
                    return fresh.pixels;
                };
                Image sent = before;
                for (const WindowArea& area : areas)
                    for (int py = area.y; py < area.y + area.height; ++py)
                        for (int px = area.x; px < area.x + area.width; ++px)
                            sent.pixels[static_cast<std::size_t>(py) * width + px] =
                                image.pixels[static_cast<std::size_t>(py) * width + px];
                EXPECT_TRUE(sent.pixels == image.pixels) << "the areas miss what was drawn";
                if (differing.last < differing.first) {
                    EXPECT_TRUE(areas.empty());
                }
                if (scaler.picture().width >= screenWidth) {
                    // Scaled down, a block is drawn from the surface as it is, outside the span too.
                    EXPECT_TRUE(image.pixels == wholeDrawing(*inSpan));
                }
                if (width == 1280 && differing.last >= differing.first) {
                    const WindowArea& at = scaler.picture();
                    EXPECT_EQ(areas, (std::vector<WindowArea>{{at.x + 2 * differing.first, at.y + 2 * y,
                                                               2 * (differing.last - differing.first + 1), 2}}));
                }
                // The whole row touched: the rest is drawn too.
                touched[static_cast<std::size_t>(y)] = RowSpan{0, screenWidth - 1};
                scaler.draw(*surface, touched, image.view(), false);
                EXPECT_TRUE(image.pixels == wholeDrawing(*surface));
            }
        }
    }
}

// Onto an image black everywhere only what is not black is drawn and sent, and the image ends
// as a whole drawing does; the changes after it are drawn as usual.
TEST(PictureScaler, OnABlackImageOnlyWhatIsNotBlackIsDrawn) {
    using enum PicturePlacement;
    for (auto [width, height, placement] : {std::tuple{1280, 960, placed},
                                            {1500, 1200, placed},
                                            {1920, 1440, placed},
                                            {1366, 768, placed},
                                            {200, 150, placed},
                                            {1170, 877, filling}}) {
        const std::string size = std::to_string(width) + " x " + std::to_string(height);
        auto surface = std::make_unique<Screen>();
        std::mt19937 random(static_cast<unsigned>(width));
        for (int n = 0; n < 50; ++n)
            surface->row(static_cast<int>(random() % screenHeight))[random() % screenWidth] =
                static_cast<std::uint8_t>(1 + random() % 15);
        Image image(width, height);
        std::fill(image.pixels.begin(), image.pixels.end(), values()[0]);
        Image sent = image;
        PictureScaler scaler(values(), placement);
        long sentPixels = 0;
        for (const WindowArea& area : scaler.drawOnBlack(*surface, image.view())) {
            sentPixels += static_cast<long>(area.width) * area.height;
            for (int py = area.y; py < area.y + area.height; ++py)
                for (int px = area.x; px < area.x + area.width; ++px)
                    sent.pixels[static_cast<std::size_t>(py) * width + px] =
                        image.pixels[static_cast<std::size_t>(py) * width + px];
        }
        const auto wholeDrawing = [&] {
            Image fresh(width, height);
            PictureScaler whole(values(), placement);
            whole.draw(*surface, fresh.view(), true);
            return fresh.pixels;
        };
        EXPECT_TRUE(image.pixels == wholeDrawing()) << size;
        EXPECT_TRUE(sent.pixels == image.pixels) << size << ": the areas miss what was drawn";
        EXPECT_LT(sentPixels, static_cast<long>(width) * height / 4) << size << ": black was sent too";
        surface->row(5)[7] = 3;
        surface->row(300)[600] = 0;
        scaler.draw(*surface, image.view(), false);
        EXPECT_TRUE(image.pixels == wholeDrawing()) << size << ", after a change";
    }
    // One point: its block alone.
    auto surface = std::make_unique<Screen>();
    surface->row(10)[20] = 5;
    Image image(1280, 960);
    std::fill(image.pixels.begin(), image.pixels.end(), values()[0]);
    PictureScaler scaler(values());
    EXPECT_EQ(scaler.drawOnBlack(*surface, image.view()), (std::vector<WindowArea>{{40, 20, 2, 2}}));
}

TEST(PictureScaler, TheAreasCoverWhatChanged) {
    auto surface = std::make_unique<Screen>();
    Image image(1280, 960);
    PictureScaler scaler(values());
    scaler.draw(*surface, image.view(), false);
    setPixel(*surface, 20.0f, 10.0f, 5);
    setPixel(*surface, 30.0f, 11.0f, 6);
    setPixel(*surface, 600.0f, 400.0f, 7);
    // Rows 10 and 11 follow each other and go as one area; row 400 alone.
    EXPECT_EQ(scaler.draw(*surface, image.view(), false),
              (std::vector<WindowArea>{{40, 20, 22, 4}, {1200, 800, 2, 2}}));
    // A whole drawing, asked for or after a change of size, sends the whole window.
    EXPECT_EQ(scaler.draw(*surface, image.view(), true), (std::vector<WindowArea>{{0, 0, 1280, 960}}));
    Image larger(1300, 1000);
    EXPECT_EQ(scaler.draw(*surface, larger.view(), false), (std::vector<WindowArea>{{0, 0, 1300, 1000}}));
    EXPECT_EQ(larger.at(10 + 40, 20 + 20), 5);
}

// A new surface on an image taken as black: after a scaler that drew another surface before, the
// draw of what the new surface noted leaves the image as a whole drawing would, and hands back
// only what was drawn, so that the areas alone, on a black window, show the whole picture.
TEST(PictureScaler, StartingFromBlackTheFirstDrawSendsOnlyWhatWasDrawn) {
    using enum PicturePlacement;
    for (auto [width, height, placement] : {std::tuple{640, 480, filling},
                                            {1170, 877, filling},
                                            {301, 225, filling},
                                            {1280, 960, placed},
                                            {1024, 768, placed}}) {
        PictureScaler scaler(values(), placement);
        auto before = std::make_unique<Screen>();
        for (int y = 0; y < screenHeight; ++y) std::fill_n(before->row(y), screenWidth, std::uint8_t{9});
        Image image(width, height);
        scaler.draw(*before, image.view(), false);

        auto surface = std::make_unique<Screen>();
        setPixel(*surface, 20.0f, 10.0f, 5);
        drawLine(*surface, 100.0f, 300.0f, 400.0f, 320.0f, 12);
        std::fill_n(surface->row(470) + 600, 40, std::uint8_t{3});
        std::fill(image.pixels.begin(), image.pixels.end(), 7u);
        scaler.startFromBlack(image.view());
        const std::vector<WindowArea> areas = scaler.draw(*surface, image.view(), false);

        Image fresh(width, height);
        PictureScaler whole(values(), placement);
        whole.draw(*surface, fresh.view(), false);
        ASSERT_TRUE(image.pixels == fresh.pixels) << width << " x " << height;
        Image sent(width, height);
        std::fill(sent.pixels.begin(), sent.pixels.end(), 100u);
        long long sentPixels = 0;
        for (const WindowArea& area : areas) {
            sentPixels += static_cast<long long>(area.width) * area.height;
            for (int py = area.y; py < area.y + area.height; ++py)
                for (int px = area.x; px < area.x + area.width; ++px)
                    sent.pixels[static_cast<std::size_t>(py) * width + px] =
                        image.pixels[static_cast<std::size_t>(py) * width + px];
        }
        EXPECT_TRUE(sent.pixels == image.pixels) << width << " x " << height;
        EXPECT_LT(sentPixels, static_cast<long long>(width) * height / 4) << width << " x " << height;
    }
}

}  // namespace
}  // namespace whirl
