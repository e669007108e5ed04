/*
 * Draws the surfaces of one or more programs, each on a thread of its own, into one X window
 * through one shared connection and one shared image. The first open or connect makes the
 * connection, and it closes when the last program's surface goes. In between, each thread
 * alternates pace, which sleeps without the lock, with a pump that takes the lock, handles the
 * window's events for all the programs and draws its own pictures. Events therefore only set
 * flags, and each program acts on its own flags in its next refresh. The window's layout decides
 * how many programs are wanted, and serve hands that number to whoever starts them.
 */
#include "platform/x11/saver_window.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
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

// Returning lets the process go on. The id noted is compared with the window's in handleEvents,
// which then treats the window as destroyed.
int noteError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) missingResource = error->resourceid;
    return 0;
}

// A component of 0..255 in the bits of a colour mask.
unsigned long inMask(unsigned value, unsigned long mask) {
    // A visual without this component has an empty mask, in which no lowest bit could be found to
    // shift to.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long top = mask >> shift;
    // Scaled to the mask's own range and rounded to nearest: 128 in the mask 0xF800 has shift 11
    // and top 31, so (128 * 31 + 127) / 255 = 16, which gives 0x8000.
    return ((value * top + 127) / 255) << shift;
}

}  // namespace

// The mutex is not recursive. The methods from open to restoreBreakChecking take the lock
// themselves (countFrame only to store its text), while those from wanted to complain expect the
// caller to hold it.
struct SaverWindow::Impl {
    // One program's side: its surface, its pacing and its frame rate. Its pacing and its
    // counting are its own thread's; the rest is under the lock.
    struct Program {
        const Screen* surface = nullptr;  // between openDisplay and closeDisplay
        SegmentPacer pacer;
        // Used without the lock by the program's own thread: pump asks it for a turn, pace and
        // waitForKey tell it what passed.
        PumpGate pumpGate;
        std::int64_t lastPresent = 0;
        // Set by whichever program's thread handled the event, and cleared by this program's own
        // refresh.
        bool refreshDue = false;
        bool breakCheckingOff = false;

        long framesCounted = 0;
        std::int64_t rateStart = 0;
        std::string rateText;
    };

    SaverTarget target;
    SaverLook look;

    // Everything below is the programs' in turn, under the lock.
    mutable std::mutex lock;
    std::condition_variable changed;  // the programs wanted, or their end
    // Atomic because pump reads it before it takes the lock; it is set under the lock so that
    // serve cannot miss it.
    std::atomic<bool> endAll = false;

    Display* display = nullptr;
    Window window = 0;
    bool ownWindow = false;
    std::atomic<bool> gone = false;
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
    // A picture on each monitor of the window, each with a scaler of its own and the program it
    // shows; laid out again when the window's size changes.
    struct MonitorPicture {
        WindowArea area;
        std::unique_ptr<PictureScaler> scaler;
        // The index of the program it shows. There may be no such program yet: the picture then
        // stays black until one is started.
        int program = 0;
        RowSpans pending{};  // what its program's surface noted since it was last drawn
        bool whole = true;   // to be drawn whole: new, or blacked out
    };
    std::vector<MonitorPicture> pictures;
    bool layoutDue = true;
    // Wherever this is set, every picture is marked whole as well, or a program's picture would
    // stay black after the blanking except where its surface changes.
    bool blankDue = true;    // the whole window to be made black (several pictures only)
    // Filled afresh in each refresh and shared by all the programs, so it holds nothing between
    // two calls.
    RowSpans changedRows{};  // what a surface noted since the last picture

    // Each program's side stays where it is made, so that its thread reaches it unlocked.
    std::vector<std::unique_ptr<Program>> programs;
    std::vector<std::unique_ptr<Companion>> companions;  // programs 1 and on
    bool failureReported = false;

    BreakChecking breakChecking{Interrupt::endsTheProgram};
    int breakCheckingUsers = 0;

    // program() may grow the vector from another thread and move its elements, so reading
    // programs[0] without the lock would be a race.
    Program* firstProgram;  // programs[0], reached by its thread unlocked

