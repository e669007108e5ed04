#pragma once
// The window's picture on X without a round trip per picture: an image in memory shared with the
// X server, on a connection of the picture's own, sent with XShmPutImage and a request for the
// completion event, and flushed. The next picture is drawn into the image only once the server
// has taken the last one, so at most one picture is in flight and none queues up. SDL's own
// window image, the fallback, waits for the server after every picture.
//  - Only for a window on SDL's X11 driver, a server with shared memory (MIT-SHM) and a true- or
//    direct-colour visual of 32-bit pixels; open() says whether it can be used.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/picture_fit.h"
#include "platform/host/picture_scaler.h"

namespace whirl {

class X11Picture {
public:
    X11Picture();
    ~X11Picture();
    X11Picture(const X11Picture&) = delete;
    X11Picture& operator=(const X11Picture&) = delete;

    // Whether the window's pictures can go this way; false leaves nothing open.
    bool open(SDL_Window* window);
    void close();
    bool isOpen() const;

    // Whether the last picture has been taken, so that the image may be drawn into: reads what
    // the connection has without waiting.
    bool ready();
    // The image, of the given size (made afresh when the size changes, everything in it then
    // unknown); nothing (null pixels) when it cannot be made.
    WindowImage image(int width, int height);
    // The pixel values of the palette colours in the image.
    const std::array<std::uint32_t, 16>& palette() const;
    // Sends the areas of the image and flushes the connection, without waiting.
    void send(const std::vector<WindowArea>& areas);
    // The connection's descriptor, for a wait until the server has taken the picture; -1 if none.
    int descriptor() const;
    // Whether the image and the window are black everywhere (the first image, while nothing has
    // been sent), so that only what is not black need be drawn and sent.
    bool showsBlack() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace whirl
