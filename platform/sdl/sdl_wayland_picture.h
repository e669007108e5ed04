#pragma once
// The window's picture on Wayland without a graphics card: drawn on the processor straight into
// memory shared with the compositor (wl_shm, XRGB8888) and attached to SDL's own surface, where
// SDL's only way would be OpenGL on a rasteriser that uploads and draws the whole picture each time.
//  - Two buffers: the picture is drawn into one the compositor has let go of, after the areas the
//    other got since are copied across, so only what changed is drawn and sent (damage_buffer).
//  - At most one picture in flight: the next is drawn only once the compositor has shown the last
//    (its frame callback) and a buffer is free; ready() says so, without waiting.
//  - Its own registry and event queue on SDL's connection, so SDL's events stay SDL's; the events
//    are read by whoever reads the connection (SDL's pump, or ready() itself, without blocking).
//  - In device pixels where the compositor has a viewport for the surface (wp-viewporter) and
//    tells its scale: the buffers are the window's size times the scale, rounded, and the
//    viewport shows them at the window's size, so that the compositor scales nothing. The scale
//    is the one the compositor prefers for the surface (wp-fractional-scale-v1), or, where it
//    tells none, that of the output the window is on: its mode's size against its logical size
//    (xdg-output), as a compositor that scales outputs by fractions has them. Otherwise the
//    buffers are the window's size, and the compositor scales them as it will.
//  - Only for a window on SDL's Wayland driver with no renderer of SDL's. SDL makes every such
//    window ready for OpenGL, but nothing is drawn or attached through that unless asked (a
//    renderer, or a swap of its own), and gives no viewport or fractional scale to a window that
//    is not high-DPI and takes no display mode of its own. open() says whether it can be used
//    and leaves nothing open if not.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/picture_fit.h"
#include "platform/host/picture_scaler.h"

namespace whirl {

class WaylandPicture {
public:
    WaylandPicture();
    ~WaylandPicture();
    WaylandPicture(const WaylandPicture&) = delete;
    WaylandPicture& operator=(const WaylandPicture&) = delete;

    // Whether the window's pictures can go this way: the compositor shares memory in XRGB8888,
    // and a buffer of the window's size (its logical size, as SDL has it) can be made.
    bool open(SDL_Window* window, int width, int height);
    void close();
    bool isOpen() const;

    // Whether the last picture has been shown and a buffer is free to draw the next into.
    bool ready();
    struct Buffer {
        WindowImage image;     // null pixels when it cannot be made
        bool unknown = false;  // made afresh (the size changed): everything in it unknown
    };
    // A free buffer for a window of the given size, in the device pixels that it covers, holding
    // the last picture sent unless made afresh.
    Buffer image(int width, int height);
    // The pixel values of the palette colours in the buffers.
    const std::array<std::uint32_t, 16>& palette() const;
    // Attaches the buffer last handed out, with the areas as its damage, and commits; without
    // waiting. Nothing goes when there are no areas.
    void send(const std::vector<WindowArea>& areas);

    struct State;  // the connection's side, known to its listeners only

private:
    std::unique_ptr<State> state;
};

// The two buffers' bookkeeping, apart from the protocol: which one to draw into next and what it
// lacks of the last picture.
//  - The buffer drawn into last holds the last picture; the other lacks the areas drawn since it
//    was drawn into (all of it when new, or when they are too many to list).
class BufferPair {
public:
    static constexpr std::size_t listedAreas = 64;

    // New buffers of that size, both unknown.
    void reset(int width, int height);
    // Which buffer to draw into next, of those free: the last one when free, else the other;
    // -1 when neither is.
    int choose(bool firstFree, bool secondFree) const;
    // The areas that buffer must copy from the other before it holds the last picture.
    const std::vector<WindowArea>& missing(int buffer) const;
    // The buffer now holds the last picture (copied across), and then the areas were drawn in it.
    void drawn(int buffer, const std::vector<WindowArea>& areas);
    int last() const { return lastDrawn; }

private:
    int width = 0, height = 0;
    int lastDrawn = 0;
    std::array<std::vector<WindowArea>, 2> lacking;
};

// Copies the areas from one image to another of the same size.
void copyAreas(const WindowImage& from, const WindowImage& to, const std::vector<WindowArea>& areas);

// Scales in 120ths, as wp-fractional-scale-v1 gives them: 180 is 1.5.
inline constexpr std::uint32_t unitScale = 120;
// The device pixels that a length of the window covers at the scale: rounded, halves away from
// zero, as the protocol asks.
int devicePixels(int length, std::uint32_t scale);
// The scale of an output whose mode (device pixels) and logical size are given, either way round
// (a turned output); the unit scale when either is unknown.
std::uint32_t outputScale(int modeWidth, int modeHeight, int logicalWidth, int logicalHeight);

}  // namespace whirl