    // Relies on the order of declaration: programs is constructed before firstProgram, so it can
    // already take its first element here.
    Impl() : firstProgram(programs.emplace_back(std::make_unique<Program>()).get()) {}

    Program& first() { return *firstProgram; }
    int wanted() const;

    Connection connect(std::string& reason);
    bool findColours(const XWindowAttributes& attributes);
    void makeImage();
    void layOutPictures();
    void dropImage();
    void closeConnection();
    void handleEvents(KeyboardQueue& queue);
    void refresh(Program& program, int index);
    void paintRate(const std::string& text, const WindowArea& corner);
    void send(const WindowArea& area);
    void complain(const char* what);

    bool open(Program& program, int index, const Screen& screen, std::string& reason);
    void close(Program& program);
    void closeAll();
    void pump(Program& program, int index, KeyboardQueue& queue);
    void waitForKey(Program& program, int index, KeyboardQueue& queue);
    void countFrame(Program& program);
    void switchBreakCheckingOff(Program& program);
    void restoreBreakChecking(Program& program);
};

// Programs 1 and on; program 0 is the window itself.
class SaverWindow::Companion : public Platform {
public:
    // Holds references to the window and to its side, so both must outlive it. The side is a heap
    // object, and its address stays the same when the vector grows.
    Companion(SaverWindow& window, Impl::Program& side, int number) : owner(window), program(side), index(number) {}

    bool openDisplay(const Screen& screen, std::string& reason) override {
        return owner.impl->open(program, index, screen, reason);
    }
    void closeDisplay() override { owner.impl->close(program); }
    void pumpEvents(KeyboardQueue& queue) override { owner.impl->pump(program, index, queue); }
    void waitForKey(KeyboardQueue& queue) override { owner.impl->waitForKey(program, index, queue); }
    // Without the lock, since it sleeps: holding it would stop every other program for the length
    // of the step.
    void pace(int segments) override { program.pumpGate.paced(sleepThroughStep(program.pacer, segments)); }
    void frameCompleted() override { owner.impl->countFrame(program); }
    void soundBell() override {}
    TimeOfDay timeOfDay() override {
        return laterTimeOfDay(owner.clock ? owner.clock() : localTimeOfDay(), index);
    }
    bool isConsole(StandardStream stream) override { return stream == StandardStream::input; }
    // Goes through the owner, whose lock keeps the output of programs on different threads apart.
    void writeStandardOutput(std::string_view bytes) override { owner.writeStandardOutput(bytes); }
    void flushStandardOutput() override { owner.flushStandardOutput(); }
    void disableBreakChecking() override { owner.impl->switchBreakCheckingOff(program); }
    void restoreBreakChecking() override { owner.impl->restoreBreakChecking(program); }

private:
    SaverWindow& owner;
    Impl::Program& program;
    int index;
};

// Never less than one, also before the connection is made, when there are no pictures. Three
// monitors want three programs, or one if they mirror it.
int SaverWindow::Impl::wanted() const {
    if (look.mirror || pictures.size() < 2) return 1;
    return static_cast<int>(pictures.size());
}

// May be called again at any time: once connected it returns at once, so each program's open can
// go through it. Each failure after the display opened closes it again, and the next call starts
// afresh.
Connection SaverWindow::Impl::connect(std::string& reason) {
    if (display != nullptr) return Connection::made;
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        reason = std::string("cannot open the display \"") + XDisplayName(nullptr) + "\"";
        return Connection::noDisplay;
    }
    // An id left from an earlier connection could equal the new window's and make it look
    // destroyed.
    missingResource = 0;
    // Installed before the first request that names the window, so that a wrong id from outside
    // shows as a failed XGetWindowAttributes and does not end the process. closeConnection puts
    // the former handler back.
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
            // With this protocol the window manager asks by a ClientMessage, which handleEvents
            // turns into the end of all programs; without it, closing the window would usually cut
            // the connection.
            deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
            XSetWMProtocols(display, window, &deleteWindow, 1);
            break;
        }
    }
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", window);
        reason = std::string("there is no window ") + id + " on the display \"" + DisplayString(display) + "\"";
        // Cleared first, so that closeConnection does not try to destroy a window that is not
        // there.
        window = 0;
        closeConnection();
        return Connection::noWindow;
    }
    width = attributes.width;
    height = attributes.height;
    visual = attributes.visual;
    depth = attributes.depth;
    if (!findColours(attributes)) {
        reason = "the window's colour map has no room for the 16 colours";
        closeConnection();
        return Connection::noDisplay;
    }
    // Its size, its exposure and its end; the keyboard and the mouse belong to whoever gave it.
    XSelectInput(display, window, StructureNotifyMask | ExposureMask);
    XGCValues values{};
    values.graphics_exposures = False;
    gc = XCreateGC(display, window, GCGraphicsExposures, &values);
    // Mapped after the events were selected, so that its MapNotify and first Expose are not
    // missed.
    if (ownWindow) XMapWindow(display, window);
    XSync(display, False);
    // Known at once: how many programs the window takes.
    layOutPictures();
    return Connection::made;
}

