#pragma once
// The program's web page (Emscripten): the binding to the browser, with its glue in web_page.js.
//  - The surface shows on the page's canvas (#screen), drawn by the picture scaler into an image
//    in the program's memory where the screen noted drawing, and put on the canvas at most once
//    per animation frame of the browser (the very first picture at once). The picture fits the
//    visual viewport with the lines below it, as platform/host/picture_fit.h places it in device
//    pixels: CSS scales a 640 x 480 canvas by the largest whole factor of device pixels that
//    fits; where even one does not fit, or where that would leave the picture under three
//    quarters of the width it could have, the canvas is the largest picture in the 4:3 shape
//    that fits, in device pixels, and the scaler fills it (lines kept whole, colours never
//    blended). Whole factors only, if so asked. Alt+Enter switches the page's full
//    screen on and off (the browser keeps Esc for leaving it).
//  - The program runs on the page's one thread. Where it paces (once per step of a picture's
//    worth of segments) and where it waits for a key it yields to the browser (Asyncify), which
//    then paints and delivers the keydown events, so that the page never freezes. While the page
//    is hidden no step runs; on return pacing starts afresh, with no catch-up.
//  - Keys come from the window's keydown events (platform/web/web_keys.h); the touch bar's buttons, a
//    tap on the picture and the detail field give the same events. On a touch screen the detail
//    field is shown from the tap that asks for the prompt until its line is accepted, and hands
//    whatever the device's keyboard types to the program's line editor as key presses, in order.
//  - F2 takes a picture: a PNG of the surface at the next frame end (at once while the program
//    waits for a key), written by whirl-capture's PNG writer in a second module loaded at the
//    first use.
//  - The bell is a Web Audio tone; the time of day is the browser's local clock; both standard
//    streams are the console.
//  - After a run has ended, showEnding says so on the page and waits for its button that starts
//    a fresh run.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/picture_scaler.h"
#include "platform/host/segment_pacing.h"
#include "services/keyboard.h"
#include "services/platform.h"

namespace whirl {

// Read by the page's script: four-byte fields. The parts of the image to put on the canvas: the
// drawn areas in groups, each group's bounding box, so that rows far apart go as separate boxes
// and the rows between are neither put nor drawn.
struct CanvasPicture {
    static constexpr int mostBoxes = 4;
    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
    };
    const std::uint32_t* pixels = nullptr;
    int count = 0;
    std::array<Box, mostBoxes> boxes{};
};

class WebPage : public Platform {
public:
    WebPage() = default;
    ~WebPage() override;
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    bool openDisplay(const Screen& screen, std::string& reason) override;
    void closeDisplay() override;
    void pumpEvents(KeyboardQueue& queue) override;
    void waitForKey(KeyboardQueue& queue) override;
    void lineInputStarted() override;
    void lineInputEnded() override;
    void pace(int segments) override;
    void frameCompleted() override;
    void soundBell() override;
    TimeOfDay timeOfDay() override;
    void disableBreakChecking() override {}
    void restoreBreakChecking() override {}

    // Tells the page that the run has ended and waits until its button asks for a new one.
    void showEnding();

    // The page address's fragment (after the #), as typed.
    std::string fragment() const;
    // What the page's Link button copies after the address: a fragment, without the #. A
    // picture tells how many frames it comes after the latest link (for the tests, on Module).
    void setLink(const std::string& fragment);
    // A short line under the picture; empty removes it.
    void showNote(const std::string& text);
    // Whether the picture keeps to whole factors of device pixels, even where filling would show
    // it larger.
    void keepWholeScales(bool whole);

    // The surface drawn by the picture scaler into the canvas's picture, width x height, which
    // it fills: the pixels as RGBA and the rectangle that changed since the last call (the
    // whole picture when `whole` is set or the size or the surface changed), or nothing when
    // nothing did.
    const CanvasPicture* drawPicture(int width, int height, bool whole);

    // For the keydown handler: the key presses typed since the program last looked.
    KeyboardQueue typed;

private:
    bool open = false;
    const Screen* surface = nullptr;
    SegmentPacer pacer;
    long framesCompleted = 0;  // in this run
    long framesAtLink = 0;     // when the link was last set
    std::unique_ptr<PictureScaler> scaler;
    // Not cleared when made: a new surface's first picture makes black only the rows it puts, and
    // the next picture the rest (those still to do marked 0 here; empty when none are).
    std::unique_ptr<std::uint32_t[]> canvasImage;
    std::size_t canvasImageSize = 0;
    std::vector<std::uint8_t> rowsBlack;
    CanvasPicture picture;
    std::uint32_t black = 0;
    bool newSurface = true;  // not drawn yet: black but for what its record notes
};

}  // namespace whirl
