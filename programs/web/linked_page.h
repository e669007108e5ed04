#pragma once
// The page as the program uses it: a run starts from the link in the page's address (its clock
// and its commands, queued before the first frame), and the page's Link button always holds the
// link of the run's current pattern, detail and mode.
#include <optional>

#include "engine/drawing_state.h"
#include "platform/web/web_page.h"
#include "programs/web/page_link.h"

namespace whirl {

class LinkedPage final : public WebPage {
public:
    // Before each run: reads the address's link and queues its keys; a malformed one is left
    // out with a note on the page.
    void startRun(const DrawingState& state, KeyboardQueue& queue);

    TimeOfDay timeOfDay() override;
    void pace(int segments) override;

private:
    void noteCommand();

    const DrawingState* watched = nullptr;
    std::optional<TimeOfDay> startClock;
    RunRecord record;
};

}  // namespace whirl
