#include "platform/x11/saver_window.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/host/break_checking.h"
#include "platform/host/event_wait.h"
#include "platform/host/local_time.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/picture_scaler.h"
#include "platform/host/refresh_schedule.h"
#include "platform/host/segment_pacing.h"
#include "platform/host/standard_streams.h"
#include "platform/x11/saver_monitors.h"
#include "services/font.h"
#include "services/keyboard.h"
#include "services/screen.h"

// Last: Xlib defines names such as KeyPress as macros, which the program's own headers use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace whirl {

namespace {

constexpr std::int64_t rateInterval = nanosecondsPerSecond;  // the frame rate shown, over a second
constexpr int rateMargin = 2;                                // black around the frame rate's text
constexpr const char* ownTitle = "whirl-saver";

// X errors arrive some requests after the one that caused them, and Xlib's own handler ends the
// process. The one that matters is a window that went away: the window drawn into was destroyed.
// A handler reaches nothing but storage of its own.
unsigned long missingResource = 0;

int noteError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) missingResource = error->resourceid;
    return 0;
}

// A component of 0..255 in the bits of a colour mask.
unsigned long inMask(unsigned value, unsigned long mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long top = mask >> shift;
    return ((value * top + 127) / 255) << shift;
}

}  // namespace

struct SaverWindow::Impl {
    SaverTarget target;
    SaverLook look;

    Display* display = nullptr;
    Window window = 0;
    bool ownWindow = false;
    bool gone = false;
    Atom deleteWindow = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    int width = 0, height = 0;
    XErrorHandler formerHandler = nullptr;
    std::array<std::uint32_t, 16> colours{};

    XImage* image = nullptr;
    bool drawsIntoImage = false;         // the image's own pixels are the 32-bit values
    std::vector<std::uint32_t> staging;  // otherwise drawn here and put into the image pixel by pixel
    WindowImage windowImage;
    // A picture on each monitor of the window, each with a scaler of its own; laid out again when
    // the window's size changes.
    struct MonitorPicture {
        WindowArea area;
        std::unique_ptr<PictureScaler> scaler;
    };
    std::vector<MonitorPicture> pictures;
    bool layoutDue = true;
    RowSpans changedRows{};  // what the surface noted since the last picture

    const Screen* surface = nullptr;
    std::int64_t lastPresent = 0;
    bool refreshDue = false;
    bool wholeDue = true;
    bool failureReported = false;

    long framesCounted = 0;
    std::int64_t rateStart = 0;
    std::string rateText;

    SegmentPacer pacer;
    PumpGate pumpGate;
    BreakChecking breakChecking{Interrupt::endsTheProgram};

    Connection connect(std::string& reason);
    bool findColours(const XWindowAttributes& attributes);
    void makeImage();
    void layOutPictures();
    void dropImage();
    void close();
    void handleEvents(KeyboardQueue& queue);
    void refresh();
    void paintRate();
    void send(const WindowArea& area);
    void complain(const char* what);
};

Connection SaverWindow::Impl::connect(std::string& reason) {
    if (display != nullptr) return Connection::made;
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        reason = std::string("cannot open the display \"") + XDisplayName(nullptr) + "\"";
        return Connection::noDisplay;
    }
    missingResource = 0;
    formerHandler = XSetErrorHandler(noteError);
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XWindowAttributes attributes{};
    switch (target.kind) {
        case SaverTarget::Kind::rootWindow: window = root; break;
        case SaverTarget::Kind::givenWindow: window = target.window; break;
        case SaverTarget::Kind::ownWindow: {
            XSetWindowAttributes settings{};
            settings.background_pixel = BlackPixel(display, screen);
            window = XCreateWindow(display, root, 0, 0, screenWidth, screenHeight, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWBackPixel, &settings);
            ownWindow = true;
            XStoreName(display, window, ownTitle);
            XClassHint hint{const_cast<char*>(ownTitle), const_cast<char*>("Whirl")};
            XSetClassHint(display, window, &hint);
            deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
            XSetWMProtocols(display, window, &deleteWindow, 1);
            break;
        }
    }
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", window);
        reason = std::string("there is no window ") + id + " on the display \"" + DisplayString(display) + "\"";
        window = 0;
        close();
        return Connection::noWindow;
    }
    width = attributes.width;
    height = attributes.height;
    visual = attributes.visual;
    depth = attributes.depth;
    if (!findColours(attributes)) {
        reason = "the window's colour map has no room for the 16 colours";
        close();
        return Connection::noDisplay;
    }
    layoutDue = true;
    // Its size, its exposure and its end; the keyboard and the mouse belong to whoever gave it.
    XSelectInput(display, window, StructureNotifyMask | ExposureMask);
    XGCValues values{};
    values.graphics_exposures = False;
    gc = XCreateGC(display, window, GCGraphicsExposures, &values);
    if (ownWindow) XMapWindow(display, window);
    XSync(display, False);
    return Connection::made;
}

