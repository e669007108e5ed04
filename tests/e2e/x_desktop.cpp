/*
 * Runs a private X server as a child process, acts on its windows as a user would, and can manage
 * those windows with a small window manager. Starting a display forks the server, reads its number
 * from a pipe and opens the connection that later queries and actions share, so a successful start
 * comes first. The window manager opens a second connection and serves it from a worker thread.
 * The two sides meet in the server: a request to map, resize or minimise reaches the manager as an
 * event, and may be carried out after the requesting call has returned.
 */
#include "x_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace whirl::e2e {

namespace {

using namespace std::chrono_literals;

// A window that goes away while it is looked at is no fault of the test; Xlib's own handler
// would end the process.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// Runs its body once per process, however many displays are started. XInitThreads has to precede
// the other Xlib calls, so both places that open a connection call this first. The error handler
// is process-wide too, which is why later calls on a vanished window report failure through their
// return values.
void prepareXlib() {
    static const bool prepared = [] {
        XInitThreads();
        XSetErrorHandler(ignoreError);
        return true;
    }();
    (void)prepared;
}

// Waits for the child, killing it when it has not ended within the limit; its status or -1.
int reap(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs, so the loop polls every 5 ms.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait is short; it also collects the
            // child, which would otherwise stay a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(5ms);
    }
    // A child ended by a signal has no exit status and counts as -1, the same as one that ran out
    // of time.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives an empty string.
std::string contentsOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace

// The connection goes before the server, and the server of a nested display before its host: the
// host is a member, destroyed only after this body has run, so Xephyr never loses the screen it
// shows in.
VirtualDisplay::~VirtualDisplay() {
    if (x != nullptr) XCloseDisplay(x);
    if (serverPid > 0) {
        kill(serverPid, SIGTERM);
        reap(serverPid, 5000ms);
    }
}

void VirtualDisplay::killServer() {
    // The tests' own connection first, or Xlib would end the tests at its next call.
    if (x != nullptr) XCloseDisplay(x);
    // Clearing the connection here and the pid below keeps the destructor from closing or killing
    // a second time. The other methods that talk to the server must not be called after this.
    x = nullptr;
    if (serverPid > 0) {
        ::kill(serverPid, SIGKILL);
        reap(serverPid, 5000ms);
    }
    serverPid = -1;
}

bool VirtualDisplay::start(int width, int height, std::string& reason) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    return startServer({"Xvfb", "-screen", "0", screen}, "", reason);
}

bool VirtualDisplay::startWithTwoHeads(int headWidth, int headHeight, std::string& reason) {
    // The host is kept as a member because it must live as long as the nested server. Its screen
    // has 64 pixels to spare each way: two heads of 800x600 get a host of 1664x664.
    host = std::make_unique<VirtualDisplay>();
    if (!host->start(2 * headWidth + 64, headHeight + 64, reason)) return false;
    const std::string head = std::to_string(headWidth) + "x" + std::to_string(headHeight);
    return startServer({"Xephyr", "+xinerama", "-screen", head, "-screen", head}, host->name(), reason);
}

