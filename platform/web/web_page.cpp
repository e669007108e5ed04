#include "platform/web/web_page.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/local_time.h"
#include "platform/web/web_keys.h"
#include "services/clock_units.h"
#include "services/screen.h"

// The page's side, in web_page.js.
extern "C" {
int whirl_page_open(const std::uint8_t* pixels, int width, int height);
void whirl_page_close();
void whirl_page_surface_changed();
void whirl_page_wait_for_key(int milliseconds);
void whirl_page_key_typed();
void whirl_page_bell();
void whirl_page_toggle_full_screen();
void whirl_page_wait_for_restart();
void whirl_page_request_picture();
int whirl_page_sleep(int milliseconds);
void whirl_page_waiting(int waiting);
void whirl_page_line_input(int editing);
void whirl_page_frame_completed(long frames, long sinceLink);
char* whirl_page_fragment();
void whirl_page_set_link(const char* fragment);
void whirl_page_note(const char* text);
void whirl_page_whole_scales(int whole);
}

namespace whirl {

namespace {

WebPage* current = nullptr;  // the page whose display is open, for the canvas's calls

// A wait for a key looks again this often even when no key arrives.
constexpr int waitMilliseconds = 500;

std::int64_t monotonicNow() {
    return static_cast<std::int64_t>(emscripten_get_now() * 1e6);  // milliseconds, as a double
}

void moveTyped(KeyboardQueue& from, KeyboardQueue& to) {
    while (!from.empty()) to.push(from.pop());
}

EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* event, void* userData) {
    auto* page = static_cast<WebPage*>(userData);
    const BrowserKey key{event->key,         event->code,         event->shiftKey != 0, event->ctrlKey != 0,
                         event->altKey != 0, event->metaKey != 0, event->repeat != 0};
    // The outcome does not tell whether a press was queued, so the sizes before and after do.
    // Shift pressed alone leaves the size as it was, and the page hears of no key.
    const std::size_t before = page->typed.size();
    const BrowserKeyOutcome outcome = translateBrowserKey(key, page->typed);
    // Inside the event handler, where the browser allows full screen.
    if (outcome.toggleFullScreen) whirl_page_toggle_full_screen();
    if (outcome.takePicture) whirl_page_request_picture();
    if (page->typed.size() != before) whirl_page_key_typed();
    return outcome.preventDefault ? EM_TRUE : EM_FALSE;
}

}  // namespace

WebPage::~WebPage() { closeDisplay(); }

// A failure leaves nothing half open: when the keyboard cannot be had, the page is closed again,
// and `open` is still false, so a later `closeDisplay` does nothing.
bool WebPage::openDisplay(const Screen& screen, std::string& reason) {
    if (!whirl_page_open(screen.pixels.data(), screenWidth, screenHeight)) {
        reason = "the page has no canvas with a 2D context";
        return false;
    }
    const EMSCRIPTEN_RESULT listening =
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onKeyDown);
    if (listening != EMSCRIPTEN_RESULT_SUCCESS) {
        whirl_page_close();
        reason = "the page cannot listen to the keyboard (error " + std::to_string(listening) + ")";
        return false;
    }
    open = true;
    surface = &screen;
    current = this;
    pacer = SegmentPacer{};
    framesCompleted = 0;
    framesAtLink = 0;
    // The scaler and the image may remain from an earlier display; this flag makes the next
    // drawing start them from black.
    newSurface = true;
    return true;
}

// Runs from the destructor and from `showEnding` too, hence the check of `open`. The listener must
// go before the object does, because the browser holds a pointer to it. Presses not yet fetched
// are dropped, so they cannot reach a later run.
void WebPage::closeDisplay() {
    if (!open) return;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    whirl_page_close();
    typed.clear();
    open = false;
    surface = nullptr;
    // Another page may have been opened since, and its pointer must stay.
    if (current == this) current = nullptr;
}

void WebPage::pumpEvents(KeyboardQueue& queue) { moveTyped(typed, queue); }

