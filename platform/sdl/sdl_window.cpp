#include "platform/sdl/sdl_window.h"

#include <SDL.h>
#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/host/break_checking.h"
#include "platform/host/local_time.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/picture_fit.h"
#include "platform/sdl/sdl_bell.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_window_manager.h"
#include "platform/host/segment_pacing.h"
#include "platform/host/standard_streams.h"
#include "services/keyboard.h"
#include "services/screen.h"

namespace whirl {

namespace {

constexpr std::int64_t pumpInterval = 2000000;                       // 2 ms
constexpr std::int64_t presentInterval = nanosecondsPerSecond / 60;  // 60 pictures a second
constexpr int waitTimeoutMilliseconds = 50;                          // how soon a wait sees a signal
constexpr std::int64_t frameWait = 2 * nanosecondsPerSecond;         // for the window manager's frame
// Room for the frame of a window manager that has not told its size yet: a title bar.
constexpr int assumedFrameHeight = 32;

struct Frame {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const Frame&) const = default;
};

// SDL falls back to drivers that draw where nobody can see it; they count only when asked for.
bool showsNothing(std::string_view driver) {
    for (std::string_view invisible : {"offscreen", "dummy", "evdev"})
        if (driver.size() == invisible.size() && strncasecmp(driver.data(), invisible.data(), driver.size()) == 0)
            return true;
    return false;
}

bool namedByUser(std::string_view driver) {
    const char* variable = std::getenv("SDL_VIDEODRIVER");
    if (variable == nullptr) return false;
    std::string_view names(variable);
    while (!names.empty()) {
        std::size_t comma = names.find(',');
        std::string_view name = names.substr(0, comma);
        if (name.size() == driver.size() && strncasecmp(name.data(), driver.data(), name.size()) == 0) return true;
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    return false;
}

std::array<std::uint32_t, 16> textureColours() {
    std::array<std::uint32_t, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const RgbColour& c = screenPalette[i];
        colours[i] = 0xFF000000u | std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
    }
    return colours;
}

// Whether the renderer's OpenGL is a rasteriser running on the processor (no graphics card).
bool rasterisesOnTheProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string_view(info.name).rfind("opengl", 0) != 0) return false;
    constexpr unsigned glRenderer = 0x1F01;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    const unsigned char* name = getString(glRenderer);
    if (name == nullptr) return false;
    const std::string_view text(reinterpret_cast<const char*>(name));
    for (std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (text.find(software) != std::string_view::npos) return true;
    return false;
}

// Whether the machine has a device that OpenGL can draw on: a DRM device, the NVIDIA driver's or
// WSL's. Without one OpenGL can only be a rasteriser on the processor.
bool hasGraphicsDevice() {
#ifdef __linux__
    for (const char* device : {"/dev/nvidia0", "/dev/dxg"})
        if (access(device, F_OK) == 0) return true;
    DIR* devices = opendir("/dev/dri");
    if (devices == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(devices)) {
        const std::string_view name(entry->d_name);
        if (name.starts_with("card") || name.starts_with("renderD")) found = true;
    }
    closedir(devices);
    return found;
#else
    return true;
#endif
}

// The accelerated renderer where there is a graphics card. Otherwise SDL's software renderer,
// drawing straight into the window system's image: a rasteriser on the processor keeps every core
// busy for one small picture, and merely trying OpenGL loads some 70 MB of libraries that stay.
// A renderer that the user names is taken as it comes.
SDL_Renderer* createRenderer(SDL_Window* window) {
    const bool named = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (named || hasGraphicsDevice()) {
        SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (renderer == nullptr) return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (named || !rasterisesOnTheProcessor(renderer)) return renderer;
        SDL_DestroyRenderer(renderer);
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

void prepareHints() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
}

}  // namespace

