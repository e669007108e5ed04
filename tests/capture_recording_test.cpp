// whirl-capture's enlarged pictures and its recordings in real time: the PNG and the GIF at other
// scales, the WebP and the video timed by the program's pace, decoded and compared with the PNG
// that a run of the same length writes, and the options that go with them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#if WHIRL_CAPTURE_WEBP
#include <webp/demux.h>
#endif

#include "capture_test_support.h"
#if WHIRL_CAPTURE_WEBP
#include "programs/whirl-capture/webp_writer.h"
#endif

namespace whirl {
namespace {

using namespace capture_testing;

// The fixed time seeds the random generator with the same value in each run, so pictures from
// separate runs of one script can be compared pixel by pixel. With "-" the key script is the text
// handed to capture as its second argument.
const std::vector<std::string> noonClock{"--clock", "12:00:00.50", "--keys", "-"};

// The extra options go after the common ones; each caller passes just what its case is about.
std::vector<std::string> withClock(std::vector<std::string> more) {
    std::vector<std::string> arguments = noonClock;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// The PNG of the surface at the end of a run of `seconds`, as colours, each pixel `factor` times.
std::vector<Colour> pictureAfter(const ScratchDirectory& scratch, const std::string& script, const char* seconds) {
    // The length is part of the file name, so the pictures of several moments can lie side by side
    // in one scratch directory.
    const std::string png = scratch.file(std::string("after-") + seconds + ".png");
    const Outcome outcome = capture(withClock({"--seconds", seconds, "--png", png}), script);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // A failed run is only recorded as a failure here and the function still returns; if the
    // picture is then empty or incomplete, largestDifference rejects it by its size.
    const DecodedPng decoded = readPng(png);
    std::vector<Colour> colours;
    // The indices are turned into colours through screenColours(), not through the file's own
    // palette, so this comparison says nothing about the palette that was written.
    for (std::uint8_t index : decoded.indices) colours.push_back(screenColours()[index]);
    return colours;
}

// The largest difference on any channel of any pixel between a decoded RGB picture, enlarged by
// `factor`, and the surface's colours.
int largestDifference(const std::string& rgb, int factor, const std::vector<Colour>& surface) {
    const std::size_t width = static_cast<std::size_t>(screenWidth) * factor;
    // Both sizes must match before any pixel is indexed below. The value 256 is one more than two
    // bytes can differ by, so a picture of the wrong size fails whatever limit the caller sets,
    // instead of reading out of bounds.
    if (rgb.size() != width * screenHeight * factor * 3 || surface.size() != std::size_t{screenWidth} * screenHeight)
        return 256;
    int largest = 0;
    for (std::size_t at = 0; at < rgb.size() / 3; ++at) {
        // Maps an enlarged pixel back to its surface pixel; the integer divisions must come before
        // the multiplication. With a surface 640 wide and factor 2, width is 1280: pixel 2565 is
        // row 2, column 5, which gives surface row 1, column 2, so index 642.
        const Colour& expected = surface[at / width / factor * screenWidth + at % width / factor];
        // The cast to unsigned char matters where char is signed: a channel of 200 would otherwise
        // be read as -56 and give a false difference.
        for (int channel = 0; channel < 3; ++channel)
            largest =
                std::max(largest, std::abs(static_cast<unsigned char>(rgb[at * 3 + channel]) - expected[channel]));
    }
    return largest;
}

// Gives the command's exit status, or -1 when it did not exit normally, for example when a signal
// ended it; -1 cannot be mistaken for a real status, which is 0 to 255.
int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CaptureScale, PicturesAreBlocksOfTheSurfaceInItsSixteenColours) {
    ScratchDirectory scratch;
    const std::string script = "key Enter\nframes 24\n";
    ASSERT_EQ(
        capture(withClock({"--png", scratch.file("1.png"), "--gif", scratch.file("1.gif"), "--gif-every", "8", "--scale",
                           "1"}),
                script)
            .status,
        0);
    const DecodedPng plain = readPng(scratch.file("1.png"));
    const DecodedGif plainGif = readGif(scratch.file("1.gif"));
    ASSERT_TRUE(plain.ok && plainGif.ok);
    // Frames 8 and 16, and the capture in place of frame 24's image, at the same moment.
    ASSERT_EQ(plainGif.canvases.size(), 3u);
    for (int factor : {2, 3, 8}) {
        SCOPED_TRACE("scale " + std::to_string(factor));
        const std::string png = scratch.file(std::to_string(factor) + ".png");
        const std::string gif = scratch.file(std::to_string(factor) + ".gif");
        const Outcome outcome = capture(
            withClock({"--png", png, "--gif", gif, "--gif-every", "8", "--scale", std::to_string(factor)}), script);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const DecodedPng decoded = readPng(png, factor);
        ASSERT_TRUE(decoded.ok) << "not " << screenWidth * factor << " x " << screenHeight * factor
                                << " in blocks of one colour";
        EXPECT_EQ(decoded.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(decoded.palette, screenColours());
        EXPECT_EQ(decoded.indices, plain.indices) << firstDifference(plain.indices.data(), decoded.indices.data());
        const DecodedGif animation = readGif(gif, factor);
        ASSERT_TRUE(animation.ok) << "not " << screenWidth * factor << " x " << screenHeight * factor
                                  << " in blocks of one colour";
        EXPECT_EQ(animation.palette, screenColours());
        ASSERT_EQ(animation.canvases.size(), plainGif.canvases.size());
        for (std::size_t image = 0; image < animation.canvases.size(); ++image)
            EXPECT_EQ(animation.canvases[image], plainGif.canvases[image]) << "image " << image;
    }
}

TEST(CaptureRecording, ARunOfGivenLengthGoesOnPastTheScriptButNotPastAKeyWait) {
    struct Case {
        const char* script;
        const char* seconds;
        const char* framesCompleted;  // in the state at the capture moment
    };
    // Two arms at detail 150: 131 passes of 2 segments a frame, 262 segments.
    const Case cases[] = {
        {"", "1", "38"},                     // 10,000 segments: the capture in frame 39
        {"frames 100\n", "1", "38"},         // the script's frames reach beyond the length
        {"frames 10\n", "2.5", "95"},        // the length beyond the script's frames
        {"key Space\n", "30", "0"},          // the prompt waits with nothing left to type
        {"frames 5\nkey Esc\n", "30", "5"},  // the program's own ending
    };
    // At 10,000 segments a second, 38 frames take 9,956 segments and 39 would take 10,218, so one
    // second ends inside frame 39. In 2.5 seconds 25,000 segments fit, which is 95 whole frames
    // (24,890). The last two cases stop long before their 30 seconds: a key wait with no keys
    // left, or the program's own end, takes the capture first.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " --seconds " + c.seconds);
        const std::string state = stateOf(c.script, {"--seconds", c.seconds});
        EXPECT_EQ(field(state, "framesCompleted"), c.framesCompleted);
    }
}

TEST(CaptureRecording, TheGifKeepsTheRunsPace) {
    ScratchDirectory scratch;
    const std::string gif = scratch.file("run.gif");
    // Two arms at detail 150: a frame is 262 segments, 2.62 hundredths of a second.
    constexpr long frameSegments = 262;
    for (const char* seconds : {"1", "2.5", "10"})
        for (long every : {1, 3}) {
            SCOPED_TRACE(std::string("--seconds ") + seconds + " --gif-every " + std::to_string(every));
            const Outcome outcome = capture(
                withClock({"--seconds", seconds, "--gif", gif, "--gif-every", std::to_string(every), "--scale", "1"}),
                "");
            ASSERT_EQ(outcome.status, 0) << outcome.err;
            const DecodedGif decoded = readGif(gif);
            ASSERT_TRUE(decoded.ok);
            // Each image is shown for the time that led up to it: the delays so far are the moment
            // it was taken, to the nearest hundredth; the capture's ends the run. An image that
            // would be shown for less than 2 hundredths before the capture is left out.
            const long hundredths = std::lround(std::stod(seconds) * 100);
            std::vector<long> moments;
            for (long image = 1; image <= hundredths * 100 / frameSegments / every; ++image)
                moments.push_back((frameSegments * every * image + 50) / 100);
            if (hundredths - moments.back() < 2) moments.pop_back();
            moments.push_back(hundredths);
            std::vector<long> shown;
            for (int delay : decoded.delays) {
                EXPECT_GE(delay, 2) << "browsers would show it for 10 hundredths";
                shown.push_back((shown.empty() ? 0 : shown.back()) + delay);
            }
            EXPECT_EQ(shown, moments);
        }
    // At detail 10 a frame is 18 segments: most images are left out, and the rest keep the pace.
    ASSERT_EQ(capture(withClock({"--seconds", "2", "--gif", gif, "--scale", "1"}), "key Space\ntext 3\nkey Enter\n")
                  .status,
              0);
    const DecodedGif fast = readGif(gif);
    ASSERT_TRUE(fast.ok);
    EXPECT_GE(fast.delays.size(), 50u);
    EXPECT_GE(*std::min_element(fast.delays.begin(), fast.delays.end()), 2);
    EXPECT_EQ(std::accumulate(fast.delays.begin(), fast.delays.end(), 0), 200);
}

TEST(CaptureRecording, BadValuesAreRefusedWithTheOptionNamed) {
    ScratchDirectory scratch;
    const std::string png = scratch.file("x.png");
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Each message is a beginning that the error text must have, so some are cut short. The values
    // lie just outside the limits (0 and 9, 0.001 and 86400.01) or are malformed, such as "1."
    // with no digit after the point. A file named just "mp4" has no extension, and one name for
    // two outputs is refused too.
    const std::vector<Case> cases{
        {{"--scale", "0", "--png", png}, "--scale: expected a whole number from 1 to 8, not '0'"},
        {{"--scale", "9", "--png", png}, "--scale: expected a whole number from 1 to 8, not '9'"},
        {{"--scale=2.0", "--png", png}, "--scale: expected a whole number from 1 to 8, not '2.0'"},
        {{"--seconds", "0", "--png", png}, "--seconds: expected seconds from 0.01 to 86400, at most two decimals"},
        {{"--seconds", "0.001", "--png", png}, "--seconds: expected seconds"},
        {{"--seconds", "1.", "--png", png}, "--seconds: expected seconds"},
        {{"--seconds", "86400.01", "--png", png}, "--seconds: expected seconds"},
        {{"--seconds", "-1", "--png", png}, "--seconds: expected seconds"},
        {{"--video", scratch.file("x.avi")}, "--video: expected a file name ending in .mp4, .webm or .mkv"},
        {{"--video", scratch.file("mp4")}, "--video: expected a file name ending in .mp4, .webm or .mkv"},
        {{"--video", "-"}, "--video: expected a file name ending in .mp4, .webm or .mkv"},
        {{"--webp", "-"}, "--webp: '-' is only for --keys and --state"},
        {{"--video-quality", "best", "--png", png}, "--video-quality: expected small, normal or high, not 'best'"},
        {{"--png", png, "--webp", png}, "--webp: names the same file as --png"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = capture(withClock(c.arguments));
        SCOPED_TRACE(c.message);
        EXPECT_EQ(outcome.status, 2);
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(outcome.err.rfind(std::string("whirl-capture: ") + c.message, 0), 0u) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        // A refused command line must leave the directory empty: the values are checked before any
        // output file is created.
        EXPECT_TRUE(scratch.entries().empty());
    }
}

TEST(CaptureRecording, AnOutputThatWillBeVeryLargeIsWarnedAboutFirst) {
    ScratchDirectory scratch;
    // 100,000 frames at one image each: about 80 MB of GIF. The run itself ends at once with Esc.
    const Outcome gif =
        capture(withClock({"--gif", scratch.file("big.gif"), "--scale", "1"}), "key Esc\nframes 100000\n");
    EXPECT_EQ(gif.status, 0);
    EXPECT_EQ(gif.err.rfind("whirl-capture: warning: --gif: about 80 MB (100001 images at scale 1)", 0), 0u) << gif.err;
    const Outcome fewer =
        capture(withClock({"--gif", scratch.file("big.gif"), "--gif-every", "2", "--scale", "1"}),
                "key Esc\nframes 100000\n");
    EXPECT_EQ(fewer.err, "");
    const Outcome webp = capture(withClock({"--webp", scratch.file("big.webp"), "--seconds", "86400"}), "key Space\n");
    EXPECT_EQ(webp.err.rfind("whirl-capture: warning: --webp: about", 0), 0u) << webp.err;
}

#if WHIRL_CAPTURE_WEBP && defined(WHIRL_BINARY_DIR)
TEST(CaptureRecording, OnATerminalTheProgressCountsPicturesAndShowsTheEncoding) {
    if (shell("command -v script > /dev/null") != 0) GTEST_SKIP() << "script (util-linux) is not installed";
#ifdef WHIRL_EMULATOR
    const std::string emulator = WHIRL_EMULATOR " ";
#else
    const std::string emulator;
#endif
    ScratchDirectory scratch;
    const std::string command = emulator + "'" + WHIRL_BINARY_DIR +
                                "/whirl-capture' --clock 12:00:00.00 --seconds 20 --scale 1 " + "--webp '" +
                                scratch.file("run.webp") + "'";
    ASSERT_EQ(shell("script -qfec \"" + command + "\" /dev/null > '" + scratch.file("terminal") + "' 2>&1"), 0);
    const std::string shown = readFile(scratch.file("terminal"));
    EXPECT_NE(shown.find("/1200 pictures, "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rencoding the last pictures"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << "one line only";
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), '\r') << "erased at the end";
}
#endif

#if WHIRL_CAPTURE_WEBP
struct WebpFrame {
    int end = 0;  // milliseconds
    std::string rgb;
};

// Bytes that cannot be decoded give an empty list and leave width, height and loops as the caller
// set them.
std::vector<WebpFrame> readWebp(const std::string& path, int& width, int& height, int& loops) {
    const std::string bytes = readFile(path);
    // WebPData only points into bytes, so that string must outlive the decoder.
    WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    std::vector<WebpFrame> frames;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) return frames;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    width = static_cast<int>(info.canvas_width);
    height = static_cast<int>(info.canvas_height);
    loops = static_cast<int>(info.loop_count);
    std::uint8_t* rgba = nullptr;
    int end = 0;
    while (WebPAnimDecoderGetNext(decoder, &rgba, &end)) {
        WebpFrame frame{end, {}};
        // The decoder owns the canvas and reuses it for the next frame, so the pixels are copied
        // out now. Of each four bytes the first three are kept and alpha is dropped, which gives
        // the packed RGB that largestDifference expects.
        for (int at = 0; at < width * height; ++at) frame.rgb.append(reinterpret_cast<const char*>(rgba + 4 * at), 3);
        frames.push_back(std::move(frame));
    }
    WebPAnimDecoderDelete(decoder);
    return frames;
}

TEST(CaptureRecording, TheWebpIsTimedLikeTheVideoAndShowsTheSurfaceExactly) {
    ScratchDirectory scratch;
    const std::string script = "key Enter\nkey Tab\n";
    const std::string webp = scratch.file("run.webp");
    // Twice the screen's size by default.
    const Outcome outcome = capture(withClock({"--seconds", "2", "--webp", webp}), script);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    int width = 0, height = 0, loops = -1;
    const std::vector<WebpFrame> frames = readWebp(webp, width, height, loops);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(width, 2 * screenWidth);
    EXPECT_EQ(height, 2 * screenHeight);
    EXPECT_EQ(loops, 0) << "loops for ever";
    // 120 pictures of 1/60 s, each a whole number of milliseconds: 2 s in all.
    EXPECT_EQ(frames.back().end, 2000);
    // The picture shown at k / 60 s is the surface after a run of k / 60 s.
    for (auto [picture, seconds] : {std::pair{30, "0.5"}, {60, "1"}, {105, "1.75"}}) {
        SCOPED_TRACE(seconds);
        const int start = pictureStartMilliseconds(picture);
        const auto shown =
            std::find_if(frames.begin(), frames.end(), [&](const WebpFrame& f) { return f.end > start; });
        ASSERT_NE(shown, frames.end());
        EXPECT_EQ(largestDifference(shown->rgb, 2, pictureAfter(scratch, script, seconds)), 0);
    }
}
#endif

#if WHIRL_CAPTURE_VIDEO
// What ffprobe says of the video stream and the container, "key=value" lines.
std::string probe(const std::string& path) {
    const std::string out = path + ".probe";
    shell(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames:format=duration -of default=nw=1 '" +
        path + "' > '" + out + "' 2>&1");
    return readFile(out);
}

// The pictures at the indices given, decoded into packed RGB, in one pass over the video.
std::vector<std::string> decodedPictures(const std::string& path, const std::vector<int>& indices, int factor) {
    std::string select;
    // Indices 30 and 75 become eq(n\,30)+eq(n\,75), a sum that is nonzero for just those pictures.
    // The backslash keeps the comma from being read as the end of the filter.
    for (int index : indices)
        select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(index) + ")";
    const std::string out = path + ".rgb";
    // passthrough stops ffmpeg from filling the gaps between the selected pictures with repeats,
    // and the empty input keeps it from reading the test's own. Pictures come out in video order,
    // so the indices must be ascending to match the caller's list.
    shell("ffmpeg -v error -i '" + path + "' -vf 'select=" + select +
          "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y '" + out + "' < /dev/null");
    const std::string all = readFile(out);
    const std::size_t size = std::size_t{screenWidth} * screenHeight * factor * factor * 3;
    std::vector<std::string> pictures;
    // A cut-off picture at the end is dropped; callers notice a missing one by the number
    // returned.
    for (std::size_t at = 0; at + size <= all.size(); at += size) pictures.push_back(all.substr(at, size));
    return pictures;
}

struct VideoDifference {
    long pictures = 0;
    int largest = 0;  // on any channel of any pixel of any picture
    long picturesOff = 0;  // those with a pixel more than 42 off
};

// Two videos of one run, decoded picture by picture as they come, without keeping them.
VideoDifference compareVideos(const std::string& exact, const std::string& near, int factor) {
    const std::size_t size = std::size_t{screenWidth} * screenHeight * factor * factor * 3;
    auto decode = [](const std::string& path) {
        return ::popen(("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 - < /dev/null").c_str(), "r");
    };
    std::FILE* a = decode(exact);
    std::FILE* b = decode(near);
    VideoDifference difference;
    std::vector<unsigned char> first(size), second(size);
    while (a && b && std::fread(first.data(), 1, size, a) == size && std::fread(second.data(), 1, size, b) == size) {
        int largest = 0;
        for (std::size_t at = 0; at < size; ++at) largest = std::max(largest, std::abs(first[at] - second[at]));
        ++difference.pictures;
        difference.largest = std::max(difference.largest, largest);
        difference.picturesOff += largest > 42;
    }
    if (a) ::pclose(a);
    if (b) ::pclose(b);
    return difference;
}

class CaptureVideo : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test's body from running.
    void SetUp() override {
        if (shell("command -v ffprobe > /dev/null && command -v ffmpeg > /dev/null") != 0)
            GTEST_SKIP() << "ffprobe and ffmpeg (Debian package ffmpeg) are needed to decode the video";
    }
};

TEST_F(CaptureVideo, EachFormatHoldsSixtyPicturesASecondAtScaleTwo) {
    ScratchDirectory scratch;
    struct Case {
        const char* file;
        const char* codec;
        const char* pixels;
    };
    // No --scale is given, so the 1280 x 960 below is the video's default of scale 2; 1.5 seconds
    // at 60 a second are the 90 pictures. The name in capitals shows that the case of the
    // extension does not matter.
    for (const Case& c :
         {Case{"run.mp4", "h264", "yuv420p"}, Case{"run.webm", "vp9", "yuv420p"}, Case{"RUN.MKV", "h264", "gbrp"}}) {
        SCOPED_TRACE(c.file);
        const std::string video = scratch.file(c.file);
        const Outcome outcome = capture(withClock({"--seconds", "1.5", "--video", video}), "key Enter\n");
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string facts = probe(video);
        for (const std::string& fact :
             {std::string("codec_name=") + c.codec, std::string("pix_fmt=") + c.pixels, std::string("width=1280"),
              std::string("height=960"), std::string("r_frame_rate=60/1"), std::string("nb_read_frames=90"),
              std::string("duration=1.500000")})
            EXPECT_NE(facts.find(fact + "\n"), std::string::npos) << fact << " in\n" << facts;
    }
}

// The lossless video is the surface at every picture (above); the MP4 stays within 42 of it at
// every picture of runs of every kind.
TEST_F(CaptureVideo, TheMp4IsWithin42OfTheSurfaceAtEveryPicture) {
    ScratchDirectory scratch;
    struct Case {
        const char* name;
        const char* clock;
        const char* script;
        long pictures;
    };
    const Case cases[] = {
        {"a new pattern", "12:00:00.05", "key Enter\n", 180},
        {"another, as the first of two", "04:36:30.86", "key Enter\nkey Enter\n", 180},
        {"detail 500", "12:00:00.05", "key Space\ntext 500\nkey Enter\n", 180},
        {"the scrolling trace", "12:00:00.05", "key Enter\nkey Tab\n", 180},
        {"the tip trace", "23:59:59.99", "key Tab\nkey Tab\n", 180},
        // Until the prompt waits with nothing left to type: text on the chain.
        {"the prompt", "12:00:00.05", "frames 30\nkey Space\ntext 12\n", 48},
    };
    const std::string exact = scratch.file("run.mkv"), near = scratch.file("run.mp4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& video : {exact, near}) {
            const Outcome outcome = capture({"--clock", c.clock, "--keys", "-", "--seconds", "3", "--video", video}, c.script);
            ASSERT_EQ(outcome.status, 0) << outcome.err;
        }
        const VideoDifference difference = compareVideos(exact, near, 2);
        EXPECT_EQ(difference.pictures, c.pictures);
        EXPECT_LE(difference.largest, 42) << difference.picturesOff << " pictures have a pixel off by more";
    }
}

