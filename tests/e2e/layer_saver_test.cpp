// The screensaver on a real Wayland compositor with two outputs and no X server: a live
// wallpaper with a pattern of its own on each output, the overlay ended by a key, and outputs
// added and unplugged while it runs. Skipped where the compositor cannot start.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/host/picture_fit.h"
#include "program_run.h"
#include "surfaces.h"
#include "sway_desktop.h"
#include "waiting.h"

namespace whirl::e2e {
namespace {

using namespace std::chrono_literals;

// Each output shows the largest 4:3 picture, filled: the whole output.
constexpr int outputWidth = 1024, outputHeight = 768;
constexpr Area wholeOutput{0, 0, outputWidth, outputHeight};

// How many buffer pairs the process has mapped: one for each of its surfaces.
int picturesMapped(pid_t process) {
    std::ifstream map("/proc/" + std::to_string(process) + "/maps");
    int found = 0;
    for (std::string line; std::getline(map, line);) found += line.find("memfd:whirl-saver-picture") != std::string::npos;
    return found;
}

class LayerSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!sway.start(outputWidth, outputHeight, reason, outputScale, 2))
            GTEST_SKIP() << "The layer shell tests are skipped: the compositor could not start (" << reason << ").";
    }

    double outputScale = 1;

    void launch(ProgramRun& run, const std::vector<std::string>& arguments) {
        ProgramRun::Environment environment;
        sway.prepare(run, environment, "whirl-saver");
        std::string reason;
        ASSERT_TRUE(run.start("", reason, ProgramRun::StartedFrom::desktopLauncher, environment, arguments)) << reason;
    }

    // Reads what the output shows into the surface: false until it is a whole picture with the
    // hub circle.
    bool look(const std::string& output, Screen& surface) {
        const Picture shot = sway.grab(output);
        if (shot.width != outputWidth || shot.height != outputHeight) {
            problem = output + " cannot be shot";
            return false;
        }
        if (!surfaceOf(shot, wholeOutput, surface, problem)) return false;
        if (!showsHub(surface)) {
            problem = output + " shows no hub circle";
            return false;
        }
        return true;
    }

    // What the outputs show with the saver stopped, once the compositor shows all that it was
    // sent (two shots alike).
    bool lookWhileStopped(ProgramRun& run, const std::vector<std::string>& outputs, std::vector<Screen>& surfaces) {
        kill(run.pid(), SIGSTOP);
        bool all = true;
        for (std::size_t i = 0; i < outputs.size() && all; ++i) {
            Picture before = sway.grab(outputs[i]), now = sway.grab(outputs[i]);
            for (int shots = 0; shots < 20 && now.pixels != before.pixels; ++shots) {
                before = std::move(now);
                now = sway.grab(outputs[i]);
            }
            all = now.width == outputWidth && surfaceOf(now, wholeOutput, surfaces[i], problem) && showsHub(surfaces[i]);
        }
        kill(run.pid(), SIGCONT);
        return all;
    }

    bool keepsChanging(const std::string& output) {
        const Picture before = sway.grab(output);
        return before.width > 0 && waitUntil(5s, [&] {
                   const Picture now = sway.grab(output);
                   return now.width > 0 && now.pixels != before.pixels;
               });
    }

    void endWithSigterm(ProgramRun& run) {
        kill(run.pid(), SIGTERM);
        // Killed by the signal, as a daemon expects.
        EXPECT_EQ(run.waitForExit(10s), std::optional<int>(-1));
        EXPECT_EQ(run.errors(), "");
    }

    SwayDesktop sway;
    ProgramRun saver;
    std::unique_ptr<Screen> shown = std::make_unique<Screen>();
    std::string problem;
};

