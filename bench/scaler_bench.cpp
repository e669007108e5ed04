// The picture scaler over recorded frames, one picture for each whole frame: the frame's notes
// taken from the surface, compared with the picture last drawn and drawn where they differ. (The
// window draws one every 166 segments, most of them in the middle of a frame.)
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/frames.h"
#include "platform/host/picture_scaler.h"

namespace whirl::bench {
namespace {

// Two frames that follow each other for ever: the run's two chains take turns, so that from the
// third frame on each frame's picture is the one two frames before. Each surface keeps the notes
// that its frame made.
struct RecordedFrames {
    explicit RecordedFrames(FrameKind kind) {
        FrameRun run(kind);
        RowSpans taken;
        run.services->screen.changes.take(taken);  // what the run's set-up drew
        std::array<std::unique_ptr<Screen>, 4> recorded;
        for (auto& frame : recorded) {
            run.prepareFrame();
            runFrame(run.state, *run.services);
            frame = std::make_unique<Screen>(run.services->screen);
            run.services->screen.changes.take(taken);
        }
        cycles = recorded[0]->pixels == recorded[2]->pixels && recorded[1]->pixels == recorded[3]->pixels;
        frames = {std::move(recorded[2]), std::move(recorded[3])};
        notes = {frames[0]->changes, frames[1]->changes};
    }

    std::array<std::unique_ptr<Screen>, 2> frames;
    std::array<ScreenChanges, 2> notes;
    bool cycles = false;
};

std::array<std::uint32_t, 16> windowColours() {
    std::array<std::uint32_t, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = std::uint32_t{screenPalette[i].red} << 16 | std::uint32_t{screenPalette[i].green} << 8 |
                     screenPalette[i].blue;
    return colours;
}

void benchmarkScaler(benchmark::State& state, FrameKind kind, int width, int height) {
    establishNumericEnvironment();
    RecordedFrames recorded(kind);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const WindowImage image{pixels.data(), width, height, static_cast<std::size_t>(width)};
    PictureScaler scaler(windowColours());
    scaler.draw(*recorded.frames[1], image, true);
    long frames = 0, areas = 0;
    for (auto _ : state) {
        const auto turn = static_cast<std::size_t>(frames++ % 2);
        // The notes again, as the frame made them: the draw takes them.
        state.PauseTiming();
        recorded.frames[turn]->changes = recorded.notes[turn];
        state.ResumeTiming();
        areas += static_cast<long>(scaler.draw(*recorded.frames[turn], image, false).size());
    }
    // The picture drawn by its changes against a whole drawing of the last frame.
    const auto last = static_cast<std::size_t>(frames > 0 ? (frames - 1) % 2 : 1);
    std::vector<std::uint32_t> whole(pixels.size());
    PictureScaler wholeScaler(windowColours());
    wholeScaler.draw(*recorded.frames[last], WindowImage{whole.data(), width, height, static_cast<std::size_t>(width)},
                     true);
    state.counters["areasPerFrame"] = frames > 0 ? static_cast<double>(areas) / static_cast<double>(frames) : 0;
    state.counters["samePicture"] = recorded.cycles && whole == pixels ? 1 : 0;
}

BENCHMARK_CAPTURE(benchmarkScaler, startUpAtFactorTwo, FrameKind::startUp, 1280, 960)
    ->Name("scaler/startUpAtFactorTwo");
BENCHMARK_CAPTURE(benchmarkScaler, worstCaseAtFactorTwo, FrameKind::worstCase, 1280, 960)
    ->Name("scaler/worstCaseAtFactorTwo");
BENCHMARK_CAPTURE(benchmarkScaler, startUpAtFactorThree, FrameKind::startUp, 1920, 1440)
    ->Name("scaler/startUpAtFactorThree");

}  // namespace
}  // namespace whirl::bench