struct SdlWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    const Screen* surface = nullptr;
    bool videoStarted = false;
    const std::array<std::uint32_t, 16> colours = textureColours();

    KeyTranslator keys;
    std::int64_t lastPump = 0;
    std::int64_t lastPresent = 0;
    bool refreshDue = false;
    bool refreshFailureReported = false;

    // Without a graphics card the picture is scaled here, straight into the window's own image,
    // and only what changed since the last picture is copied and sent: the software renderer's
    // scaling of the whole picture, 60 times a second, costs several times more.
    bool drawsIntoWindowImage = false;
    const SDL_Surface* shownImage = nullptr;  // the image that shownPixels were drawn into
    int shownWidth = 0, shownHeight = 0;
    std::array<std::uint8_t, screenWidth * screenHeight> shownPixels{};
    std::array<SDL_Rect, screenHeight> changedAreas{};
    // Where the picture stands in the window's image: surface column x fills image columns
    // columnStart[x] .. columnStart[x + 1] - 1, and rows likewise.
    std::array<int, screenWidth + 1> columnStart{};
    std::array<int, screenHeight + 1> rowStart{};

    // Without a window manager the window covers the display itself for full screen.
    bool managed = true;
    bool coversDisplay = false;
    SDL_Rect windowedArea{};
    // The frame the first window was placed for; until the deadline (0 when past) the window
    // manager may still tell another.
    Frame placedFrame;
    std::int64_t frameDeadline = 0;

    SegmentPacer pacer;
    // The frame loop paces every pass and pumps after it; the pump does its work, and refreshes
    // the picture, only once the pacing has finished a step.
    bool pacedSincePump = false;
    bool stepEnded = false;
    SdlBell bell;
    BreakChecking breakChecking;

    bool open(const Screen& screen, std::string& reason);
    void close();
    Frame frame() const;
    void placeWindow(const Frame& around);
    void checkFrame();
    void refresh();
    bool refreshWindowImage(bool whole);
    void keepWholeScale();
    void handleEvent(const SDL_Event& event, KeyboardQueue& queue);
    void toggleFullScreen();
    void toggleOwnFullScreen();
};

bool SdlWindow::Impl::open(const Screen& screen, std::string& reason) {
    prepareHints();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    videoStarted = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || (showsNothing(driver) && !namedByUser(driver))) {
        reason = std::string("no display is available (SDL offers only its invisible \"") + (driver ? driver : "?") +
                 "\" video driver)";
        return false;
    }
    window = SDL_CreateWindow("WHIRL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screenWidth, screenHeight,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        reason = std::string("cannot create the window: ") + SDL_GetError();
        return false;
    }

    // Before the window is placed: a renderer may make the window afresh.
    renderer = createRenderer(window);
    if (renderer == nullptr) {
        reason = std::string("cannot draw into the window: ") + SDL_GetError();
        return false;
    }
    SDL_RendererInfo info{};
    drawsIntoWindowImage = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // After the renderer, which may have made the window afresh.
    SDL_SetWindowMinimumSize(window, screenWidth, screenHeight);
    // The picture keeps its shape and whole-pixel scale; the rest of the window stays black.
    if (SDL_RenderSetLogicalSize(renderer, screenWidth, screenHeight) != 0 ||
        SDL_RenderSetIntegerScale(renderer, SDL_TRUE) != 0) {
        reason = std::string("cannot scale the picture: ") + SDL_GetError();
        return false;
    }
    texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screenWidth, screenHeight);
    if (texture == nullptr) {
        reason = std::string("cannot make the picture's texture: ") + SDL_GetError();
        return false;
    }
    managed = hasWindowManager(window);
    coversDisplay = false;
    // Sized and placed while still hidden, so that the window system places it once, and again
    // if the frame turns out other than guessed when the window manager tells it.
    placedFrame = frame();
    placeWindow(placedFrame);
    SDL_ShowWindow(window);
    frameDeadline = monotonicNow() + frameWait;
    SDL_PumpEvents();
    checkFrame();
    surface = &screen;
    SDL_StartTextInput();
    keys = KeyTranslator{};
    refresh();
    return true;
}

// The frame the window manager puts around the window, or a guess while it has not told.
Frame SdlWindow::Impl::frame() const {
    if (!managed) return {};
    Frame known;
    if (SDL_GetWindowBordersSize(window, &known.top, &known.left, &known.bottom, &known.right) == 0 && known != Frame{})
        return known;
    return {assumedFrameHeight, 0, 0, 0};
}