// Forks the server and learns its display number through a pipe, whose write end the child
// inherits. The number arrives only when the server is ready, so no fixed sleep is needed before
// connecting.
bool VirtualDisplay::startServer(std::vector<std::string> command, const std::string& hostDisplay,
                                 std::string& reason) {
    prepareXlib();
    int ready[2];
    if (pipe(ready) != 0) {
        reason = "no pipe for the server's display number";
        return false;
    }
    const std::string& program = command.front();
    const char* temporary = std::getenv("TMPDIR");
    const std::string logPath =
        std::string(temporary ? temporary : "/tmp") + "/whirl-e2e-" + program + "-" + std::to_string(getpid()) + ".log";
    // The server picks a free display number itself and writes it once it accepts clients.
    for (const char* word : {"-displayfd", "", "-nolisten", "tcp", "-noreset"}) command.emplace_back(word);
    // Fills the empty word after -displayfd. For a plain Xvfb there are 4 words and 5 are added,
    // so 9 - 4 = 5 is the index just after -displayfd at 4.
    command[command.size() - 4] = std::to_string(ready[1]);
    // execvp wants a null-terminated array of pointers. They point into the strings of the
    // command, so they are taken after its last change; a later append could move the strings.
    std::vector<char*> words;
    for (std::string& word : command) words.push_back(word.data());
    words.push_back(nullptr);
    serverPid = fork();
    if (serverPid == 0) {
        close(ready[0]);
        // The server's output goes to a log so that a failed start can quote it.
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0) dup2(nothing, 0);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        // Set in the child only, so the tests' own DISPLAY stays as it was.
        if (!hostDisplay.empty()) setenv("DISPLAY", hostDisplay.c_str(), 1);
        execvp(words[0], words.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied
        // from the tests; 127 is the status by which the parent recognises a program that could
        // not be run.
        _exit(127);
    }
    // The parent must drop its copy of the write end, or a server that dies early would never
    // produce an end of file and the loop below would wait out its full 15 seconds.
    close(ready[1]);
    if (serverPid < 0) {
        close(ready[0]);
        reason = "cannot start a process for " + program;
        return false;
    }
    std::string number;
    pollfd waiting{ready[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    // The newline marks a complete number, which may arrive in several reads. The wait is cut into
    // steps of 100 ms so that the deadline is checked even when nothing comes.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (poll(&waiting, 1, 100) <= 0) continue;
        char buffer[16];
        const ssize_t got = read(ready[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        // A server that has already ended gives its status here; one that is merely slow gets 2
        // more seconds and is then killed.
        const int status = reap(serverPid, 2000ms);
        serverPid = -1;
        const std::string log = contentsOf(logPath);
        unlink(logPath.c_str());
        reason = status == 127 ? program + " is not installed" : program + " did not start: " + log.substr(0, 400);
        return false;
    }
    // The name can go while the server still writes: the open descriptor keeps the file alive
    // until the server ends.
    unlink(logPath.c_str());
    // The text "3\n" becomes the name ":3".
    displayName = ":" + number.substr(0, number.find('\n'));
    x = XOpenDisplay(displayName.c_str());
    if (x == nullptr) {
        reason = program + " started on " + displayName + " but does not accept a connection";
        return false;
    }
    screenWidthInPixels = DisplayWidth(x, DefaultScreen(x));
    screenHeightInPixels = DisplayHeight(x, DefaultScreen(x));
    return true;
}

// Looks at the root's direct children, which are the programs' own windows here, since the tiny
// window manager does not reparent them. The look comes before the time check, so even a limit of
// zero gives one attempt.
std::optional<Window> VirtualDisplay::waitForWindow(const std::string& title, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::optional<Window> found;
        if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes{};
                if (XFetchName(x, children[i], &name) != 0 && name != nullptr) {
                    if (title == name && XGetWindowAttributes(x, children[i], &attributes) != 0 &&
                        attributes.map_state == IsViewable)
                        found = children[i];
                    // Xlib allocates each name and the list of children, and the caller frees
                    // them, match or not.
                    XFree(name);
                }
            }
            if (children != nullptr) XFree(children);
        }
        if (found) return found;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// Looks once without waiting and ignores the map state, so a minimised window, which is only
// unmapped, still counts.
bool VirtualDisplay::hasWindow(const std::string& title) const {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return false;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(x, children[i], &name) != 0 && name != nullptr) {
            found = title == name;
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The length limit is in 32-bit units, so up to 4 MiB are read. A property of another type than
// CARDINAL comes back with no items and gives an empty list.
std::vector<unsigned long> VirtualDisplay::cardinalsOf(Window window, const std::string& property) const {
    std::vector<unsigned long> items;
    const Atom name = XInternAtom(x, property.c_str(), False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, window, name, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &left, &data) ==
            Success &&
        data != nullptr) {
        // Xlib hands 32-bit items over as longs.
        if (format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            items.assign(values, values + count);
        }
        XFree(data);
    }
    return items;
}

std::optional<Area> VirtualDisplay::areaOf(Window window) const {
    XWindowAttributes attributes{};
    Window child = 0;
    int left = 0, top = 0;
    // The attributes give a position relative to the parent, so the window's origin is translated
    // to root coordinates instead. Either call fails when the window is gone, and the result is
    // then empty.
    if (XGetWindowAttributes(x, window, &attributes) == 0 ||
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child) == 0)
        return std::nullopt;
    return Area{left, top, attributes.width, attributes.height};
}

Picture VirtualDisplay::grab() const {
    Picture picture;
    XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, static_cast<unsigned>(screenWidthInPixels),
                              static_cast<unsigned>(screenHeightInPixels), AllPlanes, ZPixmap);
    // A failed capture gives a picture of 0x0 without pixels, so callers check the size before
    // reading one.
    if (image == nullptr) return picture;
    picture.width = image->width;
    picture.height = image->height;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    // The frame buffer holds 8-bit components under the visual's masks.
    const auto component = [](unsigned long value, unsigned long mask) {
        // Without this a mask of zero would shift for ever. Otherwise value and mask move down
        // together until the mask starts at bit 0: 0x123456 under 0xFF00 shifts by 8 to 0x1234,
        // and the low byte is 0x34.
        if (mask == 0) return 0u;
        while ((mask & 1) == 0) {
            mask >>= 1;
            value >>= 1;
        }
        return static_cast<unsigned>(value & 0xFF);
    };
    for (int row = 0; row < picture.height; ++row)
        for (int column = 0; column < picture.width; ++column) {
            const unsigned long value = XGetPixel(image, column, row);
            picture.pixels[static_cast<std::size_t>(row) * picture.width + column] =
                component(value, image->red_mask) << 16 | component(value, image->green_mask) << 8 |
                component(value, image->blue_mask);
        }
    XDestroyImage(image);
    return picture;
}