void WebPage::waitForKey(KeyboardQueue& queue) {
    // Before waiting, so that what was drawn last can be shown while the program stands still.
    whirl_page_surface_changed();
    moveTyped(typed, queue);
    // With a key already there, or the end requested, the page is never told of a wait.
    if (!queue.empty() || queue.endRequested) return;
    whirl_page_waiting(1);
    while (queue.empty() && !queue.endRequested) {
        whirl_page_wait_for_key(waitMilliseconds);
        moveTyped(typed, queue);
    }
    whirl_page_waiting(0);
}

void WebPage::lineInputStarted() { whirl_page_line_input(1); }

void WebPage::lineInputEnded() { whirl_page_line_input(0); }

// Calls that complete no step return at once, without yielding. For the others the delay is in
// nanoseconds: 16,700,000 becomes a sleep of 16 ms, with 0.7 ms left over.
void WebPage::pace(int segments) {
    const std::int64_t step = completedStep(pacer, segments);
    if (step == 0) return;
    const std::int64_t delay = paceDelay(pacer, step, monotonicNow());
    whirl_page_surface_changed();
    // Every step yields, in time or late, so that the page paints and takes its keys. Whole
    // milliseconds: the lead left over is carried into the next step.
    if (whirl_page_sleep(static_cast<int>(delay / nanosecondsPerMillisecond))) pacer = SegmentPacer{};
}

void WebPage::frameCompleted() {
    ++framesCompleted;
    // With the link set after frame 40, frame 43 is reported as 43 and 3.
    whirl_page_frame_completed(framesCompleted, framesCompleted - framesAtLink);
}

void WebPage::soundBell() { whirl_page_bell(); }

TimeOfDay WebPage::timeOfDay() { return localTimeOfDay(); }

void WebPage::showEnding() {
    // Closing first takes the keydown handler away, so keys pressed during the wait are not queued
    // and keep the browser's own action.
    closeDisplay();
    whirl_page_wait_for_restart();
}

