// What the terminal display sends and what it costs: bytes, pictures and the program's processor
// time a second for each picture kind, on a terminal of 80 x 24 and of 200 x 60 cells (10 x 20
// pixels each), to a reader that takes everything at once and to one held to a slow link's
// rate; while the chain animates, and then at the detail prompt. Each kind's processor time
// beside the kitty path's in the same run, and the sixel encoder's time for whole 640 x 480
// pictures beside libsixel's for the same 16-colour pictures. Figures, not a test.
//   whirl_terminal_cost [seconds per run, default 3]
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/frames.h"
#include "engine/drawing_state.h"
#include "engine/frame_loop.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_sixel.h"
#include "services/lifecycle.h"
#include "services/services.h"

#ifdef WHIRL_HAVE_LIBSIXEL
#include <sixel.h>
#endif

namespace {

using namespace whirl;
using Clock = std::chrono::steady_clock;

constexpr long slowBytesPerSecond = 125000;  // a 1 Mbit/s link

struct Figures {
    double animatingBytes = 0, animatingPictures = 0, leftOut = 0, promptBytes = 0, segments = 0;
    double processor = 0;  // the program thread's processor time while animating, in cores
};

double threadSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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
    clockid_t programClock{};
    pthread_getcpuclockid(program.native_handle(), &programClock);
    const TerminalCounts before = display.counts();
    const double processorFrom = threadSeconds(programClock);
    const auto from = Clock::now();
    std::this_thread::sleep_for(span);
    const TerminalCounts animating = display.counts();
    const double processorTo = threadSeconds(programClock);
    const double elapsed = std::chrono::duration<double>(Clock::now() - from).count();
    Figures figures;
    figures.processor = (processorTo - processorFrom) / elapsed;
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

// ---- The sixel encoder against libsixel -------------------------------------------------------

using Encoder = void (*)(const Screen& surface, std::string& out);

void encodeOurs(const Screen& surface, std::string& out) {
    appendSixel(out, surface.pixels.data(), screenWidth, screenHeight, screenWidth);
}

#ifdef WHIRL_HAVE_LIBSIXEL
extern "C" int appendSixelBytes(char* data, int size, void* text) {
    static_cast<std::string*>(text)->append(data, static_cast<std::size_t>(size));
    return size;
}

// libsixel with the screen palette as a dither of 16 fixed colours over indexed pixels: no
// search, as the encoder of our own.
void encodeLibsixel(const Screen& surface, std::string& out) {
    static sixel_dither_t* dither = [] {
        sixel_dither_t* made = nullptr;
        sixel_dither_new(&made, 16, nullptr);
        static unsigned char palette[16 * 3];
        for (std::size_t c = 0; c < 16; ++c) {
            palette[c * 3] = screenPalette[c].red;
            palette[c * 3 + 1] = screenPalette[c].green;
            palette[c * 3 + 2] = screenPalette[c].blue;
        }
        sixel_dither_set_palette(made, palette);
        sixel_dither_set_pixelformat(made, SIXEL_PIXELFORMAT_PAL8);
        return made;
    }();
    sixel_output_t* output = nullptr;
    sixel_output_new(&output, appendSixelBytes, &out, nullptr);
    static std::array<unsigned char, screenWidth * screenHeight> pixels;
    std::copy(surface.pixels.begin(), surface.pixels.end(), pixels.begin());  // it takes them writable
    sixel_encode(pixels.data(), screenWidth, screenHeight, 8, dither, output);
    sixel_output_unref(output);
}
#endif

// Processor milliseconds for one picture: the median of rounds of many encodings.
double millisecondsPerPicture(Encoder encode, const Screen& surface, std::size_t& bytes) {
    std::vector<double> rounds;
    std::string out;
    for (int round = 0; round < 7; ++round) {
        constexpr int pictures = 60;
        const double from = threadSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < pictures; ++i) {
            out.clear();
            encode(surface, out);
        }
        rounds.push_back((threadSeconds(CLOCK_THREAD_CPUTIME_ID) - from) * 1000 / pictures);
    }
    bytes = out.size();
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

void compareSixelEncoders() {
    std::printf("\nsixel encoding of one whole 640 x 480 picture, processor ms (bytes)\n");
    std::printf("%-28s %18s %18s %8s\n", "picture", "ours", "libsixel", "ratio");
    const std::pair<const char*, bench::FrameKind> pictures[] = {
        {"start-up pattern", bench::FrameKind::startUp}, {"worst case (detail 500)", bench::FrameKind::worstCase}};
    for (const auto& [name, kind] : pictures) {
        bench::FrameRun run(kind);
        const Screen& surface = run.services->screen;
        std::size_t ourBytes = 0;
        const double ours = millisecondsPerPicture(encodeOurs, surface, ourBytes);
#ifdef WHIRL_HAVE_LIBSIXEL
        std::size_t theirBytes = 0;
        const double theirs = millisecondsPerPicture(encodeLibsixel, surface, theirBytes);
        std::printf("%-28s %8.3f (%7zu) %8.3f (%7zu) %8.2f\n", name, ours, ourBytes, theirs, theirBytes, ours / theirs);
#else
        std::printf("%-28s %8.3f (%7zu) %18s\n", name, ours, ourBytes, "(no libsixel-dev)");
#endif
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: whirl_terminal_cost [seconds per run]\n");
        return 2;
    }
    std::printf("%-8s %-7s %-6s %12s %10s %10s %14s %10s %8s %9s\n", "picture", "cells", "reader", "bytes/s",
                "pictures/s", "left out/s", "prompt bytes/s", "segments/s", "cpu %", "/ kitty");
    const PictureMode modes[] = {PictureMode::kitty, PictureMode::sixel, PictureMode::iterm2, PictureMode::symbols};
    for (const TerminalGrid grid : {TerminalGrid{80, 24, 10, 20}, TerminalGrid{200, 60, 10, 20}})
        for (const bool slow : {false, true}) {
            double kitty = 0;
            for (const PictureMode mode : modes) {
                const Figures f = measure(mode, grid, slow, seconds);
                if (mode == PictureMode::kitty) kitty = f.processor;
                const std::string cells = std::to_string(grid.columns) + "x" + std::to_string(grid.rows);
                std::printf("%-8s %-7s %-6s %12.0f %10.1f %10.1f %14.0f %10.0f %8.1f %9.2f\n", pictureModeName(mode),
                            cells.c_str(), slow ? "slow" : "fast", f.animatingBytes, f.animatingPictures, f.leftOut,
                            f.promptBytes, f.segments, f.processor * 100, kitty > 0 ? f.processor / kitty : 0.0);
                std::fflush(stdout);
            }
        }
    compareSixelEncoders();
    return 0;
}