bool VirtualDisplay::typeKeys(Window window, const std::vector<std::string>& keys) const {
    XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
    // xdotool uses a connection of its own, and the server keeps no order between connections.
    // Waiting here makes sure that the focus request is processed before the first key.
    XSync(x, False);
    return typeKeys(keys);
}

bool VirtualDisplay::typeKeys(const std::vector<std::string>& keys) const {
    std::vector<std::string> words{"xdotool", "key", "--delay", "30"};
    words.insert(words.end(), keys.begin(), keys.end());
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        int nothing = open("/dev/null", O_RDWR);
        if (nothing >= 0) {
            dup2(nothing, 0);
            dup2(nothing, 1);
        }
        setenv("DISPLAY", displayName.c_str(), 1);
        execvp("xdotool", arguments.data());
        _exit(127);
    }
    // True only when xdotool ran and exited with 0 within ten seconds, the pauses between keys
    // included. A failed fork, a missing xdotool (127) and a killed one all give false.
    return child > 0 && reap(child, 10000ms) == 0;
}

void VirtualDisplay::askToClose(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask delivers the message to the client that created the window. That program
    // decides whether to close, so a test still has to wait for the window to go.
    XSendEvent(x, window, False, NoEventMask, &event);
    XSync(x, False);
}

void VirtualDisplay::resize(Window window, int width, int height) const {
    // Under a window manager that redirects, this becomes a ConfigureRequest for it to carry out.
    // The XSync waits for the server, not for the manager, so the new size may show a little
    // later.
    XResizeWindow(x, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(x, False);
}

void VirtualDisplay::minimise(Window window) const {
    // Sends a WM_CHANGE_STATE message to the root window; with no window manager to take it, the
    // window stays as it is.
    XIconifyWindow(x, window, DefaultScreen(x));
    XSync(x, False);
}

void VirtualDisplay::restore(Window window) const {
    XMapRaised(x, window);
    XSync(x, False);
}

void VirtualDisplay::focusElsewhere() const {
    // PointerRoot is a special focus value, so the window loses the focus without a second window
    // being needed.
    XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(x, False);
}

void VirtualDisplay::focus(Window window) const {
    XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
    XSync(x, False);
}

void VirtualDisplay::askForFullScreen(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // toggle
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False));
    // Unlike the request to close, this goes to the root window, under the masks that the window
    // manager selects there.
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(x, False);
}