// Visuals with colour masks get their pixel values by arithmetic. Others need a cell of the colour
// map for each colour, and one refusal fails the whole; the cells already obtained go when the
// caller closes the connection.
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
        // X components have 16 bits, and 257 spreads a byte over the full range: 255 becomes 65535
        // and 128 becomes 32896.
        colour.red = static_cast<unsigned short>(c.red * 257);
        colour.green = static_cast<unsigned short>(c.green * 257);
        colour.blue = static_cast<unsigned short>(c.blue * 257);
        colour.flags = DoRed | DoGreen | DoBlue;
        if (XAllocColor(display, attributes.colormap, &colour) == 0) return false;
        colours[i] = static_cast<std::uint32_t>(colour.pixel);
    }
    return true;
}

// On failure the image stays null and refresh draws nothing. The next refresh tries again, but
// complain prints only the first failure.
void SaverWindow::Impl::makeImage() {
    dropImage();
    if (width <= 0 || height <= 0) return;
    // Made without pixels: the 0 for the row length lets Xlib work it out from the depth and
    // padding, and only then is the size to allocate known.
    image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                         static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) return complain("cannot make the window's image");
    // From calloc because XDestroyImage releases the pixels with free.
    image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line), height));
    if (image->data == nullptr) {
        dropImage();
        return complain("no memory for the window's image");
    }
    const int hostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    // Pixels can be written straight into the image only if each is 32 bits in this machine's byte
    // order and the rows are whole numbers of them. A width of 1920 then has 7680 bytes per line
    // and a pitch of 1920; a 16-bit image goes through staging.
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
    // The new pixels hold nothing of the old picture, so drawing only the changed rows would leave
    // the rest empty.
    blankDue = true;
    for (MonitorPicture& picture : pictures) picture.whole = true;
}

void SaverWindow::Impl::dropImage() {
    if (image != nullptr) XDestroyImage(image);  // its pixels with it
    image = nullptr;
    staging.clear();
    staging.shrink_to_fit();
    // Otherwise it would still point into the pixels just released.
    windowImage = WindowImage{};
}

// Also clears up after a connect that failed halfway, so each part is tested before it is
// released.
void SaverWindow::Impl::closeConnection() {
    dropImage();
    if (display != nullptr) {
        if (gc != nullptr) XFreeGC(display, gc);
        // A window that was given, or the root, is left alone, and one already destroyed is not
        // destroyed twice.
        if (ownWindow && window != 0 && !gone) XDestroyWindow(display, window);
        // Waits for the errors of the last requests while noteError is still in place; the former
        // handler could end the process over them.
        XSync(display, False);
        XSetErrorHandler(formerHandler);
        XCloseDisplay(display);
    }
    display = nullptr;
    gc = nullptr;
    window = 0;
    ownWindow = false;
    // With no pictures wanted() falls back to one.
    pictures.clear();
    layoutDue = true;
}

void SaverWindow::Impl::complain(const char* what) {
    if (failureReported) return;
    std::fprintf(stderr, "whirl-saver: %s\n", what);
    failureReported = true;
}

