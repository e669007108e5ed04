// whirl: a chain of arms twisting on a 640 x 480, 16-colour screen.
#include <memory>

#include "engine/frame_loop.h"
#include "platform/sdl_window.h"
#include "services/lifecycle.h"
#include "services/services.h"

int main() {
    whirl::SdlWindow window;
    auto services = std::make_unique<whirl::Services>(window);
    whirl::DrawingState state;
    return whirl::runProgram(*services, state, whirl::startEngine);
}