TinyWindowManager::~TinyWindowManager() {
    // The order matters: the worker sees the flag after at most about 20 ms of polling, and the
    // connection may be closed only once the worker no longer uses it. After a failed start there
    // is no thread to join.
    stopping = true;
    if (worker.joinable()) worker.join();
    if (x != nullptr) XCloseDisplay(x);
}

bool TinyWindowManager::start(const std::string& displayName, std::string& reason, const Decorations& decorations) {
    prepareXlib();
    frame = decorations;
    x = XOpenDisplay(displayName.c_str());
    if (x == nullptr) {
        reason = "the window manager cannot connect to " + displayName;
        return false;
    }
    const Window root = DefaultRootWindow(x);
    // From here on, other clients' requests to map or configure top-level windows come to this
    // connection as events instead of taking effect.
    XSelectInput(x, root, SubstructureRedirectMask | SubstructureNotifyMask);
    // The marks by which a program knows that a window manager of the common conventions runs.
    checkWindow = XCreateSimpleWindow(x, root, -1, -1, 1, 1, 0, 0, 0);
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    XChangeProperty(x, root, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&checkWindow), 1);
    XChangeProperty(x, checkWindow, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&checkWindow), 1);
    const char name[] = "tiny";
    XChangeProperty(x, checkWindow, XInternAtom(x, "_NET_WM_NAME", False), XInternAtom(x, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(name), sizeof name - 1);
    Atom supported[] = {XInternAtom(x, "_NET_WM_STATE", False), XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False),
                        check, XInternAtom(x, "_NET_FRAME_EXTENTS", False), XInternAtom(x, "_NET_WORKAREA", False)};
    XChangeProperty(x, root, XInternAtom(x, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(supported), 5);
    const int screen = DefaultScreen(x);
    const Area usable = frame.usableArea.value_or(Area{0, 0, DisplayWidth(x, screen), DisplayHeight(x, screen)});
    // Xlib takes 32-bit property items as an array of long, whatever the size of long, so the ints
    // of the area are copied over first.
    long workArea[] = {usable.x, usable.y, usable.width, usable.height};
    XChangeProperty(x, root, XInternAtom(x, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(workArea), 4);
    // The marks must be in the server before this returns, as the program under test looks for
    // them at its start. The worker starts last and then has the connection to itself until the
    // destructor joins it.
    XSync(x, False);
    worker = std::thread([this] { run(); });
    return true;
}

void TinyWindowManager::run() {
    pollfd connection{ConnectionNumber(x), POLLIN, 0};
    while (!stopping) {
        // Events that Xlib has already read into its queue no longer show on the socket, so the
        // queue is emptied before each poll; otherwise they could lie there until something else
        // arrived.
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            handle(event);
        }
        poll(&connection, 1, 20);
    }
}