// Empties the event queue on behalf of every program. The thread that calls it takes events the
// others will never see, so what concerns them is left in refreshDue, endAll and gone.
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
                    // All of them, since the new layout throws away every picture and not only
                    // those of the calling program.
                    for (auto& program : programs) program->refreshDue = true;
                }
                break;
            }
            case Expose:
            case MapNotify:
                // The exposed rectangle is not looked at: everything is sent again. A burst of
                // Expose events in one pass still costs one redraw, as they only set flags.
                blankDue = true;
                for (MonitorPicture& picture : pictures) picture.whole = true;
                for (auto& program : programs) program->refreshDue = true;
                break;
            case DestroyNotify:
                if (event.xdestroywindow.window == window) gone = true;
                break;
            case ClientMessage:
                if (ownWindow && event.xclient.format == 32 &&
                    static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
                    // Only the caller's queue can be reached here. The other programs learn it
                    // from endAll at their next pump, and serve from the notification.
                    queue.endRequested = true;
                    endAll = true;
                    changed.notify_all();
                }
                break;
            default: break;
        }
    }
    // Tested after the loop, because XPending and the requests above are what read pending errors
    // from the server and bring them to noteError.
    if (window != 0 && missingResource == window) gone = true;
    if (gone) queue.endRequested = true;
}

// Draws only the pictures that show this program. The order matters: the image gets the window's
// size, then the pictures are laid out in it, then blankDue is read, which both of these may set.
void SaverWindow::Impl::refresh(Program& program, int index) {
    // Stamped before the early returns, so that a refresh that cannot draw is not tried again at
    // every pump.
    program.lastPresent = monotonicNow();
    program.refreshDue = false;
    if (display == nullptr || program.surface == nullptr || gone) return;
    if (image == nullptr || windowImage.width != width || windowImage.height != height) makeImage();
    if (image == nullptr) return;
    // Areas from a larger, former window could reach past the end of the new image.
    if (layoutDue) layOutPictures();
    std::vector<WindowArea> areas;
    // Between and around the monitors' pictures the window is black; sent at once, whole, and
    // every picture drawn whole again by its own program.
    const bool blanked = blankDue && pictures.size() > 1;
    blankDue = false;
    if (blanked) {
        for (int y = 0; y < height; ++y)
            std::fill_n(windowImage.pixels + static_cast<std::size_t>(y) * windowImage.pitch, width, colours[0]);
        areas.push_back({0, 0, width, height});
    }
    // One look at the surface's changes for all of its pictures.
    program.surface->changes.take(changedRows);
    const MonitorPicture* first = nullptr;
    for (MonitorPicture& picture : pictures) {
        if (picture.program != index) continue;
        if (first == nullptr) first = &picture;
        for (std::size_t row = 0; row < changedRows.size(); ++row) {
            RowSpan& pending = picture.pending[row];
            // Widened, not replaced: a row with 10 to 20 pending and 15 to 40 newly changed is
            // drawn from 10 to 40.
            pending.first = std::min(pending.first, changedRows[row].first);
            pending.last = std::max(pending.last, changedRows[row].last);
        }
        const WindowArea& at = picture.area;
        // A view into the shared image, with the full pitch kept: for a second monitor at x 1920
        // in a window 3840 wide, it starts 1920 pixels in and its rows stay 3840 apart.
        const WindowImage part{windowImage.pixels + static_cast<std::size_t>(at.y) * windowImage.pitch + at.x, at.width,
                               at.height, windowImage.pitch};
        const bool whole = picture.whole;
        picture.whole = false;
        for (WindowArea written : picture.scaler->draw(*program.surface, picture.pending, part, whole)) {
            // The whole window is already on the list, and sending the part too would send it
            // twice.
            if (blanked) continue;
            // The scaler counts from the corner of its part, but send needs the window's
            // coordinates.
            written.x += at.x;
            written.y += at.y;
            areas.push_back(written);
        }
        picture.pending.fill(RowSpan{});
    }
    // After the pictures, so that they do not cover it, and anew in each refresh, as the drawing
    // may have gone over it.
    if (look.showFrameRate && !program.rateText.empty() && first != nullptr) {
        const WindowArea& corner = first->area;
        const int rateWidth = static_cast<int>(program.rateText.size()) * cellWidth + 2 * rateMargin;
        // Cut to the picture's area, so that a very small one cannot make paintRate write outside
        // the image. Ten characters are otherwise 10 * cellWidth + 4 wide.
        const WindowArea box{corner.x, corner.y, std::min(rateWidth, corner.width),
                             std::min(cellHeight + 2 * rateMargin, corner.height)};
        paintRate(program.rateText, box);
        areas.push_back(box);
    }
    for (const WindowArea& area : areas) send(area);
    // Sends what Xlib has buffered now; otherwise the picture could wait there through the sleep
    // that follows.
    XFlush(display);
}