bool SaverWindow::Impl::findColours(const XWindowAttributes& attributes) {
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const RgbColour& c = screenPalette[i];
            colours[i] =
                static_cast<std::uint32_t>(inMask(c.red, visual->red_mask) | inMask(c.green, visual->green_mask) |
                                           inMask(c.blue, visual->blue_mask));
        }
        return true;
    }
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const RgbColour& c = screenPalette[i];
        XColor colour{};
        colour.red = static_cast<unsigned short>(c.red * 257);
        colour.green = static_cast<unsigned short>(c.green * 257);
        colour.blue = static_cast<unsigned short>(c.blue * 257);
        colour.flags = DoRed | DoGreen | DoBlue;
        if (XAllocColor(display, attributes.colormap, &colour) == 0) return false;
        colours[i] = static_cast<std::uint32_t>(colour.pixel);
    }
    return true;
}

void SaverWindow::Impl::makeImage() {
    dropImage();
    if (width <= 0 || height <= 0) return;
    image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                         static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) return complain("cannot make the window's image");
    image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line), height));
    if (image->data == nullptr) {
        dropImage();
        return complain("no memory for the window's image");
    }
    const int hostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    drawsIntoImage = image->bits_per_pixel == 32 && image->byte_order == hostOrder && image->bytes_per_line % 4 == 0;
    windowImage.width = width;
    windowImage.height = height;
    if (drawsIntoImage) {
        windowImage.pixels = reinterpret_cast<std::uint32_t*>(image->data);
        windowImage.pitch = static_cast<std::size_t>(image->bytes_per_line) / 4;
    } else {
        staging.assign(static_cast<std::size_t>(width) * height, 0);
        windowImage.pixels = staging.data();
        windowImage.pitch = static_cast<std::size_t>(width);
    }
    wholeDue = true;
}

void SaverWindow::Impl::dropImage() {
    if (image != nullptr) XDestroyImage(image);  // its pixels with it
    image = nullptr;
    staging.clear();
    staging.shrink_to_fit();
    windowImage = WindowImage{};
}

void SaverWindow::Impl::close() {
    dropImage();
    if (display != nullptr) {
        if (gc != nullptr) XFreeGC(display, gc);
        if (ownWindow && window != 0 && !gone) XDestroyWindow(display, window);
        XSync(display, False);
        XSetErrorHandler(formerHandler);
        XCloseDisplay(display);
    }
    display = nullptr;
    gc = nullptr;
    window = 0;
    ownWindow = false;
    surface = nullptr;
}

void SaverWindow::Impl::complain(const char* what) {
    if (failureReported) return;
    std::fprintf(stderr, "whirl-saver: %s\n", what);
    failureReported = true;
}

