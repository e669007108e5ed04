#pragma once
// A link to a pattern: the page address's fragment, such as
//   clock=12:00:00.05&patterns=3&detail=300&mode=1
// Its items act in their order, before the first frame, as keys typed at once would:
//  - clock=HH:MM:SS.CC (first, at most once): the time of day that start-up reads;
//  - patterns=N: N presses of Enter, each a new pattern;
//  - detail=D (10..500): Space, D and Enter at the detail prompt;
//  - mode=N: N presses of Tab, each the next display mode and a new base colour;
//  - whole=1 (or 0): no command but a setting: the picture at whole scales of device pixels only.
// So the page shows what whirl-capture shows for the same clock and keys. Items may repeat, in
// the order in which the commands were given: a Tab draws from the random sequence too.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/keyboard.h"
#include "services/platform.h"

namespace whirl {

// At most this many key presses in a link: they must all fit in the keyboard queue at once.
constexpr int linkPressLimit = 1000;

struct PatternLink {
    std::optional<TimeOfDay> clock;
    std::vector<KeyPress> presses;
    bool wholeScales = false;
};

// The link that a fragment holds: empty for an empty fragment; nothing, with the reason, for a
// fragment that is malformed or names something unknown.
std::optional<PatternLink> readPatternLink(std::string_view fragment, std::string& problem);

// What a run has obeyed so far, to be written as a link.
struct LinkCommand {
    enum class Kind { newPattern, nextMode, detail };
    Kind kind = Kind::newPattern;
    int detail = 0;  // the detail after a detail command
};

struct RunRecord {
    TimeOfDay clock;
    std::vector<LinkCommand> commands;
    bool wholeScales = false;
};

// The fragment that gives the run's clock, whole=1 where set, and its commands in their order (of several details in a row the
// last, even one that left the detail as it was); nothing when it would need more than
// linkPressLimit key presses. It reopens the run's latest pattern as it was made, with its
// detail and mode; the drift of the frames since is not part of it.
std::optional<std::string> writePatternLink(const RunRecord& record);

}  // namespace whirl