// Starts over with new scalers and pictures, each to be drawn whole, so nothing may keep a
// reference to an old one across this call.
void SaverWindow::Impl::layOutPictures() {
    layoutDue = false;
    blankDue = true;
    const int before = wanted();
    pictures.clear();
    const std::vector<WindowArea> areas = pictureAreas(display, window, width, height, look.spanMonitors);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        MonitorPicture& picture = pictures.emplace_back();
        picture.area = areas[i];
        picture.scaler = std::make_unique<PictureScaler>(colours, PicturePlacement::placed, look.scales);
        picture.program = look.mirror ? 0 : static_cast<int>(i);
    }
    // Wakes serve, which starts the programs that a newly added monitor needs.
    if (wanted() != before) changed.notify_all();
}

// The frame rate in the text colour on black, in the box's top left corner.
void SaverWindow::Impl::paintRate(const std::string& text, const WindowArea& box) {
    for (int y = 0; y < box.height; ++y) {
        std::uint32_t* row = windowImage.pixels + static_cast<std::size_t>(box.y + y) * windowImage.pitch + box.x;
        for (int x = 0; x < box.width; ++x) {
            // Negative within the margin, where the pixel stays black.
            const int line = y - rateMargin, column = x - rateMargin;
            bool set = false;
            if (line >= 0 && line < cellHeight && column >= 0) {
                const auto index = static_cast<std::size_t>(column / cellWidth);
                if (index < text.size()) {
                    const Glyph& glyph = glyphOf(static_cast<std::uint8_t>(text[index]));
                    // The highest bit is the leftmost pixel: the fourth column of a cell tests
                    // 0x10.
                    set = (glyph[static_cast<std::size_t>(line)] & (0x80u >> (column % cellWidth))) != 0;
                }
            }
            row[x] = colours[set ? textColour : 0];
        }
    }
}

// The area must lie within the image. Staging rows are exactly width apart, which holds because
// refresh remakes both whenever the width changes.
void SaverWindow::Impl::send(const WindowArea& area) {
    if (!drawsIntoImage) {
        for (int y = area.y; y < area.y + area.height; ++y)
            for (int x = area.x; x < area.x + area.width; ++x)
                XPutPixel(image, x, y, staging[static_cast<std::size_t>(y) * width + x]);
    }
    XPutImage(display, window, gc, image, area.x, area.y, area.x, area.y, static_cast<unsigned>(area.width),
              static_cast<unsigned>(area.height));
}

bool SaverWindow::Impl::open(Program& program, int index, const Screen& screen, std::string& reason) {
    const std::lock_guard<std::mutex> held(lock);
    // A program that starts as the others end shows nothing, and ends at its first pump.
    if (endAll) return true;
    if (connect(reason) != Connection::made) {
        std::fprintf(stderr, "whirl-saver: %s\n", reason.c_str());
        return false;
    }
    program.surface = &screen;
    // These pictures have not shown this surface yet, and its record of changes need not cover all
    // of it.
    for (MonitorPicture& picture : pictures)
        if (picture.program == index) picture.whole = true;
    refresh(program, index);
    return true;
}

// The connection goes with the last program's surface.
void SaverWindow::Impl::close(Program& program) {
    const std::lock_guard<std::mutex> held(lock);
    program.surface = nullptr;
    for (const auto& other : programs)
        if (other->surface != nullptr) return;
    closeConnection();
}

