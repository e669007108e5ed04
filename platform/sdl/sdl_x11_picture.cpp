#include "platform/sdl/sdl_x11_picture.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

#include <bit>

#include "services/screen.h"

namespace whirl {

#if defined(SDL_VIDEO_DRIVER_X11)

struct X11Picture::State {
    Display* display = nullptr;
    ::Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    int completionEvent = 0;
    std::array<std::uint32_t, 16> colours{};
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool inFlight = false;
    bool imageMade = false;   // since the connection opened
    bool showsBlack = false;  // the image, and the window, black everywhere

    void dropImage() {
        if (image == nullptr) return;
        XShmDetach(display, &segment);
        image->data = nullptr;  // the segment's, detached below
        XDestroyImage(image);
        shmdt(segment.shmaddr);
        image = nullptr;
        segment = XShmSegmentInfo{};
    }
};

namespace {

// An 8-bit component placed in a visual's colour mask.
std::uint32_t component(std::uint8_t value, unsigned long mask) {
    const auto bits = static_cast<unsigned>(std::popcount(mask));
    const auto shift = static_cast<unsigned>(std::countr_zero(mask));
    const std::uint32_t kept = bits >= 8 ? std::uint32_t{value} << (bits - 8) : std::uint32_t{value} >> (8 - bits);
    return static_cast<std::uint32_t>((kept << shift) & mask);
}

}  // namespace

X11Picture::X11Picture() = default;
X11Picture::~X11Picture() { close(); }

bool X11Picture::open(SDL_Window* sdlWindow) {
    close();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdlWindow, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    auto opened = std::make_unique<State>();
    // A connection of its own to the same server: its completion events never mix with SDL's.
    opened->display = XOpenDisplay(XDisplayString(info.info.x11.display));
    if (opened->display == nullptr) return false;
    Display* display = opened->display;
    opened->window = info.info.x11.window;
    XWindowAttributes attributes{};
    int major = 0, minor = 0;
    Bool pixmaps = False;
    // Black (pixel 0 in a true- or direct-colour visual) from the moment the window is shown, and
    // on whatever the window system uncovers: the first picture brings only what is not black.
    // Set before the replies below, which the server sends only once it has taken it.
    XSetWindowBackground(display, opened->window, 0);
    const bool usable = XShmQueryVersion(display, &major, &minor, &pixmaps) &&
                        XGetWindowAttributes(display, opened->window, &attributes) != 0 &&
                        attributes.visual != nullptr &&
                        // SDL gives a direct-colour window a colour map that maps each component to itself.
                        (attributes.visual->c_class == TrueColor || attributes.visual->c_class == DirectColor) &&
                        (attributes.depth == 24 || attributes.depth == 32);
    if (!usable) {
        XSetWindowBackgroundPixmap(display, opened->window, None);
        XCloseDisplay(display);
        return false;
    }
    opened->visual = attributes.visual;
    opened->depth = attributes.depth;
    opened->completionEvent = XShmGetEventBase(display) + ShmCompletion;
    // No NoExpose event for every picture.
    XGCValues values{};
    values.graphics_exposures = False;
    opened->gc = XCreateGC(display, opened->window, GCGraphicsExposures, &values);
    for (std::size_t i = 0; i < opened->colours.size(); ++i) {
        const RgbColour& c = screenPalette[i];
        opened->colours[i] = component(c.red, opened->visual->red_mask) |
                             component(c.green, opened->visual->green_mask) |
                             component(c.blue, opened->visual->blue_mask);
    }
    state = std::move(opened);
    return true;
}

void X11Picture::close() {
    if (state == nullptr) return;
    state->dropImage();
    if (state->gc != nullptr) XFreeGC(state->display, state->gc);
    XCloseDisplay(state->display);
    state.reset();
}

bool X11Picture::isOpen() const { return state != nullptr; }

bool X11Picture::ready() {
    if (state == nullptr) return false;
    // First what the connection has read already (the flush after a picture reads what has come
    // by then), and only then from the connection itself.
    for (int mode : {QueuedAlready, QueuedAfterReading})
        while (state->inFlight && XEventsQueued(state->display, mode) > 0) {
            XEvent event;
            XNextEvent(state->display, &event);
            if (event.type == state->completionEvent) state->inFlight = false;
        }
    return !state->inFlight;
}

WindowImage X11Picture::image(int width, int height) {
    if (state == nullptr || width <= 0 || height <= 0) return {};
    XImage* current = state->image;
    if (current == nullptr || current->width != width || current->height != height) {
        state->dropImage();
        XShmSegmentInfo& segment = state->segment;
        XImage* made = XShmCreateImage(state->display, state->visual, static_cast<unsigned>(state->depth), ZPixmap,
                                       nullptr, &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (made == nullptr) return {};
        if (made->bits_per_pixel != 32 || made->bytes_per_line % 4 != 0) {
            XDestroyImage(made);
            return {};
        }
        segment.shmid =
            shmget(IPC_PRIVATE, static_cast<std::size_t>(made->bytes_per_line) * made->height, IPC_CREAT | 0600);
        if (segment.shmid < 0) {
            XDestroyImage(made);
            return {};
        }
        segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
            shmctl(segment.shmid, IPC_RMID, nullptr);
            XDestroyImage(made);
            return {};
        }
        made->data = segment.shmaddr;
        segment.readOnly = False;
        // Once per image, not per picture: the server must have attached it before it goes.
        const bool attached = XShmAttach(state->display, &segment) != 0;
        XSync(state->display, False);
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (!attached) {
            made->data = nullptr;
            XDestroyImage(made);
            shmdt(segment.shmaddr);
            return {};
        }
        state->image = made;
        // Shared memory starts zeroed: black, as the window is until its first picture.
        state->showsBlack = !state->imageMade;
        state->imageMade = true;
    }
    XImage* image = state->image;
    return {reinterpret_cast<std::uint32_t*>(image->data), image->width, image->height,
            static_cast<std::size_t>(image->bytes_per_line / 4)};
}

const std::array<std::uint32_t, 16>& X11Picture::palette() const {
    static const std::array<std::uint32_t, 16> none{};
    return state ? state->colours : none;
}

void X11Picture::send(const std::vector<WindowArea>& areas) {
    if (state == nullptr || state->image == nullptr || areas.empty()) return;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const WindowArea& area = areas[i];
        // One completion event for the picture: the server takes the requests in order.
        XShmPutImage(state->display, state->window, state->gc, state->image, area.x, area.y, area.x, area.y,
                     static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                     i + 1 == areas.size() ? True : False);
    }
    XFlush(state->display);
    state->inFlight = true;
    state->showsBlack = false;
}

int X11Picture::descriptor() const { return state ? ConnectionNumber(state->display) : -1; }

bool X11Picture::showsBlack() const { return state != nullptr && state->showsBlack; }

#else

struct X11Picture::State {};
X11Picture::X11Picture() = default;
X11Picture::~X11Picture() = default;
bool X11Picture::open(SDL_Window*) { return false; }
void X11Picture::close() {}
bool X11Picture::isOpen() const { return false; }
bool X11Picture::ready() { return false; }
WindowImage X11Picture::image(int, int) { return {}; }
const std::array<std::uint32_t, 16>& X11Picture::palette() const {
    static const std::array<std::uint32_t, 16> none{};
    return none;
}
void X11Picture::send(const std::vector<WindowArea>&) {}
int X11Picture::descriptor() const { return -1; }
bool X11Picture::showsBlack() const { return false; }

#endif

}  // namespace whirl