// Sizes the window to the largest whole factor at which it, with its frame, fits the usable
// desktop, and centres it there.
void SdlWindow::Impl::placeWindow(const Frame& around) {
    const int found = SDL_GetWindowDisplayIndex(window);
    const int display = found < 0 ? 0 : found;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
    const int roomAcross = usable.w - around.left - around.right, roomDown = usable.h - around.top - around.bottom;
    const int scale = std::max(1, std::min(roomAcross / screenWidth, roomDown / screenHeight));
    const int width = screenWidth * scale, height = screenHeight * scale;
    SDL_SetWindowSize(window, width, height);
    // Computed here: SDL would centre by the size from before the change.
    SDL_SetWindowPosition(window, usable.x + around.left + std::max(0, (roomAcross - width) / 2),
                          usable.y + around.top + std::max(0, (roomDown - height) / 2));
}

// Places the first window again when the window manager has told a frame other than the one it
// was placed for; never after the user may have moved it, nor in full screen.
void SdlWindow::Impl::checkFrame() {
    if (frameDeadline == 0) return;
    if (monotonicNow() > frameDeadline || coversDisplay || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0) {
        frameDeadline = 0;
        return;
    }
    const Frame known = frame();
    if (known == placedFrame) return;
    placedFrame = known;
    placeWindow(known);
    frameDeadline = 0;
}

void SdlWindow::Impl::close() {
    if (videoStarted) SDL_StopTextInput();
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    surface = nullptr;
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted = false;
    closeBell(bell);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void SdlWindow::Impl::refresh() {
    lastPresent = monotonicNow();
    const bool windowChanged = refreshDue;
    refreshDue = false;
    if (renderer == nullptr || texture == nullptr || surface == nullptr) return;
    if (drawsIntoWindowImage && refreshWindowImage(windowChanged)) return;
    if (windowChanged) keepWholeScale();
    void* pixels = nullptr;
    int pitch = 0;
    bool done = SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0;
    if (done) {
        const std::uint8_t* source = surface->pixels.data();
        for (int y = 0; y < screenHeight; ++y, source += screenWidth) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
            for (int x = 0; x < screenWidth; ++x) row[x] = colours[source[x] & 15u];
        }
        SDL_UnlockTexture(texture);
        done = SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255) == 0 && SDL_RenderClear(renderer) == 0 &&
               SDL_RenderCopy(renderer, texture, nullptr, nullptr) == 0;
    }
    if (!done && !refreshFailureReported) {
        std::fprintf(stderr, "whirl: cannot refresh the window: %s\n", SDL_GetError());
        refreshFailureReported = true;
    }
    SDL_RenderPresent(renderer);
}