void SaverWindow::Impl::closeAll() {
    const std::lock_guard<std::mutex> held(lock);
    for (const auto& program : programs) program->surface = nullptr;
    closeConnection();
}

// The end is looked for at every call, before the gate and without the lock, so that a program
// notices it even when it has no turn.
void SaverWindow::Impl::pump(Program& program, int index, KeyboardQueue& queue) {
    if (endWasRequested() || endAll || gone) queue.endRequested = true;
    const std::optional<PumpTurn> turn = program.pumpGate.turn(monotonicNow);
    // No turn: leaves without touching the lock or the connection, which keeps frequent pumps
    // cheap.
    if (!turn) return;
    const std::lock_guard<std::mutex> held(lock);
    if (display == nullptr) return;
    handleEvents(queue);
    // Draws at the end of a step, when an event asked for it, or when the last picture is at least
    // presentInterval old, so that a long stretch without pacing still shows progress.
    if (turn->stepEnded || program.refreshDue || turn->now - program.lastPresent >= presentInterval)
        refresh(program, index);
}

void SaverWindow::Impl::waitForKey(Program& program, int index, KeyboardQueue& queue) {
    std::unique_lock<std::mutex> held(lock);
    // Shows everything drawn so far, since nothing else would draw it while the program waits.
    refresh(program, index);
    while (queue.empty() && !queue.endRequested) {
        if (endWasRequested() || endAll || gone) {
            queue.endRequested = true;
            break;
        }
        // No connection to wait on: looks again by the clock, with the lock released so that
        // others can go on.
        if (display == nullptr) {
            held.unlock();
            sleepFor(waitTimeout);
            held.lock();
            continue;
        }
        // No timeout: an end signal wakes the sleep through its pipe. With other programs, one of
        // their pumps may take the events first: then the wait looks again by the clock.
        if (XPending(display) == 0) {
            const WaitSources sources{.display = ConnectionNumber(display),
                                      .timeoutMilliseconds = programs.size() > 1 ? waitTimeoutMilliseconds : -1};
            held.unlock();
            waitForSources(sources);
            held.lock();
            // Another thread may have closed the connection while the lock was released.
            if (display == nullptr) continue;
        }
        handleEvents(queue);
        if (program.refreshDue) refresh(program, index);
    }
    program.pumpGate.waited(monotonicNow());
}

// Counts on the program's own thread. The lock is taken only to store the text, which showNow may
// be reading from another thread.
void SaverWindow::Impl::countFrame(Program& program) {
    if (!look.showFrameRate) return;
    // Counted from the end of the first frame on.
    const std::int64_t now = monotonicNow();
    // Zero means not started: the first frame only sets the start, so 61 further frames in 1.02
    // seconds give 59.8 fps.
    if (program.rateStart == 0)
        program.rateStart = now;
    else
        ++program.framesCounted;
    if (program.framesCounted > 0 && now - program.rateStart >= rateInterval) {
        char text[32];
        std::snprintf(text, sizeof text, "%6.1f fps",
                      static_cast<double>(program.framesCounted) * nanosecondsPerSecond /
                          static_cast<double>(now - program.rateStart));
        const std::lock_guard<std::mutex> held(lock);
        program.rateText = text;
        program.framesCounted = 0;
        program.rateStart = now;
    }
}

// One switch for all the programs: off with the first, back with the last.
void SaverWindow::Impl::switchBreakCheckingOff(Program& program) {
    const std::lock_guard<std::mutex> held(lock);
    if (program.breakCheckingOff) return;
    program.breakCheckingOff = true;
    if (breakCheckingUsers++ == 0) whirl::switchBreakCheckingOff(breakChecking);
}

void SaverWindow::Impl::restoreBreakChecking(Program& program) {
    const std::lock_guard<std::mutex> held(lock);
    if (!program.breakCheckingOff) return;
    program.breakCheckingOff = false;
    if (--breakCheckingUsers == 0) whirl::restoreBreakChecking(breakChecking);
}

SaverWindow::SaverWindow(SaverTarget target, SaverLook look) : impl(std::make_unique<Impl>()) {
    impl->target = target;
    impl->look = look;
    impl->first().pacer.speed = look.speed;
}