TEST_F(CaptureVideo, DecodedPicturesAreTheSurfaceAtTheirMoments) {
    ScratchDirectory scratch;
    const std::string script = "key Enter\nkey Tab\n";
    const std::string lossless = scratch.file("run.mkv"), shared = scratch.file("run.mp4");
    ASSERT_EQ(capture(withClock({"--seconds", "2", "--video", lossless}), script).status, 0);
    ASSERT_EQ(capture(withClock({"--seconds", "2", "--video", shared}), script).status, 0);
    const std::vector<int> indices{30, 75, 114};
    const char* seconds[] = {"0.5", "1.25", "1.9"};
    const std::vector<std::string> exact = decodedPictures(lossless, indices, 2);
    const std::vector<std::string> near = decodedPictures(shared, indices, 2);
    ASSERT_EQ(exact.size(), indices.size());
    ASSERT_EQ(near.size(), indices.size());
    for (std::size_t moment = 0; moment < indices.size(); ++moment) {
        SCOPED_TRACE(seconds[moment]);
        const std::vector<Colour> surface = pictureAfter(scratch, script, seconds[moment]);
        EXPECT_EQ(largestDifference(exact[moment], 2, surface), 0);
        // The palette's colours differ by at least 85 on some channel, so a picture within 42 on
        // every channel of every pixel still shows each pixel's colour unmistakably. H.264 at the
        // normal quality stays inside that (about 30 measured): at scale 2 every 2 x 2 block
        // that shares one colour sample in 4:2:0 is one surface pixel.
        EXPECT_LE(largestDifference(near[moment], 2, surface), 42);
    }
}
#if WHIRL_CAPTURE_WEBP
// The same pictures, from the lossless video, as img2webp -lossless makes them into an animation
// with the same durations: whirl-capture's WebP is no larger than a tenth above that.
TEST_F(CaptureVideo, TheWebpIsAboutAsSmallAsImg2webpMakesTheSamePictures) {
    if (shell("command -v img2webp > /dev/null") != 0) GTEST_SKIP() << "img2webp (Debian package webp) is not installed";
    ScratchDirectory scratch;
    const std::string script = "key Enter\n";
    const std::string webp = scratch.file("run.webp"), lossless = scratch.file("run.mkv");
    ASSERT_EQ(capture(withClock({"--seconds", "2", "--webp", webp}), script).status, 0);
    ASSERT_EQ(capture(withClock({"--seconds", "2", "--video", lossless}), script).status, 0);
    ASSERT_EQ(shell("ffmpeg -v error -i '" + lossless + "' -pix_fmt rgb24 '" + scratch.file("%03d.png") + "' < /dev/null"),
              0);
    std::string arguments = "-loop 0";
    for (long picture = 0; picture < 120; ++picture) {
        char name[16];
        std::snprintf(name, sizeof name, "%03ld.png", picture + 1);
        const int duration = pictureStartMilliseconds(picture + 1) - pictureStartMilliseconds(picture);
        arguments += " -d " + std::to_string(duration) + " -lossless " + scratch.file(name);
    }
    writeFile(scratch.file("arguments"), arguments + " -o " + scratch.file("theirs.webp") + "\n");
    ASSERT_EQ(shell("img2webp '" + scratch.file("arguments") + "' > /dev/null 2>&1"), 0);
    const std::size_t ours = readFile(webp).size(), theirs = readFile(scratch.file("theirs.webp")).size();
    ASSERT_GT(theirs, 0u);
    EXPECT_LE(static_cast<double>(ours), 1.1 * static_cast<double>(theirs)) << ours << " bytes against " << theirs;
}
#endif
#endif

}  // namespace
}  // namespace whirl
