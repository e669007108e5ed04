// whirl: a chain of arms twisting on a 640 x 480, 16-colour screen.
#include <memory>

#include "programs/whirl/command_line.h"
#include "engine/frame_loop.h"
#include "platform/sdl/sdl_window.h"
#include "services/lifecycle.h"
#include "services/services.h"

int main(int argc, char** argv) {
    if (const auto status = whirl::answerCommandLine(argc, argv)) return *status;
    whirl::SdlWindow window;
    auto services = std::make_unique<whirl::Services>(window);
    whirl::DrawingState state;
    return whirl::runProgram(*services, state, whirl::startEngine);
}