// Draws the rows that differ from the last picture (all of them, and the black border, when the
// window changed) into the window's image where fitPicture places them, and sends them. False
// when the window has no image of 32-bit pixels; the renderer draws then.
bool SdlWindow::Impl::refreshWindowImage(bool whole) {
    SDL_Surface* image = SDL_GetWindowSurface(window);
    if (image == nullptr || image->format->BytesPerPixel != 4 || image->w <= 0 || image->h <= 0) return false;
    whole = whole || image != shownImage || image->w != shownWidth || image->h != shownHeight;
    std::array<std::uint32_t, 16> mapped{};
    for (std::size_t i = 0; i < mapped.size(); ++i)
        mapped[i] = SDL_MapRGB(image->format, screenPalette[i].red, screenPalette[i].green, screenPalette[i].blue);
    if (whole && SDL_FillRect(image, nullptr, mapped[0]) != 0) return false;
    if (SDL_MUSTLOCK(image) && SDL_LockSurface(image) != 0) return false;
    if (whole) {
        const PictureFit fit = fitPicture(image->w, image->h);
        for (int x = 0; x <= screenWidth; ++x)
            columnStart[static_cast<std::size_t>(x)] = fit.left + firstShowing(x, screenWidth, fit.width);
        for (int y = 0; y <= screenHeight; ++y)
            rowStart[static_cast<std::size_t>(y)] = fit.top + firstShowing(y, screenHeight, fit.height);
    }
    int areas = 0;
    for (int y = 0; y < screenHeight; ++y) {
        const std::uint8_t* row = surface->pixels.data() + y * screenWidth;
        std::uint8_t* shownRow = shownPixels.data() + y * screenWidth;
        int first = 0, last = screenWidth - 1;
        if (!whole) {
            if (std::memcmp(row, shownRow, screenWidth) == 0) continue;
            while (row[first] == shownRow[first]) ++first;
            while (row[last] == shownRow[last]) --last;
        }
        std::memcpy(shownRow + first, row + first, static_cast<std::size_t>(last - first + 1));
        // Scaled down, some rows and columns are not shown at all.
        const int top = rowStart[static_cast<std::size_t>(y)], bottom = rowStart[static_cast<std::size_t>(y) + 1];
        const int left = columnStart[static_cast<std::size_t>(first)];
        const int right = columnStart[static_cast<std::size_t>(last) + 1];
        if (top == bottom || left == right) continue;
        auto* out = static_cast<std::uint8_t*>(image->pixels) + top * image->pitch + left * 4;
        auto* pixel = reinterpret_cast<std::uint32_t*>(out);
        for (int x = first; x <= last; ++x) {
            const std::uint32_t colour = mapped[row[x] & 15u];
            for (int column = columnStart[static_cast<std::size_t>(x)];
                 column < columnStart[static_cast<std::size_t>(x) + 1]; ++column)
                *pixel++ = colour;
        }
        const auto bytes = static_cast<std::size_t>(right - left) * 4;
        for (int copy = 1; copy < bottom - top; ++copy) std::memcpy(out + copy * image->pitch, out, bytes);
        const SDL_Rect area{left, top, right - left, bottom - top};
        SDL_Rect* previous = areas > 0 ? &changedAreas[static_cast<std::size_t>(areas - 1)] : nullptr;
        if (previous != nullptr && previous->y + previous->h == area.y) {
            // Rows that follow each other go as one rectangle.
            const int from = std::min(previous->x, area.x);
            previous->w = std::max(previous->x + previous->w, area.x + area.w) - from;
            previous->x = from;
            previous->h += area.h;
        } else {
            changedAreas[static_cast<std::size_t>(areas++)] = area;
        }
    }
    if (SDL_MUSTLOCK(image)) SDL_UnlockSurface(image);
    shownImage = image;
    shownWidth = image->w;
    shownHeight = image->h;
    const int sent = whole       ? SDL_UpdateWindowSurface(window)
                     : areas > 0 ? SDL_UpdateWindowSurfaceRects(window, changedAreas.data(), areas)
                                 : 0;
    if (sent != 0 && !refreshFailureReported) {
        std::fprintf(stderr, "whirl: cannot refresh the window: %s\n", SDL_GetError());
        refreshFailureReported = true;
    }
    return true;
}

// The renderer keeps a whole factor where the window holds the picture at least once; below
// that a whole factor would cut the picture, so it scales down to fit instead.
void SdlWindow::Impl::keepWholeScale() {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) return;
    const SDL_bool whole = width >= screenWidth && height >= screenHeight ? SDL_TRUE : SDL_FALSE;
    if (SDL_RenderGetIntegerScale(renderer) != whole) SDL_RenderSetIntegerScale(renderer, whole);
}

void SdlWindow::Impl::toggleFullScreen() {
    if (!managed) {
        toggleOwnFullScreen();
        return;
    }
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        std::fprintf(stderr, "whirl: cannot switch full screen %s: %s\n", full ? "off" : "on", SDL_GetError());
        return;
    }
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    refreshDue = true;
}

// Nobody answers SDL's request for full screen, and SDL would take the window for the size of the
// display while it stays as it was: the window covers the display itself, and goes back after.
void SdlWindow::Impl::toggleOwnFullScreen() {
    if (!coversDisplay) {
        const int found = SDL_GetWindowDisplayIndex(window);
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(found < 0 ? 0 : found, &display) != 0) {
            std::fprintf(stderr, "whirl: cannot switch full screen on: %s\n", SDL_GetError());
            return;
        }
        SDL_GetWindowPosition(window, &windowedArea.x, &windowedArea.y);
        SDL_GetWindowSize(window, &windowedArea.w, &windowedArea.h);
        SDL_SetWindowPosition(window, display.x, display.y);
        SDL_SetWindowSize(window, display.w, display.h);
        SDL_RaiseWindow(window);
    } else {
        SDL_SetWindowSize(window, windowedArea.w, windowedArea.h);
        SDL_SetWindowPosition(window, windowedArea.x, windowedArea.y);
    }
    coversDisplay = !coversDisplay;
    SDL_ShowCursor(coversDisplay ? SDL_DISABLE : SDL_ENABLE);
    refreshDue = true;
}