void SaverWindow::Impl::handleEvents(KeyboardQueue& queue) {
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case ConfigureNotify: {
                if (event.xconfigure.window != window) break;
                // The size as it is now: a server may tell a passing one (a nested server's root
                // takes the size of its first monitor for a moment).
                XWindowAttributes now{};
                const bool read = XGetWindowAttributes(display, window, &now) != 0;
                const int newWidth = read ? now.width : event.xconfigure.width;
                const int newHeight = read ? now.height : event.xconfigure.height;
                if (newWidth != width || newHeight != height) {
                    width = newWidth;
                    height = newHeight;
                    layoutDue = true;
                    refreshDue = true;
                }
                break;
            }
            case Expose:
            case MapNotify:
                wholeDue = true;
                refreshDue = true;
                break;
            case DestroyNotify:
                if (event.xdestroywindow.window == window) gone = true;
                break;
            case ClientMessage:
                if (ownWindow && event.xclient.format == 32 &&
                    static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
                    queue.endRequested = true;
                break;
            default: break;
        }
    }
    if (window != 0 && missingResource == window) gone = true;
    if (gone) queue.endRequested = true;
}

void SaverWindow::Impl::refresh() {
    lastPresent = monotonicNow();
    refreshDue = false;
    if (display == nullptr || surface == nullptr || gone) return;
    if (image == nullptr || windowImage.width != width || windowImage.height != height) makeImage();
    if (image == nullptr) return;
    if (layoutDue) layOutPictures();
    const bool whole = wholeDue;
    wholeDue = false;
    std::vector<WindowArea> areas;
    // Between and around the monitors' pictures the window is black; sent at once, whole.
    const bool several = pictures.size() > 1;
    if (whole && several) {
        for (int y = 0; y < height; ++y)
            std::fill_n(windowImage.pixels + static_cast<std::size_t>(y) * windowImage.pitch, width, colours[0]);
        areas.push_back({0, 0, width, height});
    }
    // One look at the surface's changes for all the pictures.
    surface->changes.take(changedRows);
    for (MonitorPicture& picture : pictures) {
        const WindowArea& at = picture.area;
        const WindowImage part{windowImage.pixels + static_cast<std::size_t>(at.y) * windowImage.pitch + at.x, at.width,
                               at.height, windowImage.pitch};
        for (WindowArea written : picture.scaler->draw(*surface, changedRows, part, whole)) {
            if (whole && several) continue;
            written.x += at.x;
            written.y += at.y;
            areas.push_back(written);
        }
    }
    if (look.showFrameRate && !rateText.empty()) {
        paintRate();
        const int rateWidth = static_cast<int>(rateText.size()) * cellWidth + 2 * rateMargin;
        areas.push_back({0, 0, std::min(rateWidth, width), std::min(cellHeight + 2 * rateMargin, height)});
    }
    for (const WindowArea& area : areas) send(area);
    XFlush(display);
}

void SaverWindow::Impl::layOutPictures() {
    layoutDue = false;
    wholeDue = true;
    pictures.clear();
    for (const WindowArea& area : pictureAreas(display, window, width, height, look.spanMonitors))
        pictures.push_back({area, std::make_unique<PictureScaler>(colours, PicturePlacement::placed, look.scales)});
}

// The frame rate in the text colour on black, in the window's top left corner.
void SaverWindow::Impl::paintRate() {
    const int boxWidth = std::min(static_cast<int>(rateText.size()) * cellWidth + 2 * rateMargin, width);
    const int boxHeight = std::min(cellHeight + 2 * rateMargin, height);
    for (int y = 0; y < boxHeight; ++y) {
        std::uint32_t* row = windowImage.pixels + static_cast<std::size_t>(y) * windowImage.pitch;
        for (int x = 0; x < boxWidth; ++x) {
            const int line = y - rateMargin, column = x - rateMargin;
            bool set = false;
            if (line >= 0 && line < cellHeight && column >= 0) {
                const auto index = static_cast<std::size_t>(column / cellWidth);
                if (index < rateText.size()) {
                    const Glyph& glyph = glyphOf(static_cast<std::uint8_t>(rateText[index]));
                    set = (glyph[static_cast<std::size_t>(line)] & (0x80u >> (column % cellWidth))) != 0;
                }
            }
            row[x] = colours[set ? textColour : 0];
        }
    }
}

