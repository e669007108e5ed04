#pragma once
// The screensaver on Wayland, with no X server: a surface of the layer shell (wlr-layer-shell)
// on each output.
//  - Below every window and taking no input (a live wallpaper), or above every window with the
//    keyboard to itself (a screensaver), ended by the first key, button or touch, or a push of
//    the pointer after the first half second (overlay_input.h).
//  - One surface and one picture per output (or on the output named only), each a program of
//    its own, program i on the i-th output it found, or program 0's on all when mirrored.
//    Outputs that come and go are followed: a program whose output went waits, and the next
//    output that comes takes it up where it was.
//  - Paced by the compositor: a picture is drawn only after the frame callback of the one before,
//    into a free buffer (shared_buffers.h); a program that ends a step of its pacing with none of
//    its surfaces able to take a picture waits for one, so that nothing is drawn while the
//    compositor withholds them (a covered wallpaper, a blanked output).
//  - In device pixels at the output's scale (output_scale.h), placed by the window's rule and
//    drawn by the PictureScaler, only where the screen's change record says it changed.
//  - The thread that serves reads the connection; the programs draw from their own threads,
//    under one lock.
//  - As on X: no keys for the program, its text output to standard output; SIGTERM, SIGINT and
//    SIGHUP end it; with the frame rate shown, each surface has it in its top left corner.
#include <memory>
#include <string>

#include "platform/host/picture_fit.h"
#include "platform/host/program_display.h"

namespace whirl {

enum class Layer { background, overlay };

struct LayerLook {
    Layer layer = Layer::background;
    std::string output;  // the one output to draw on, by its name; every output when empty
    bool mirror = false;
    bool showFrameRate = false;
    int speed = 1;
    PictureScales scales = PictureScales::fitting;
};

enum class LayerConnection { made, noCompositor, noOutput };

class LayerSaver : public ProgramDisplay {
public:
    explicit LayerSaver(LayerLook look);
    ~LayerSaver() override;
    LayerSaver(const LayerSaver&) = delete;
    LayerSaver& operator=(const LayerSaver&) = delete;

    // Connects to the compositor that WAYLAND_DISPLAY names and makes the surfaces of its
    // outputs; otherwise what failed, with a one-line reason: no compositor, or none with the
    // layer shell and shared memory (noCompositor), or no output of the name asked for.
    LayerConnection connect(std::string& reason);

    Platform& program(int index) override;
    int serve(int running) override;
    void endPrograms() override;

    struct State;  // known to the listeners only

private:
    std::unique_ptr<State> state;
};

}  // namespace whirl