void SdlWindow::Impl::handleEvent(const SDL_Event& event, KeyboardQueue& queue) {
    switch (event.type) {
        case SDL_QUIT: queue.endRequested = true; return;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) queue.endRequested = true;
            refreshDue = true;
            return;
        case SDL_RENDER_DEVICE_RESET:
            // The texture went with the device.
            if (texture) SDL_DestroyTexture(texture);
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screenWidth,
                                        screenHeight);
            refreshDue = true;
            return;
        case SDL_RENDER_TARGETS_RESET: refreshDue = true; return;
        default: break;
    }
    if (translateEvent(keys, event, queue) == KeyEffect::toggleFullScreen) toggleFullScreen();
}

SdlWindow::SdlWindow() : impl(std::make_unique<Impl>()) {}

SdlWindow::~SdlWindow() {
    closeDisplay();
    restoreBreakChecking();
}

bool SdlWindow::openDisplay(const Screen& screen, std::string& reason) {
    if (impl->window) {
        impl->surface = &screen;
        return true;
    }
    if (impl->open(screen, reason)) return true;
    std::fprintf(stderr, "whirl: cannot open the display: %s\n", reason.c_str());
    impl->close();
    return false;
}

void SdlWindow::closeDisplay() { impl->close(); }

void SdlWindow::pumpEvents(KeyboardQueue& queue) {
    if (endWasRequested()) queue.endRequested = true;
    if (impl->window == nullptr) return;
    const bool paced = impl->pacedSincePump, stepEnded = impl->stepEnded;
    impl->pacedSincePump = impl->stepEnded = false;
    if (paced && !stepEnded) return;
    // Outside the frame loop (the line editor, discarding keys) every pump looks at the clock.
    const std::int64_t now = monotonicNow();
    if (!paced && now - impl->lastPump < pumpInterval) return;
    impl->lastPump = now;
    SDL_Event event;
    while (SDL_PollEvent(&event)) impl->handleEvent(event, queue);
    finishEvents(impl->keys, queue);
    impl->checkFrame();
    if (stepEnded || impl->refreshDue || now - impl->lastPresent >= presentInterval) impl->refresh();
}

void SdlWindow::waitForKey(KeyboardQueue& queue) {
    // The surface cannot change while the program waits: one picture now shows the prompt's
    // cursor, and only the window system's own events ask for another.
    impl->refresh();
    while (queue.empty() && !queue.endRequested) {
        if (endWasRequested()) {
            queue.endRequested = true;
            break;
        }
        if (impl->window == nullptr) {
            sleepFor(std::int64_t{waitTimeoutMilliseconds} * 1000000);
            continue;
        }
        const std::int64_t before = monotonicNow();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, waitTimeoutMilliseconds)) {
            impl->handleEvent(event, queue);
            while (SDL_PollEvent(&event)) impl->handleEvent(event, queue);
        } else if (monotonicNow() - before < minimumSleep) {
            // SDL refused to wait (an error): never spin.
            sleepFor(std::int64_t{waitTimeoutMilliseconds} * 1000000);
        }
        finishEvents(impl->keys, queue);
        impl->checkFrame();
        if (impl->refreshDue) impl->refresh();
    }
    impl->lastPump = monotonicNow();
}

void SdlWindow::pace(int segments) {
    impl->pacedSincePump = true;
    if (sleepThroughStep(impl->pacer, segments)) impl->stepEnded = true;
}

void SdlWindow::soundBell() { whirl::soundBell(impl->bell); }

TimeOfDay SdlWindow::timeOfDay() { return localTimeOfDay(); }

// Nobody can be typing into the standard input that a desktop launcher gives: the program runs as
// from a terminal.
bool SdlWindow::isConsole(StandardStream stream) { return isTerminal(stream) || startedWithoutATerminal(); }
int SdlWindow::readStandardInput() { return readStandardInputByte(); }
void SdlWindow::writeStandardOutput(std::string_view bytes) { writeStandardOutputBytes(bytes); }
void SdlWindow::flushStandardOutput() { flushStandardOutputBuffer(); }

void SdlWindow::disableBreakChecking() { switchBreakCheckingOff(impl->breakChecking); }
void SdlWindow::restoreBreakChecking() { whirl::restoreBreakChecking(impl->breakChecking); }

SDL_Window* SdlWindow::sdlWindow() const { return impl->window; }

}  // namespace whirl