void SaverWindow::Impl::send(const WindowArea& area) {
    if (!drawsIntoImage) {
        for (int y = area.y; y < area.y + area.height; ++y)
            for (int x = area.x; x < area.x + area.width; ++x)
                XPutPixel(image, x, y, staging[static_cast<std::size_t>(y) * width + x]);
    }
    XPutImage(display, window, gc, image, area.x, area.y, area.x, area.y, static_cast<unsigned>(area.width),
              static_cast<unsigned>(area.height));
}

SaverWindow::SaverWindow(SaverTarget target, SaverLook look) : impl(std::make_unique<Impl>()) {
    impl->target = target;
    impl->look = look;
    impl->pacer.speed = look.speed;
}

SaverWindow::~SaverWindow() {
    closeDisplay();
    restoreBreakChecking();
}

Connection SaverWindow::connect(std::string& reason) { return impl->connect(reason); }

unsigned long SaverWindow::windowId() const { return impl->window; }

void SaverWindow::showNow() {
    if (impl->display == nullptr) return;
    impl->refresh();
    XSync(impl->display, False);
}

bool SaverWindow::openDisplay(const Screen& screen, std::string& reason) {
    if (impl->connect(reason) != Connection::made) {
        std::fprintf(stderr, "whirl-saver: %s\n", reason.c_str());
        return false;
    }
    impl->surface = &screen;
    impl->wholeDue = true;
    impl->refresh();
    return true;
}

void SaverWindow::closeDisplay() { impl->close(); }

void SaverWindow::pumpEvents(KeyboardQueue& queue) {
    if (endWasRequested() || endAsked) queue.endRequested = true;
    if (impl->display == nullptr) return;
    const std::optional<PumpTurn> turn = impl->pumpGate.turn(monotonicNow);
    if (!turn) return;
    impl->handleEvents(queue);
    if (turn->stepEnded || impl->refreshDue || turn->now - impl->lastPresent >= presentInterval) impl->refresh();
}

void SaverWindow::waitForKey(KeyboardQueue& queue) {
    impl->refresh();
    while (queue.empty() && !queue.endRequested) {
        if (endWasRequested() || endAsked) {
            queue.endRequested = true;
            break;
        }
        if (impl->display == nullptr) {
            sleepFor(waitTimeout);
            continue;
        }
        // No timeout: an end signal wakes the sleep through its pipe.
        if (XPending(impl->display) == 0) waitForSources({.display = ConnectionNumber(impl->display)});
        impl->handleEvents(queue);
        if (impl->refreshDue) impl->refresh();
    }
    impl->pumpGate.waited(monotonicNow());
}

void SaverWindow::pace(int segments) { impl->pumpGate.paced(sleepThroughStep(impl->pacer, segments)); }

void SaverWindow::frameCompleted() {
    if (impl->look.showFrameRate) {
        // Counted from the end of the first frame on.
        const std::int64_t now = monotonicNow();
        if (impl->rateStart == 0)
            impl->rateStart = now;
        else
            ++impl->framesCounted;
        if (impl->framesCounted > 0 && now - impl->rateStart >= rateInterval) {
            char text[32];
            std::snprintf(text, sizeof text, "%6.1f fps",
                          static_cast<double>(impl->framesCounted) * nanosecondsPerSecond /
                              static_cast<double>(now - impl->rateStart));
            impl->rateText = text;
            impl->framesCounted = 0;
            impl->rateStart = now;
        }
    }
    if (onFrameCompleted) onFrameCompleted();
}

TimeOfDay SaverWindow::timeOfDay() { return clock ? clock() : localTimeOfDay(); }

void SaverWindow::writeStandardOutput(std::string_view bytes) { writeStandardOutputBytes(bytes); }
void SaverWindow::flushStandardOutput() { flushStandardOutputBuffer(); }

void SaverWindow::disableBreakChecking() { switchBreakCheckingOff(impl->breakChecking); }
void SaverWindow::restoreBreakChecking() { whirl::restoreBreakChecking(impl->breakChecking); }

}  // namespace whirl