std::string WebPage::fragment() const {
    char* text = whirl_page_fragment();
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

void WebPage::setLink(const std::string& fragment) {
    framesAtLink = framesCompleted;
    whirl_page_set_link(fragment.c_str());
}

void WebPage::showNote(const std::string& text) { whirl_page_note(text.c_str()); }

void WebPage::keepWholeScales(bool whole) { whirl_page_whole_scales(whole ? 1 : 0); }

namespace {

std::uint64_t eightAt(const std::uint8_t* pixels) {
    std::uint64_t word;
    std::memcpy(&word, pixels, sizeof word);
    return word;
}

// Black, the image rows that show a surface row holding anything but black, each marked in
// `black`. The others are left as they were: the first touch of fresh memory costs a page fault.
void blackenDrawnRows(const Screen& surface, std::uint32_t* image, int width, int height, std::uint32_t colour,
                      std::vector<std::uint8_t>& black) {
    for (int y = 0; y < screenHeight; ++y) {
        const std::uint8_t* row = surface.pixels.data() + static_cast<std::size_t>(y) * screenWidth;
        std::uint64_t any = 0;
        for (int x = 0; x < screenWidth; x += 8) any |= eightAt(row + x);
        if (any == 0) continue;
        // Every image row that shows surface row y, and perhaps one more.
        const int from = y * height / screenHeight;
        const int to = std::min(height, ((y + 1) * height + screenHeight - 1) / screenHeight);
        std::fill(image + static_cast<std::size_t>(from) * static_cast<std::size_t>(width),
                  image + static_cast<std::size_t>(to) * static_cast<std::size_t>(width), colour);
        std::fill(black.begin() + from, black.begin() + to, std::uint8_t{1});
    }
}

void blackenRow(std::uint32_t* image, int width, int row, std::uint32_t colour) {
    std::fill_n(image + static_cast<std::size_t>(row) * static_cast<std::size_t>(width), width, colour);
}

// Rows between two drawn areas that are put as one box rather than two.
constexpr int boxGap = 32;

// The areas gathered into at most CanvasPicture::mostBoxes boxes: an area starts a new box only
// where it lies at least boxGap rows below the box before.
CanvasPicture boxAreas(const std::uint32_t* pixels, const std::vector<WindowArea>& areas) {
    CanvasPicture picture;
    picture.pixels = pixels;
    for (const WindowArea& area : areas) {
        if (area.width <= 0 || area.height <= 0) continue;
        CanvasPicture::Box* last =
            picture.count > 0 ? &picture.boxes[static_cast<std::size_t>(picture.count - 1)] : nullptr;
        if (!last || (area.y >= last->y + last->height + boxGap && picture.count < CanvasPicture::mostBoxes)) {
            picture.boxes[static_cast<std::size_t>(picture.count++)] = {area.x, area.y, area.width, area.height};
            continue;
        }
        const int left = std::min(last->x, area.x), top = std::min(last->y, area.y);
        const int right = std::max(last->x + last->width, area.x + area.width);
        const int bottom = std::max(last->y + last->height, area.y + area.height);
        *last = {left, top, right - left, bottom - top};
    }
    return picture;
}

}  // namespace

const CanvasPicture* WebPage::drawPicture(int width, int height, bool whole) {
    if (width <= 0 || height <= 0 || !surface) return nullptr;
    if (!scaler) {
        // The palette as the canvas's RGBA bytes, read as little-endian words.
        std::array<std::uint32_t, 16> colours{};
        for (std::size_t i = 0; i < colours.size(); ++i)
            colours[i] = 0xFF000000u | static_cast<std::uint32_t>(screenPalette[i].blue) << 16 |
                         static_cast<std::uint32_t>(screenPalette[i].green) << 8 | screenPalette[i].red;
        scaler = std::make_unique<PictureScaler>(colours, PicturePlacement::filling);
        black = colours[0];
    }
    const auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (canvasImageSize != size) {
        canvasImage.reset();
        canvasImage.reset(new std::uint32_t[size]);
        canvasImageSize = size;
        whole = true;
        rowsBlack.clear();
    }
    std::uint32_t* const pixels = canvasImage.get();
    const WindowImage image{pixels, width, height, static_cast<std::size_t>(width)};
    if (newSurface) {
        // A new surface is black but for what its record notes, and the page cleared the canvas to
        // black for it: its first picture is only what was drawn, in the rows that hold it. The
        // other rows are made black after it, unless a box to be put spans them now.
        newSurface = false;
        rowsBlack.assign(static_cast<std::size_t>(height), 0);
        blackenDrawnRows(*surface, pixels, width, height, black, rowsBlack);
        picture = boxAreas(pixels, scaler->drawOnBlack(*surface, image));
        for (int box = 0; box < picture.count; ++box) {
            const CanvasPicture::Box& put = picture.boxes[static_cast<std::size_t>(box)];
            for (int row = put.y; row < put.y + put.height; ++row) {
                if (rowsBlack[static_cast<std::size_t>(row)]) continue;
                blackenRow(pixels, width, row, black);
                rowsBlack[static_cast<std::size_t>(row)] = 1;
            }
        }
        return picture.count > 0 ? &picture : nullptr;
    }
    if (!rowsBlack.empty()) {
        if (!whole)
            for (int row = 0; row < height; ++row)
                if (!rowsBlack[static_cast<std::size_t>(row)]) blackenRow(pixels, width, row, black);
        rowsBlack.clear();
    }
    picture = boxAreas(pixels, scaler->draw(*surface, image, whole));
    return picture.count > 0 ? &picture : nullptr;
}

}  // namespace whirl

// Called by the script, so the attribute keeps the linker from dropping it. Without an open
// display it answers null, just as when nothing changed.
extern "C" EMSCRIPTEN_KEEPALIVE const whirl::CanvasPicture* whirl_page_draw(int width, int height, int whole) {
    return whirl::current ? whirl::current->drawPicture(width, height, whole != 0) : nullptr;
}
