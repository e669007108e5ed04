/*
 * Replays a link's clock and key presses into a run and records what the run then does, so that
 * the page's link can be rewritten after each change. startRun must come first: it resets the
 * record and sets the state that noteCommand reads. timeOfDay then fills in the clock, and pace
 * appends commands.
 */
#include "programs/web/linked_page.h"

#include "services/key_codes.h"

namespace whirl {

void LinkedPage::startRun(const DrawingState& state, KeyboardQueue& queue) {
    watched = &state;
    record = RunRecord{};
    startClock.reset();
    const std::string fragment = this->fragment();
    std::string problem;
    const std::optional<PatternLink> link = readPatternLink(fragment, problem);
    keepWholeScales(link && link->wholeScales);
    if (!link) {
        // A refused link leaves startClock empty and queues nothing, so the run goes on with the
        // page's own time.
        showNote("The link was left out: " + problem + ".");
        return;
    }
    showNote("");
    startClock = link->clock;
    record.wholeScales = link->wholeScales;
    for (const KeyPress& press : link->presses) queue.push(press);
}

TimeOfDay LinkedPage::timeOfDay() {
    const TimeOfDay time = startClock.value_or(WebPage::timeOfDay());
    record.clock = time;
    // writePatternLink gives nothing when the commands need too many key presses; the link is then
    // set to empty.
    setLink(writePatternLink(record).value_or(""));
    return time;
}

// Every key that the program took as a command is still its last key when it next paces.
void LinkedPage::pace(int segments) {
    noteCommand();
    WebPage::pace(segments);
}

void LinkedPage::noteCommand() {
    if (!watched || watched->key.empty()) return;
    const KeyString key = watched->key;
    using Kind = LinkCommand::Kind;
    if (key == KeyString::character(characterCode::enter)) {
        record.commands.push_back({Kind::newPattern});
    } else if (key == KeyString::character(characterCode::tab)) {
        record.commands.push_back({Kind::nextMode});
    } else if (key == KeyString::character(characterCode::space)) {
        record.commands.push_back({Kind::detail, watched->detail});
    } else {
        return;
    }
    setLink(writePatternLink(record).value_or(""));
}

}  // namespace whirl