void TinyWindowManager::handle(XEvent& event) {
    switch (event.type) {
        case MapRequest: {
            const Window window = event.xmaprequest.window;
            // Told before the window is mapped, as the program learns it when it shows the window.
            long extents[] = {frame.left, frame.right, frame.top, frame.bottom};
            XChangeProperty(x, window, XInternAtom(x, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(extents), 4);
            XWindowAttributes attributes{};
            // A window is shifted by the frame only at its first mapping. With a left frame of 4
            // and a top of 24, a window at 100,50 moves to 104,74, and stays there when it is
            // minimised and mapped again.
            const bool framed = std::find(framedWindows.begin(), framedWindows.end(), window) != framedWindows.end();
            if (!framed && XGetWindowAttributes(x, window, &attributes) != 0) {
                // A window's own position is that of its frame.
                XMoveWindow(x, window, attributes.x + frame.left, attributes.y + frame.top);
                framedWindows.push_back(window);
            }
            XMapRaised(x, window);
            setState(window, NormalState);
            XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
            break;
        }
        case ConfigureRequest: {
            const XConfigureRequestEvent& request = event.xconfigurerequest;
            // A framed window's position is that of its frame; one not mapped yet has none.
            const bool framed =
                std::find(framedWindows.begin(), framedWindows.end(), request.window) != framedWindows.end();
            // The value mask, passed on as it came, says which members count, so shifting a
            // position that was not asked for does no harm. A position asked before mapping passes
            // unshifted and gets its offset at the MapRequest.
            XWindowChanges changes{request.x + (framed ? frame.left : 0),
                                   request.y + (framed ? frame.top : 0),
                                   request.width,
                                   request.height,
                                   request.border_width,
                                   request.above,
                                   request.detail};
            XConfigureWindow(x, request.window, static_cast<unsigned>(request.value_mask), &changes);
            break;
        }
        case ClientMessage: {
            const XClientMessageEvent& message = event.xclient;
            if (message.message_type == XInternAtom(x, "WM_CHANGE_STATE", False) && message.format == 32 &&
                message.data.l[0] == IconicState) {
                XUnmapWindow(x, message.window);
                setState(message.window, IconicState);
                break;
            }
            const Atom fullScreen = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False);
            if (message.message_type != XInternAtom(x, "_NET_WM_STATE", False) || message.format != 32) break;
            // One message can change two states at once, so both places are compared; other
            // states, such as maximising, are ignored.
            if (static_cast<Atom>(message.data.l[1]) != fullScreen &&
                static_cast<Atom>(message.data.l[2]) != fullScreen)
                break;
            // A window is full screen exactly while it has an entry in the saved areas. A toggle
            // (2) on such a window therefore passes false, and on any other true.
            bool isFull = false;
            for (const Saved& saved : savedAreas) isFull = isFull || saved.window == message.window;
            const long action = message.data.l[0];  // 0 remove, 1 add, 2 toggle
            setFullScreen(message.window, action == 1 || (action == 2 && !isFull));
            break;
        }
        default: break;
    }
    XFlush(x);
}

// Writes the WM_STATE property, whose two items are the state and the icon window, here none.
void TinyWindowManager::setState(Window window, long state) {
    const Atom wmState = XInternAtom(x, "WM_STATE", False);
    long value[] = {state, static_cast<long>(None)};
    XChangeProperty(x, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(value), 2);
}

// Adding the state twice or removing it when absent changes nothing, so the area saved first is
// never overwritten by that of the full screen.
void TinyWindowManager::setFullScreen(Window window, bool on) {
    const Atom state = XInternAtom(x, "_NET_WM_STATE", False);
    auto saved = savedAreas.begin();
    while (saved != savedAreas.end() && saved->window != window) ++saved;
    if (on && saved == savedAreas.end()) {
        XWindowAttributes attributes{};
        Window child = 0;
        int left = 0, top = 0;
        if (XGetWindowAttributes(x, window, &attributes) == 0) return;
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child);
        savedAreas.push_back({window, {left, top, attributes.width, attributes.height}});
        const int screen = DefaultScreen(x);
        XMoveResizeWindow(x, window, 0, 0, static_cast<unsigned>(DisplayWidth(x, screen)),
                          static_cast<unsigned>(DisplayHeight(x, screen)));
        XRaiseWindow(x, window);
        Atom fullScreen = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(x, window, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&fullScreen),
                        1);
    } else if (!on && saved != savedAreas.end()) {
        // Copied before the erase, which invalidates the iterator. The area was saved in root
        // coordinates and already includes the frame's offset, so a window saved at 104,74 goes
        // back there with nothing added.
        const Area area = saved->area;
        savedAreas.erase(saved);
        XMoveResizeWindow(x, window, area.x, area.y, static_cast<unsigned>(area.width),
                          static_cast<unsigned>(area.height));
        // An empty list of states tells the program that it has left full screen.
        XChangeProperty(x, window, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
    }
}

}  // namespace whirl::e2e
