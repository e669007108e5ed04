#pragma once
// The program's web page (Emscripten): the binding to the browser, with its glue in web_page.js.
//  - The surface shows on the page's canvas (#screen), which the page paints from the program's
//    memory at most once per animation frame of the browser, and only when it changed, in the
//    screen palette; CSS scales it by the largest whole factor that fits. Alt+Enter switches
//    the page's full screen on and off (the browser keeps Esc for leaving it).
//  - The program runs on the page's one thread. Where it paces (once per step of a picture's
//    worth of segments) and where it waits for a key it yields to the browser (Asyncify), which
//    then paints and delivers the keydown events, so that the page never freezes.
//  - Keys come from the window's keydown events (platform/web_keys); the bell is a Web Audio
//    tone; the time of day is the browser's local clock; both standard streams are the console.
//  - After a run has ended, showEnding says so on the page and waits for its button that starts
//    a fresh run.
#include "platform/host/segment_pacing.h"
#include "services/keyboard.h"
#include "services/platform.h"

namespace whirl {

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
    void pace(int segments) override;
    void frameCompleted() override {}
    void soundBell() override;
    TimeOfDay timeOfDay() override;
    void disableBreakChecking() override {}
    void restoreBreakChecking() override {}

    // Tells the page that the run has ended and waits until its button asks for a new one.
    void showEnding();

    // For the keydown handler: the key presses typed since the program last looked.
    KeyboardQueue typed;

private:
    bool open = false;
    SegmentPacer pacer;
};

}  // namespace whirl
