#pragma once
// A surface's pictures in memory shared with the compositor (wl_shm, XRGB8888), drawn on the
// processor as the window's Wayland path draws them:
//  - Two buffers in one memory file: the picture is drawn into one the compositor has let go of,
//    after the areas the other one got since are copied across (BufferTurns), so that only what
//    changed is drawn and sent.
//  - At most one picture in flight: the next is drawn once the compositor has shown the last
//    (its frame callback) and a buffer is free; the callback and the releases arrive with the
//    connection's events, read by whoever reads them.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/host/picture_fit.h"
#include "platform/host/picture_scaler.h"

struct wl_buffer;
struct wl_callback;
struct wl_shm;
struct wl_surface;

namespace whirl {

// Which of two buffers to draw into next and what it lacks of the last picture, apart from the
// protocol. The buffer drawn into last holds the last picture; the other lacks the areas drawn
// since it was drawn into (all of it when new, or when they are too many to list).
class BufferTurns {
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

private:
    int width = 0, height = 0;
    int lastDrawn = 0;
    std::array<std::vector<WindowArea>, 2> lacking;
};

// Copies the areas from one image to another of the same size.
void copyImageAreas(const WindowImage& from, const WindowImage& to, const std::vector<WindowArea>& areas);

class SharedBuffers {
public:
    SharedBuffers() = default;
    ~SharedBuffers();
    SharedBuffers(const SharedBuffers&) = delete;
    SharedBuffers& operator=(const SharedBuffers&) = delete;

    // The palette colours as the buffers hold them.
    static const std::array<std::uint32_t, 16>& palette();

    // Whether a picture can be drawn now: none in flight, and a buffer free.
    bool ready() const;
    struct Buffer {
        WindowImage image;     // null pixels when it cannot be made
        bool unknown = false;  // made afresh: everything in it unknown
    };
    // A free buffer of that size in device pixels, holding the last picture unless made afresh.
    Buffer image(wl_shm* shm, int width, int height);
    // Attaches the buffer last handed out with the areas as its damage, asks for the frame
    // callback and commits; nothing goes when there are no areas. `damageInBuffer`: the surface
    // takes damage in buffer pixels (wl_surface 4), else the whole surface is damaged.
    void send(wl_surface* surface, const std::vector<WindowArea>& areas, bool damageInBuffer);
    // The buffers and the memory go (a new size, or the surface's end).
    void drop();
    // Whether the memory is mapped (for the tests, that count the pictures of a process).
    bool mapped() const { return memory != nullptr; }

    struct Slot {
        wl_buffer* buffer = nullptr;
        bool busy = false;  // attached, and not released by the compositor yet
    };

private:
    WindowImage slotImage(int index) const;
    bool make(wl_shm* shm, int width, int height);

    std::array<Slot, 2> slots{};
    void* memory = nullptr;
    std::size_t memorySize = 0;
    int width = 0, height = 0;
    BufferTurns turns;
    bool fresh = false;
    int handedOut = -1;
    wl_callback* frame = nullptr;  // the last picture's, until the compositor has shown it
};

}  // namespace whirl