// Each output a picture of its own, three stopped looks in a row; with --mirror the same.
TEST_F(LayerSaverTest, TheWallpaperShowsAPatternOfItsOwnOnEachOutput) {
    ASSERT_NO_FATAL_FAILURE(launch(saver, {"--layer", "background"}));
    ASSERT_TRUE(waitUntil(10s, [&] { return look("HEADLESS-1", *shown) && look("HEADLESS-2", *shown); }))
        << "not a picture on each output: " << problem << "\n"
        << saver.errors();
    EXPECT_EQ(picturesMapped(saver.pid()), 2);
    EXPECT_TRUE(keepsChanging("HEADLESS-2")) << "the picture stands still";
    std::vector<Screen> seen(2);
    int apart = 0;
    EXPECT_TRUE(waitUntil(10s, [&] {
        if (!lookWhileStopped(saver, {"HEADLESS-1", "HEADLESS-2"}, seen)) return false;
        apart = seen[0].pixels != seen[1].pixels ? apart + 1 : 0;
        return apart == 3;
    })) << "the two outputs do not show patterns of their own: "
        << problem;
    endWithSigterm(saver);

    ProgramRun mirrored;
    ASSERT_NO_FATAL_FAILURE(launch(mirrored, {"--layer", "background", "--mirror"}));
    EXPECT_TRUE(waitUntil(10s, [&] {
        return lookWhileStopped(mirrored, {"HEADLESS-1", "HEADLESS-2"}, seen) && seen[0].pixels == seen[1].pixels;
    })) << "the outputs never show the same picture with --mirror: "
        << problem << "\n"
        << mirrored.errors();
    endWithSigterm(mirrored);
}

TEST_F(LayerSaverTest, TheOverlayEndsAtAKeyWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(launch(saver, {"--layer", "overlay"}));
    ASSERT_TRUE(waitUntil(10s, [&] { return look("HEADLESS-1", *shown) && look("HEADLESS-2", *shown); }))
        << "the overlay shows no picture on each output: " << problem << "\n"
        << saver.errors();
    ASSERT_TRUE(saver.running());
    ASSERT_TRUE(sway.type({"-k", "Escape"}));
    EXPECT_EQ(saver.waitForExit(10s), std::optional<int>(0));
    EXPECT_EQ(saver.errors(), "");
}

TEST_F(LayerSaverTest, OneOutputOnlyWhenNamed) {
    ASSERT_NO_FATAL_FAILURE(launch(saver, {"--layer", "background", "--output", "HEADLESS-2"}));
    ASSERT_TRUE(waitUntil(10s, [&] { return look("HEADLESS-2", *shown); })) << problem << "\n" << saver.errors();
    EXPECT_EQ(picturesMapped(saver.pid()), 1);
    endWithSigterm(saver);

    ProgramRun misnamed;
    ASSERT_NO_FATAL_FAILURE(launch(misnamed, {"--layer", "background", "--output", "DP-9"}));
    EXPECT_EQ(misnamed.waitForExit(10s), std::optional<int>(2));
    EXPECT_EQ(misnamed.errors(), "whirl-saver: --output: there is no output DP-9 (there are HEADLESS-1, HEADLESS-2)\n");
}

// An output added gets a picture and a program of its own.
TEST_F(LayerSaverTest, AnOutputAddedGetsAPatternOfItsOwn) {
    ASSERT_NO_FATAL_FAILURE(launch(saver, {"--layer", "background"}));
    ASSERT_TRUE(waitUntil(10s, [&] { return look("HEADLESS-1", *shown) && look("HEADLESS-2", *shown); }))
        << problem << "\n"
        << saver.errors();
    ASSERT_TRUE(sway.command("create_output"));
    ASSERT_TRUE(sway.command("output HEADLESS-3 resolution 1024x768"));
    ASSERT_TRUE(waitUntil(10s, [&] { return look("HEADLESS-3", *shown); }))
        << "nothing on the output added: " << problem << "\n"
        << saver.errors();
    EXPECT_EQ(picturesMapped(saver.pid()), 3);
    std::vector<Screen> seen(3);
    int apart = 0;
    EXPECT_TRUE(waitUntil(10s, [&] {
        if (!lookWhileStopped(saver, {"HEADLESS-1", "HEADLESS-2", "HEADLESS-3"}, seen)) return false;
        apart = seen[2].pixels != seen[0].pixels && seen[2].pixels != seen[1].pixels ? apart + 1 : 0;
        return apart == 3;
    })) << "the output added does not show a pattern of its own: "
        << problem;
    endWithSigterm(saver);
}

