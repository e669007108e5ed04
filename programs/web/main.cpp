// whirl on a web page: the same program, run after run, on the page's canvas.
#include <memory>

#include "engine/frame_loop.h"
#include "platform/web/web_page.h"
#include "services/lifecycle.h"
#include "services/services.h"

int main() {
    whirl::WebPage page;
    for (;;) {
        // Every run starts from nothing, as a new process would.
        auto services = std::make_unique<whirl::Services>(page);
        auto state = std::make_unique<whirl::DrawingState>();
        whirl::runProgram(*services, *state, whirl::startEngine);
        page.showEnding();
    }
}
