// whirl: a chain of arms twisting on a 640 x 480, 16-colour screen.
#include <memory>

#include "engine/frame_loop.h"
#include "platform/host/standard_streams.h"
#include "programs/whirl/command_line.h"
#include "programs/whirl/display_choice.h"
#include "services/lifecycle.h"
#include "services/services.h"

int main(int argc, char** argv) {
    // Must precede anything that opens a descriptor: a file opened while 0, 1 or 2 is closed would
    // take that number and receive the stream's output.
    whirl::openNullOnClosedStandardStreams();
    whirl::DisplayChoice choice;
    if (const auto status = whirl::answerCommandLine(argc, argv, choice)) return *status;
    // Declared before the services built on it, so it outlives them.
    whirl::ChosenDisplay display(choice);
    auto services = std::make_unique<whirl::Services>(display);
    whirl::DrawingState state;
    return whirl::runProgram(*services, state, whirl::startEngine);
}