// Outputs at scale 2: the surfaces are half the outputs' pixels each way, their buffers the whole.
class ScaledLayerSaverTest : public LayerSaverTest {
protected:
    void SetUp() override {
        outputScale = 2;
        LayerSaverTest::SetUp();
    }
};

TEST_F(ScaledLayerSaverTest, EachPictureIsDrawnInTheOutputsDevicePixels) {
    ASSERT_NO_FATAL_FAILURE(launch(saver, {"--layer", "background"}));
    EXPECT_TRUE(waitUntil(10s, [&] { return look("HEADLESS-1", *shown) && look("HEADLESS-2", *shown); }))
        << "not the picture filling the device pixels of each output: " << problem << "\n"
        << saver.errors();
    endWithSigterm(saver);
}

// The threads of a process.
int threadsOf(pid_t process) {
    std::error_code ignored;
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", ignored))
        ++count;
    return count;
}

// sway 1.7 keeps a headless output's wl_output, its layer surfaces and their frame callbacks when
// told to turn it off; an output of a compositor in windows of another goes with its window. The
// saver lets the surface go and stops drawing it, the other output goes on, and the next output
// plugged in takes up the waiting program: no new one starts.
TEST_F(LayerSaverTest, AnOutputUnpluggedStopsItsPictureAndTheNextOnePluggedInTakesItUp) {
    // Wide enough that two windows side by side still hold the picture enlarged.
    SwayDesktop host, nested;
    std::string reason;
    if (!host.start(2600, 1000, reason))
        GTEST_SKIP() << "No compositor for the windows of another (" << reason << ").";
    if (!nested.startInside(host, 2, reason))
        GTEST_SKIP() << "No compositor could start in windows of another (" << reason << ").";
    ProgramRun run;
    ProgramRun::Environment environment;
    nested.prepare(run, environment, "whirl-saver");
    ASSERT_TRUE(run.start("", reason, ProgramRun::StartedFrom::desktopLauncher, environment, {"--layer", "background"}))
        << reason;
    const auto looks = [&](const std::string& output) {
        const Picture shot = nested.grab(output);
        const WindowArea place = placePicture(shot.width, shot.height);
        if (shot.width == 0) {
            problem = output + " cannot be shot";
            return false;
        }
        if (!surfaceOf(shot, {place.x, place.y, place.width, place.height}, *shown, problem)) {
            problem += " (a shot of " + std::to_string(shot.width) + " x " + std::to_string(shot.height) + ")";
            return false;
        }
        return showsHub(*shown);
    };
    ASSERT_TRUE(waitUntil(10s, [&] { return looks("WL-1") && looks("WL-2"); }))
        << "not a picture on each output: " << problem << "\n"
        << run.errors();
    ASSERT_EQ(picturesMapped(run.pid()), 2);
    const int threads = threadsOf(run.pid());

    ASSERT_TRUE(host.command("[title=\"wlroots - WL-2\"] kill"));
    EXPECT_TRUE(waitUntil(10s, [&] { return picturesMapped(run.pid()) == 1; }))
        << "the unplugged output's pictures are kept";
    EXPECT_TRUE(run.running()) << run.errors();
    const Picture before = nested.grab("WL-1");
    EXPECT_TRUE(waitUntil(5s, [&] { return nested.grab("WL-1").pixels != before.pixels; }))
        << "the other output stands still";

    ASSERT_TRUE(nested.command("create_output"));
    EXPECT_TRUE(waitUntil(10s, [&] { return looks("WL-3"); }))
        << "nothing on the output plugged in: " << problem << "\n"
        << run.errors();
    EXPECT_EQ(picturesMapped(run.pid()), 2);
    EXPECT_EQ(threadsOf(run.pid()), threads) << "a new program for the output plugged in";
    kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.waitForExit(10s), std::optional<int>(-1));
    EXPECT_EQ(run.errors(), "");
}

}  // namespace
}  // namespace whirl::e2e
