// What the terminal display sends: bytes and pictures a second for each picture kind, on a
// terminal of 80 x 24 and of 200 x 60 cells (10 x 20 pixels each), to a reader that takes
// everything at once and to one held to a slow link's rate; while the chain animates, and
// then at the detail prompt. Figures, not a test.
//   whirl_terminal_cost [seconds per run, default 3]
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "engine/drawing_state.h"
#include "engine/frame_loop.h"
#include "platform/terminal/terminal_display.h"
#include "services/lifecycle.h"
#include "services/services.h"

namespace {

using namespace whirl;
using Clock = std::chrono::steady_clock;

constexpr long slowBytesPerSecond = 125000;  // a 1 Mbit/s link

struct Figures {
    double animatingBytes = 0, animatingPictures = 0, leftOut = 0, promptBytes = 0, segments = 0;
};

Figures measure(PictureMode mode, TerminalGrid grid, bool slowReader, double seconds) {
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0) std::exit(1);
    TerminalSettings settings;
    settings.mode = mode;
    settings.input = input[0];
    settings.output = output[1];
    settings.clock = TimeOfDay{12, 0, 0, 50};
    settings.grid = grid;
    TerminalDisplay display(settings);
    std::atomic<long long> received{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char bytes[4096];
        const auto start = Clock::now();
        for (ssize_t got; (got = read(output[0], bytes, sizeof bytes)) > 0;) {
            received += got;
            if (!slowReader || stop) continue;
            // Held back until the bytes so far fit the link's rate.
            const auto due = start + std::chrono::microseconds(received * 1000000 / slowBytesPerSecond);
            std::this_thread::sleep_until(due);
        }
    });
    std::thread program([&] {
        auto services = std::make_unique<Services>(display);
        auto state = std::make_unique<DrawingState>();
        runProgram(*services, *state, startEngine);
    });
    const auto span = std::chrono::duration<double>(seconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the first whole picture
    const TerminalCounts before = display.counts();
    const auto from = Clock::now();
    std::this_thread::sleep_for(span);
    const TerminalCounts animating = display.counts();
    const double elapsed = std::chrono::duration<double>(Clock::now() - from).count();
    Figures figures;
    figures.animatingBytes = static_cast<double>(animating.bytesSent - before.bytesSent) / elapsed;
    figures.animatingPictures = static_cast<double>(animating.picturesSent - before.picturesSent) / elapsed;
    figures.leftOut = static_cast<double>(animating.picturesLeftOut - before.picturesLeftOut) / elapsed;
    figures.segments = static_cast<double>(animating.segmentsPaced - before.segmentsPaced) / elapsed;
    // Space: the prompt, where nothing changes once its cursor is shown.
    (void)!write(input[1], " ", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(slowReader ? 3000 : 500));
    const TerminalCounts prompt = display.counts();
    const auto promptFrom = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double promptElapsed = std::chrono::duration<double>(Clock::now() - promptFrom).count();
    figures.promptBytes = static_cast<double>(display.counts().bytesSent - prompt.bytesSent) / promptElapsed;
    stop = true;
    close(input[1]);
    program.join();
    close(output[1]);
    reader.join();
    close(input[0]);
    close(output[0]);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: whirl_terminal_cost [seconds per run]\n");
        return 2;
    }
    std::printf("%-8s %-7s %-6s %14s %10s %10s %14s %10s\n", "picture", "cells", "reader", "bytes/s", "pictures/s",
                "left out/s", "prompt bytes/s", "segments/s");
    for (const PictureMode mode : {PictureMode::sixel, PictureMode::kitty, PictureMode::iterm2, PictureMode::symbols})
        for (const TerminalGrid grid : {TerminalGrid{80, 24, 10, 20}, TerminalGrid{200, 60, 10, 20}})
            for (const bool slow : {false, true}) {
                const Figures f = measure(mode, grid, slow, seconds);
                const std::string cells = std::to_string(grid.columns) + "x" + std::to_string(grid.rows);
                std::printf("%-8s %-7s %-6s %14.0f %10.1f %10.1f %14.0f %10.0f\n", pictureModeName(mode), cells.c_str(),
                            slow ? "slow" : "fast", f.animatingBytes, f.animatingPictures, f.leftOut, f.promptBytes,
                            f.segments);
                std::fflush(stdout);
            }
    return 0;
}