// The companions go with the window, so the programs' threads must have finished. Break checking
// is put back for any program that left it off; restoreBreakChecking takes the lock itself, so it
// is not held here.
SaverWindow::~SaverWindow() {
    impl->closeAll();
    for (const auto& program : impl->programs) impl->restoreBreakChecking(*program);
}

Connection SaverWindow::connect(std::string& reason) {
    const std::lock_guard<std::mutex> held(impl->lock);
    return impl->connect(reason);
}

// Zero while there is no connection.
unsigned long SaverWindow::windowId() const {
    const std::lock_guard<std::mutex> held(impl->lock);
    return impl->window;
}

int SaverWindow::programsWanted() const {
    const std::lock_guard<std::mutex> held(impl->lock);
    return impl->wanted();
}

// Makes every side up to the one asked for: a first call with 2 makes 1 and 2 and returns
// companions[1]. Later calls return the same object.
Platform& SaverWindow::program(int index) {
    if (index == 0) return *this;
    const std::lock_guard<std::mutex> held(impl->lock);
    while (static_cast<int>(impl->programs.size()) <= index) {
        const int made = static_cast<int>(impl->programs.size());
        auto side = std::make_unique<Impl::Program>();
        side->pacer.speed = impl->look.speed;
        impl->companions.push_back(std::make_unique<Companion>(*this, *side, made));
        impl->programs.push_back(std::move(side));
    }
    return *impl->companions[static_cast<std::size_t>(index - 1)];
}

// Blocks until more programs are wanted than are running, or the end. With one running, a second
// monitor makes it return 2; a monitor taken away does not wake it. Zero means that no more are to
// be started.
int SaverWindow::serve(int running) {
    std::unique_lock<std::mutex> held(impl->lock);
    impl->changed.wait(held, [&] { return impl->endAll || impl->wanted() > running; });
    return impl->endAll ? 0 : impl->wanted();
}

void SaverWindow::endPrograms() {
    const std::lock_guard<std::mutex> held(impl->lock);
    // Set under the lock, so that it cannot fall between serve's test and its sleep and go
    // unnoticed.
    impl->endAll = true;
    impl->changed.notify_all();
}

// Draws the first program's pictures only, and returns once the server has handled the requests.
void SaverWindow::showNow() {
    const std::lock_guard<std::mutex> held(impl->lock);
    if (impl->display == nullptr) return;
    impl->refresh(impl->first(), 0);
    XSync(impl->display, False);
}

bool SaverWindow::openDisplay(const Screen& screen, std::string& reason) {
    return impl->open(impl->first(), 0, screen, reason);
}
void SaverWindow::closeDisplay() { impl->close(impl->first()); }
void SaverWindow::pumpEvents(KeyboardQueue& queue) { impl->pump(impl->first(), 0, queue); }
void SaverWindow::waitForKey(KeyboardQueue& queue) { impl->waitForKey(impl->first(), 0, queue); }
void SaverWindow::pace(int segments) {
    Impl::Program& program = impl->first();
    program.pumpGate.paced(sleepThroughStep(program.pacer, segments));
}

void SaverWindow::frameCompleted() {
    impl->countFrame(impl->first());
    // Called after countFrame has released the lock, so the callback may itself call methods that
    // take it, such as showNow.
    if (onFrameCompleted) onFrameCompleted();
}

TimeOfDay SaverWindow::timeOfDay() { return clock ? clock() : localTimeOfDay(); }

// One lock for all the programs' output, so that the bytes of one call are not mixed with
// another's.
void SaverWindow::writeStandardOutput(std::string_view bytes) {
    const std::lock_guard<std::mutex> held(impl->lock);
    writeStandardOutputBytes(bytes);
}
void SaverWindow::flushStandardOutput() {
    const std::lock_guard<std::mutex> held(impl->lock);
    flushStandardOutputBuffer();
}

void SaverWindow::disableBreakChecking() { impl->switchBreakCheckingOff(impl->first()); }
void SaverWindow::restoreBreakChecking() { impl->restoreBreakChecking(impl->first()); }

}  // namespace whirl
