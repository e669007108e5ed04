// whirl on a web page: the same program, run after run, on the page's canvas.
#include <memory>

#include "engine/frame_loop.h"
#include "programs/web/linked_page.h"
#include "services/lifecycle.h"
#include "services/services.h"

int main() {
    whirl::LinkedPage page;
    for (;;) {
        // Every run starts from nothing, as a new process would, and from the page's link.
        auto services = std::make_unique<whirl::Services>(page);
        auto state = std::make_unique<whirl::DrawingState>();
        page.startRun(*state, services->keyboard);
        whirl::runProgram(*services, *state, whirl::startEngine);
        page.showEnding();
    }
}
