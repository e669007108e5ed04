/*
 * Forwards Platform calls to one of two owned displays, preferring the terminal as soon as it
 * exists. Construction creates one of them; openDisplay can add the terminal when the window
 * fails, after which the window object remains but gets no more forwarded calls. The caller keeps
 * one object throughout.
 */
#pragma once
// The display whirl runs on: the window, or the terminal when asked for or when no graphical
// display can be opened while both standard streams are a terminal. Everything else is passed
// to the display in use.
#include <memory>
#include <optional>

#include "platform/sdl/sdl_window.h"
#include "platform/terminal/terminal_display.h"
#include "programs/whirl/command_line.h"
#include "services/platform.h"

namespace whirl {

class ChosenDisplay : public Platform {
public:
    explicit ChosenDisplay(const DisplayChoice& choice);
    ~ChosenDisplay() override;

    bool openDisplay(const Screen& screen, std::string& reason) override;
    void closeDisplay() override { active().closeDisplay(); }
    // Repeats the choice made by active(), which is not const and so cannot be called here.
    bool displayFailed() const override { return terminal ? terminal->displayFailed() : window->displayFailed(); }
    void pumpEvents(KeyboardQueue& queue) override { active().pumpEvents(queue); }
    void waitForKey(KeyboardQueue& queue) override { active().waitForKey(queue); }
    void pace(int segments) override { active().pace(segments); }
    void frameCompleted() override { active().frameCompleted(); }
    void soundBell() override { active().soundBell(); }
    TimeOfDay timeOfDay() override { return active().timeOfDay(); }
    bool isConsole(StandardStream stream) override { return active().isConsole(stream); }
    int readStandardInput() override { return active().readStandardInput(); }
    int waitForStandardInput(KeyboardQueue& queue) override { return active().waitForStandardInput(queue); }
    void writeStandardOutput(std::string_view bytes) override { active().writeStandardOutput(bytes); }
    void flushStandardOutput() override { active().flushStandardOutput(); }
    bool standardOutputClosed() override { return active().standardOutputClosed(); }
    void disableBreakChecking() override { active().disableBreakChecking(); }
    void restoreBreakChecking() override { active().restoreBreakChecking(); }

private:
    // The casts give both arms of the conditional one type. One of the pointers is set from
    // construction on, so there is a display to refer to.
    Platform& active() { return terminal ? static_cast<Platform&>(*terminal) : static_cast<Platform&>(*window); }
    void useTerminal(std::string notice);

    // Kept after construction because openDisplay may create the terminal later.
    std::optional<PictureMode> picture;
    // Null when the command line asked for the terminal.
    std::unique_ptr<SdlWindow> window;
    // Null while the window is in use; setting it switches the calls over.
    std::unique_ptr<TerminalDisplay> terminal;
};

}  // namespace whirl
