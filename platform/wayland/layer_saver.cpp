/*
 * Shows the text screens of one or more programs on Wayland layer-shell surfaces, one surface to
 * an output, either as an overlay that ends on input or as a background. The thread in serve()
 * reads the compositor's events and runs the listeners, which record sizes, scales and outputs in
 * the shared State. Each program works through its LayerProgram, which draws and waits on that
 * same State under one mutex. The condition variable joins the two sides: serve() signals it after
 * each round of events, and waiting programs then look again at whether they can draw or must end.
 * connect() has to succeed before programs can open their displays, and serve() returns a number
 * whenever more programs are needed than are running.
 */
#include "platform/wayland/layer_saver.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "fractional-scale-v1-client-protocol.h"
#include "layer-shell-client-protocol.h"
#include "platform/host/break_checking.h"
#include "platform/host/local_time.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/picture_scaler.h"
#include "platform/host/refresh_schedule.h"
#include "platform/host/segment_pacing.h"
#include "platform/host/standard_streams.h"
#include "platform/wayland/output_scale.h"
#include "platform/wayland/overlay_input.h"
#include "platform/wayland/shared_buffers.h"
#include "services/font.h"
#include "services/keyboard.h"
#include "services/screen.h"
#include "viewporter-client-protocol.h"

namespace whirl {

namespace {

constexpr std::int64_t rateInterval = nanosecondsPerSecond;  // the frame rate shown, over a second
constexpr int rateMargin = 2;                                // black around the frame rate's text
constexpr const char* surfaceNamespace = "whirl-saver";
constexpr std::uint32_t allEdges = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;

// The generated protocol types are all wl_proxy objects underneath, which is what makes the cast
// work. The version is the one agreed at binding, and a request newer than it is a protocol error,
// so callers ask here first.
template <typename Proxy>
std::uint32_t versionOf(Proxy* proxy) {
    return wl_proxy_get_version(reinterpret_cast<wl_proxy*>(proxy));
}

}  // namespace

// Named ahead because State owns these through pointers while the class itself needs State's full
// definition.
class LayerProgram;

// All that the serving thread and the programs share. It owns the Wayland objects, the outputs
// with their surfaces, and both halves of each program: the Program record and the LayerProgram
// that refers to it.
struct LayerSaver::State {
    // One program's side: its surface, pacing and frame rate. Its pacing and counting are its
    // own thread's; the rest is under the lock.
    struct Program {
        int index = 0;
        const Screen* screen = nullptr;  // between openDisplay and closeDisplay
        SegmentPacer pacer;
        // Asked by pump whether there is anything to do; pace and waitForKey keep it informed.
        PumpGate pumpGate;
        // Set at each refresh, even one that finds no surface to draw on, so that pump measures
        // presentInterval from the last attempt.
        std::int64_t lastPresent = 0;
        // Keeps one program from being counted twice among the users of the shared switch.
        bool breakCheckingOff = false;
        long framesCounted = 0;
        // 0 until the first frame has ended, which starts the count without being counted.
        std::int64_t rateStart = 0;
        // Empty until the first interval is over; written by the program's thread under the lock
        // and drawn by draw().
        std::string rateText;
    };

    struct Output;
    // The layer surface on an output, and its pictures.
    struct Surface {
        State* state = nullptr;
        // The way back for listeners, which get just the Surface: a closed layer surface is
        // dropped through its output.
        Output* output = nullptr;
        // The index of the program shown here. When mirroring, every surface has 0 and shows the
        // same program.
        int program = 0;
        wl_surface* surface = nullptr;
        zwlr_layer_surface_v1* layer = nullptr;
        wp_viewport* viewport = nullptr;
        wp_fractional_scale_v1* fractional = nullptr;
        std::uint32_t preferredScale = 0;  // in 120ths; 0 until the compositor tells one
        int width = 0, height = 0;         // as configured, in surface coordinates
        // False before the first configure and also after one with a zero width or height, so
        // nothing is drawn at no size.
        bool configured = false;
        DeviceSize deviceSize{};  // what the surface was last told it shows
        int bufferScale = 1;
        SharedBuffers buffers;
        std::unique_ptr<PictureScaler> scaler;
        RowSpans pending{};  // what its program's screen noted since it was last drawn
        // Makes the next draw paint everything instead of the pending spans: at first, and after a
        // change of size, scale or screen.
        bool whole = true;
    };

    // Held by pointer in the list of outputs, because the listener keeps this object's address
    // while the list grows and shrinks.
    struct Output {
        State* state = nullptr;
        wl_output* output = nullptr;
        // The registry's number for this output, the only thing told when it is removed.
        std::uint32_t global = 0;
        std::string name;
        int scale = 1;
        bool announced = false;  // its first done came
        std::unique_ptr<Surface> surface;
    };

    explicit State(LayerLook how) : look(std::move(how)) {}
    ~State();

    LayerLook look;
    // Not recursive. The listeners, refresh, draw, flush, lose and the surface methods run with it
    // held and must not take it; open, close, pump, the waits and the break-checking methods take
    // it themselves.
    mutable std::mutex lock;
    std::condition_variable changed;  // a surface that can take a picture, more programs, the end
    // Atomic because pump reads it before it takes the lock. Once set it stays set.
    std::atomic<bool> endAll = false;
    // Atomic for displayFailed, which reads it without the lock.
    std::atomic<bool> lost = false;
    bool failureReported = false;

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    bool sharesXrgb = false;
    zwlr_layer_shell_v1* layerShell = nullptr;
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractionalScales = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_touch* touch = nullptr;
    bool makesSurfaces = false;  // the globals are there: outputs get their surfaces
    int wakeUp = -1;             // an eventfd: a program's requests wait to be sent
    OverlayInput input{0};

    std::vector<std::unique_ptr<Output>> outputs;
    std::vector<std::unique_ptr<Program>> programs;
    std::vector<std::unique_ptr<LayerProgram>> platforms;
    // Working space for refresh, shared by all programs and so used just under the lock.
    RowSpans changedRows{};

    BreakChecking breakChecking{Interrupt::endsTheProgram};
    // How many programs have break checking off at the moment; the real switch moves when this
    // leaves 0 and when it returns to 0.
    int breakCheckingUsers = 0;

    int wanted() const;
    bool canShow(const Program& program) const;
    void complain(const char* what);
    void lose();
    void flush();

    void outputDone(Output& output);
    void makeSurface(Output& output);
    void dropSurface(Output& output);
    void dropOutput(std::uint32_t global);
    void endByInput();

    void refresh(Program& program);
    void draw(Surface& surface, Program& program);
    void paintRate(const std::string& text, const WindowImage& image, WindowArea box) const;

    bool open(Program& program, const Screen& screen);
    void close(Program& program);
    void pump(Program& program, KeyboardQueue& queue);
    void waitForPicture(Program& program);
    void waitForKey(Program& program, KeyboardQueue& queue);
    void countFrame(Program& program);
    void switchBreakCheckingOff(Program& program);
    void restoreBreakChecking(Program& program);
};

// The Platform that one program sees. It holds references to the shared State and to its own
// Program, so neither may go before it, and it passes most calls on with that Program added.
class LayerProgram : public Platform {
public:
    LayerProgram(LayerSaver::State& owner, LayerSaver::State::Program& side) : state(owner), program(side) {}

    bool openDisplay(const Screen& screen, std::string& reason) override {
        if (state.open(program, screen)) return true;
        reason = "no Wayland compositor";
        return false;
    }
    void closeDisplay() override { state.close(program); }
    bool displayFailed() const override { return state.lost; }
    void pumpEvents(KeyboardQueue& queue) override { state.pump(program, queue); }
    void waitForKey(KeyboardQueue& queue) override { state.waitForKey(program, queue); }
    // Sleeps without the lock, so the serving thread and other programs go on meanwhile. When a
    // step has ended it also waits until a surface can take the picture, and only then tells the
    // gate, which the next pump asks.
    void pace(int segments) override {
        const bool stepEnded = sleepThroughStep(program.pacer, segments);
        if (stepEnded) state.waitForPicture(program);
        program.pumpGate.paced(stepEnded);
    }
    void frameCompleted() override { state.countFrame(program); }
    void soundBell() override {}
    TimeOfDay timeOfDay() override { return laterTimeOfDay(localTimeOfDay(), program.index); }
    bool isConsole(StandardStream stream) override { return stream == StandardStream::input; }
    // The programs share one standard output, and the lock keeps the bytes of one call together
    // when several write at once.
    void writeStandardOutput(std::string_view bytes) override {
        const std::lock_guard<std::mutex> held(state.lock);
        writeStandardOutputBytes(bytes);
    }
    void flushStandardOutput() override {
        const std::lock_guard<std::mutex> held(state.lock);
        flushStandardOutputBuffer();
    }
    void disableBreakChecking() override { state.switchBreakCheckingOff(program); }
    void restoreBreakChecking() override { state.restoreBreakChecking(program); }

private:
    LayerSaver::State& state;
    LayerSaver::State::Program& program;
};

namespace {

using State = LayerSaver::State;

// The listeners run on the serving thread, inside the dispatch, under the lock.

void onShmFormat(void* data, wl_shm*, std::uint32_t format) {
    if (format == WL_SHM_FORMAT_XRGB8888) static_cast<State*>(data)->sharesXrgb = true;
}
const wl_shm_listener shmListener{onShmFormat};

void onGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
                const char*, std::int32_t) {}
void onMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
// The compositor ends each batch of an output's properties with done, so the name and scale are in
// place when the surface is made.
void onOutputDone(void* data, wl_output*) {
    auto* output = static_cast<State::Output*>(data);
    output->state->outputDone(*output);
}
// Only stored here: the done that follows marks the surface for a full redraw.
void onOutputScale(void* data, wl_output*, std::int32_t factor) {
    static_cast<State::Output*>(data)->scale = std::max(factor, 1);
}
// Copied into the string, since the text belongs to the event and is gone after the callback.
void onOutputName(void* data, wl_output*, const char* name) { static_cast<State::Output*>(data)->name = name; }
void onOutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener outputListener{onGeometry, onMode, onOutputDone, onOutputScale, onOutputName,
                                        onOutputDescription};

// Acknowledges the size and stores it, but draws nothing: the program does that when it next
// refreshes. Sizes are cut to 32767, so a width of 40000 becomes 32767 and the conversion to int
// cannot turn negative.
void onConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
                 std::uint32_t height) {
    auto* surface = static_cast<State::Surface*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    const int newWidth = static_cast<int>(std::min(width, 0x7FFFu)), newHeight = static_cast<int>(std::min(height, 0x7FFFu));
    if (newWidth != surface->width || newHeight != surface->height) surface->whole = true;
    surface->width = newWidth;
    surface->height = newHeight;
    surface->configured = newWidth > 0 && newHeight > 0;
}
// Destroys the Surface that data points to, so nothing may use it afterwards. The output stays in
// the list, and its next done makes a new surface.
void onClosed(void* data, zwlr_layer_surface_v1*) {
    auto* surface = static_cast<State::Surface*>(data);
    surface->state->dropSurface(*surface->output);
}
const zwlr_layer_surface_v1_listener layerListener{onConfigure, onClosed};


// The scale comes in 120ths, so 180 means 1.5. A new one changes the size of the picture in
// pixels, hence the full redraw.
void onPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
    auto* surface = static_cast<State::Surface*>(data);
    if (scale != surface->preferredScale) surface->whole = true;
    surface->preferredScale = scale;
}
const wp_fractional_scale_v1_listener fractionalListener{onPreferredScale};

// The descriptor belongs to the receiver and would leak if left open. The keymap itself is not
// needed, as any key pressed ends the saver whatever it means.
void onKeymap(void*, wl_keyboard*, std::uint32_t, std::int32_t file, std::uint32_t) { close(file); }
void onKeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void onKeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
// Releases do not count: letting go of a key that was already down when the overlay appeared must
// not end it.
void onKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state) {
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) static_cast<State*>(data)->endByInput();
}
void onModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener keyboardListener{onKeymap,    onKeyboardEnter, onKeyboardLeave,
                                            onKey,       onModifiers,     onRepeatInfo};

void onPointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
    // No cursor over the screensaver.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    // Gives the position the pointer came in at, so that moved() has something to compare later
    // motion with.
    static_cast<State*>(data)->input.entered(wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void onPointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
// Motion alone does not end the saver; the input judges the position and the time and says whether
// this was enough.
void onMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto* state = static_cast<State*>(data);
    if (state->input.moved(wl_fixed_to_double(x), wl_fixed_to_double(y), monotonicNow())) state->endByInput();
}
void onButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state) {
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) static_cast<State*>(data)->endByInput();
}
void onAxis(void* data, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t value) {
    if (value != 0) static_cast<State*>(data)->endByInput();
}
void onPointerFrame(void*, wl_pointer*) {}
void onAxisSource(void*, wl_pointer*, std::uint32_t) {}
void onAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void onAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
// Filled member by member: later versions of the headers add events of later versions, which
// a seat bound at version 5 never sends.
const wl_pointer_listener pointerListener = [] {
    wl_pointer_listener listener{};
    listener.enter = onPointerEnter;
    listener.leave = onPointerLeave;
    listener.motion = onMotion;
    listener.button = onButton;
    listener.axis = onAxis;
    listener.frame = onPointerFrame;
    listener.axis_source = onAxisSource;
    listener.axis_stop = onAxisStop;
    listener.axis_discrete = onAxisDiscrete;
    return listener;
}();

void onTouchDown(void* data, wl_touch*, std::uint32_t, std::uint32_t, wl_surface*, std::int32_t, wl_fixed_t,
                 wl_fixed_t) {
    static_cast<State*>(data)->endByInput();
}
void onTouchUp(void*, wl_touch*, std::uint32_t, std::uint32_t, std::int32_t) {}
void onTouchMotion(void*, wl_touch*, std::uint32_t, std::int32_t, wl_fixed_t, wl_fixed_t) {}
void onTouchFrame(void*, wl_touch*) {}
void onTouchCancel(void*, wl_touch*) {}
const wl_touch_listener touchListener = [] {
    wl_touch_listener listener{};
    listener.down = onTouchDown;
    listener.up = onTouchUp;
    listener.motion = onTouchMotion;
    listener.frame = onTouchFrame;
    listener.cancel = onTouchCancel;
    return listener;
}();

// Sent again whenever devices come or go. The null checks keep it to one keyboard, one pointer and
// one touch object, each with its listener added once.
void onCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    auto* state = static_cast<State*>(data);
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && state->keyboard == nullptr) {
        state->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(state->keyboard, &keyboardListener, state);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && state->pointer == nullptr) {
        state->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(state->pointer, &pointerListener, state);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_TOUCH) != 0 && state->touch == nullptr) {
        state->touch = wl_seat_get_touch(seat);
        wl_touch_add_listener(state->touch, &touchListener, state);
    }
}
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener{onCapabilities, onSeatName};

// Called for each global at the start and again for those that appear later, such as an output
// plugged in while serving. Of the single interfaces the first offered is kept; every output gets
// its own entry.
void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto* state = static_cast<State*>(data);
    const auto is = [interface](const wl_interface& known) { return std::strcmp(interface, known.name) == 0; };
    // Binding above the offered version is a protocol error, and binding above the highest could
    // bring events the listeners have no function for. A seat offered at 8 is bound at 5, a
    // compositor offered at 3 at 3.
    const auto bind = [&](const wl_interface& known, std::uint32_t highest) {
        return wl_registry_bind(registry, name, &known, std::min(version, highest));
    };
    if (is(wl_compositor_interface) && state->compositor == nullptr) {
        state->compositor = static_cast<wl_compositor*>(bind(wl_compositor_interface, 4));
    } else if (is(wl_shm_interface) && state->shm == nullptr) {
        state->shm = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
        wl_shm_add_listener(state->shm, &shmListener, state);
    } else if (is(zwlr_layer_shell_v1_interface) && state->layerShell == nullptr) {
        state->layerShell = static_cast<zwlr_layer_shell_v1*>(bind(zwlr_layer_shell_v1_interface, 1));
    } else if (is(wp_viewporter_interface) && state->viewporter == nullptr) {
        state->viewporter = static_cast<wp_viewporter*>(bind(wp_viewporter_interface, 1));
    } else if (is(wp_fractional_scale_manager_v1_interface) && state->fractionalScales == nullptr) {
        state->fractionalScales =
            static_cast<wp_fractional_scale_manager_v1*>(bind(wp_fractional_scale_manager_v1_interface, 1));
    } else if (is(wl_seat_interface) && state->seat == nullptr && state->look.layer == Layer::overlay) {
        // Bound for the overlay alone: without a seat the wallpaper has no input listeners, and so
        // no input can end it.
        state->seat = static_cast<wl_seat*>(bind(wl_seat_interface, 5));
        wl_seat_add_listener(state->seat, &seatListener, state);
    } else if (is(wl_output_interface)) {
        auto output = std::make_unique<State::Output>();
        output->state = state;
        output->global = name;
        output->output = static_cast<wl_output*>(bind(wl_output_interface, 4));
        // The listener gets the address of the object on the heap, which stays the same when the
        // pointer moves into the list below.
        wl_output_add_listener(output->output, &outputListener, output.get());
        state->outputs.push_back(std::move(output));
    }
}
// Comes for any kind of global; dropOutput ignores numbers that belong to no output.
void onGlobalRemoved(void* data, wl_registry*, std::uint32_t name) { static_cast<State*>(data)->dropOutput(name); }
const wl_registry_listener registryListener{onGlobal, onGlobalRemoved};

}  // namespace

// Takes everything down from the inside out: surfaces before their outputs, those before the
// globals, and the display last because every proxy depends on it. The null checks cover a
// connect() that stopped halfway.
State::~State() {
    for (auto& output : outputs) {
        dropSurface(*output);
        // The release request also tells the compositor; an output bound at an older version has
        // just the client's side to destroy.
        if (versionOf(output->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(output->output);
        else
            wl_output_destroy(output->output);
    }
    outputs.clear();
    if (keyboard != nullptr) wl_keyboard_destroy(keyboard);
    if (pointer != nullptr) wl_pointer_destroy(pointer);
    if (touch != nullptr) wl_touch_destroy(touch);
    if (seat != nullptr) wl_seat_destroy(seat);
    if (fractionalScales != nullptr) wp_fractional_scale_manager_v1_destroy(fractionalScales);
    if (viewporter != nullptr) wp_viewporter_destroy(viewporter);
    if (layerShell != nullptr) zwlr_layer_shell_v1_destroy(layerShell);
    if (shm != nullptr) wl_shm_destroy(shm);
    if (compositor != nullptr) wl_compositor_destroy(compositor);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (display != nullptr) {
        // Sends the destroy requests still in the buffer, which disconnecting alone would not do.
        wl_display_flush(display);
        wl_display_disconnect(display);
    }
    if (wakeUp >= 0) ::close(wakeUp);
}

// The highest program index on a surface plus one, and 1 when there is no surface. Surfaces
// showing programs 0 and 2 give 3, since programs are made in order without gaps.
int State::wanted() const {
    int count = 1;
    for (const auto& output : outputs)
        if (output->surface) count = std::max(count, output->surface->program + 1);
    return count;
}

// One configured surface with a free buffer is enough; the others of the same program keep their
// changes pending. A program whose output has gone gets false here until a surface takes its index
// again.
bool State::canShow(const Program& program) const {
    for (const auto& output : outputs)
        if (const Surface* surface = output->surface.get();
            surface != nullptr && surface->program == program.index && surface->configured && surface->buffers.ready())
            return true;
    return false;
}

// Prints the first failure alone, so that one that comes back with every picture does not fill the
// error output.
void State::complain(const char* what) {
    if (failureReported) return;
    std::fprintf(stderr, "whirl-saver: %s\n", what);
    failureReported = true;
}

// Called by the serving thread when the connection fails. lost makes displayFailed true for the
// programs, and endAll with the signal gets them out of their waits.
void State::lose() {
    if (!lost) complain("the connection to the compositor is lost");
    lost = true;
    endAll = true;
    changed.notify_all();
}

// Sends what the programs asked for; what the socket cannot take now the serving thread sends
// once it can.
void State::flush() {
    if (wl_display_flush(display) >= 0 || errno != EAGAIN) return;
    // Wakes the serving thread from its poll; it then flushes again and, if the socket is still
    // full, polls for room to write.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeUp, &one, sizeof one);
}

// Reached from the listener and from connect(). Before makesSurfaces is set it just notes the
// announcement, and connect() comes back to the output later. With an output chosen by name, the
// others get no surface.
void State::outputDone(Output& output) {
    output.announced = true;
    if (output.surface) {
        // Its scale may have changed.
        output.surface->whole = true;
        return;
    }
    if (makesSurfaces && (look.output.empty() || output.name == look.output)) makeSurface(output);
}

// Makes the surface and asks for its size. Nothing can be drawn yet: that takes the configure that
// answers the commit at the end.
void State::makeSurface(Output& output) {
    auto made = std::make_unique<Surface>();
    Surface& surface = *made;
    surface.state = this;
    surface.output = &output;
    surface.scaler = std::make_unique<PictureScaler>(SharedBuffers::palette(), PicturePlacement::placed, look.scales);
    // The lowest program that shows no surface takes it: a program whose output went comes back.
    std::set<int> taken;
    for (const auto& other : outputs)
        if (other->surface) taken.insert(other->surface->program);
    // With programs 0 and 2 taken, the new surface gets 1. When mirroring it stays at 0.
    if (!look.mirror)
        while (taken.contains(surface.program)) ++surface.program;
    surface.surface = wl_compositor_create_surface(compositor);
    // Both are needed together: one tells the fractional scale, the other maps a buffer in device
    // pixels onto the surface's size. Without the pair, draw falls back to whole buffer scales.
    if (viewporter != nullptr && fractionalScales != nullptr) {
        surface.viewport = wp_viewporter_get_viewport(viewporter, surface.surface);
        surface.fractional = wp_fractional_scale_manager_v1_get_fractional_scale(fractionalScales, surface.surface);
        wp_fractional_scale_v1_add_listener(surface.fractional, &fractionalListener, &surface);
    }
    const bool overlay = look.layer == Layer::overlay;
    surface.layer = zwlr_layer_shell_v1_get_layer_surface(
        layerShell, surface.surface, output.output,
        overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, surfaceNamespace);
    // A size of 0 by 0 is allowed because all four edges are anchored; it leaves the size to the
    // compositor, which tells it in the configure.
    zwlr_layer_surface_v1_set_size(surface.layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(surface.layer, allEdges);
    // With -1 the surface reaches under panels and docks instead of being moved to make room for
    // them.
    zwlr_layer_surface_v1_set_exclusive_zone(surface.layer, -1);
    // The overlay takes the keyboard for itself so that key presses reach it and end it; the
    // wallpaper must leave the keyboard to the other windows.
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        surface.layer, overlay ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                               : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    zwlr_layer_surface_v1_add_listener(surface.layer, &layerListener, &surface);
    if (!overlay) {
        // The wallpaper takes no pointer or touch: an empty input region.
        wl_region* nothing = wl_compositor_create_region(compositor);
        wl_surface_set_input_region(surface.surface, nothing);
        // Can go at once, as the surface took a copy of the region.
        wl_region_destroy(nothing);
    }
    // The first commit, without a buffer, asks for the configure.
    wl_surface_commit(surface.surface);
    output.surface = std::move(made);
    changed.notify_all();
}

// Does nothing without a surface, so it may be called for any output. The objects that extend the
// wl_surface are destroyed before it, the layer role above all, and the program's index becomes
// free for the next surface made.
void State::dropSurface(Output& output) {
    if (!output.surface) return;
    Surface& surface = *output.surface;
    surface.buffers.drop();
    if (surface.fractional != nullptr) wp_fractional_scale_v1_destroy(surface.fractional);
    if (surface.viewport != nullptr) wp_viewport_destroy(surface.viewport);
    zwlr_layer_surface_v1_destroy(surface.layer);
    wl_surface_destroy(surface.surface);
    output.surface.reset();
}

void State::dropOutput(std::uint32_t global) {
    const auto found = std::find_if(outputs.begin(), outputs.end(),
                                    [global](const auto& output) { return output->global == global; });
    if (found == outputs.end()) return;
    dropSurface(**found);
    if (versionOf((*found)->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release((*found)->output);
    else
        wl_output_destroy((*found)->output);
    outputs.erase(found);
}

// Runs inside the serving thread's dispatch, so serve() finds endAll set at the top of its next
// round.
void State::endByInput() {
    endAll = true;
    changed.notify_all();
}

// Needs the lock. Collects what changed on the program's screen and draws on each of its surfaces
// that can take a picture; without an open screen it only notes the time.
void State::refresh(Program& program) {
    program.lastPresent = monotonicNow();
    if (program.screen == nullptr) return;
    // One look at the screen's changes for all of its surfaces; those that cannot take a picture
    // now keep them for the next.
    program.screen->changes.take(changedRows);
    for (const auto& output : outputs) {
        Surface* surface = output->surface.get();
        if (surface == nullptr || surface->program != program.index) continue;
        for (std::size_t row = 0; row < changedRows.size(); ++row) {
            // The spans are joined into one that covers both: 10 to 20 pending and 5 to 12 changed
            // give 5 to 20. The gap between two distant changes is drawn too, but no change is
            // lost.
            RowSpan& pending = surface->pending[row];
            pending.first = std::min(pending.first, changedRows[row].first);
            pending.last = std::max(pending.last, changedRows[row].last);
        }
        if (surface->configured && surface->buffers.ready()) draw(*surface, program);
    }
}

// Paints and commits one picture. Needs the lock, an open screen, and a surface that is configured
// and has a buffer ready, which refresh checks.
void State::draw(Surface& surface, Program& program) {
    const int wholeScale = versionOf(compositor) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION ? surface.output->scale : 1;
    // 0 stands for no viewport. With one but no preferred scale told yet, the output's whole scale
    // is used in the same unit, so an output scale of 2 becomes twice unitFractionalScale.
    const std::uint32_t fractional =
        surface.viewport == nullptr ? 0
        : surface.preferredScale != 0 ? surface.preferredScale
                                      : static_cast<std::uint32_t>(wholeScale) * unitFractionalScale;
    const DeviceSize size = deviceSizeOf(surface.width, surface.height, fractional, wholeScale);
    // With a viewport the destination size does the scaling, and a buffer scale on top would scale
    // twice.
    const int bufferScale = fractional != 0 ? 1 : std::max(wholeScale, 1);
    if (size != surface.deviceSize || bufferScale != surface.bufferScale) {
        // Applied with the commit of the buffer of that size.
        if (surface.viewport != nullptr)
            wp_viewport_set_destination(surface.viewport, surface.width, surface.height);
        else if (versionOf(compositor) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
            wl_surface_set_buffer_scale(surface.surface, bufferScale);
        surface.deviceSize = size;
        surface.bufferScale = bufferScale;
        surface.whole = true;
    }
    const SharedBuffers::Buffer buffer = surface.buffers.image(shm, size.width, size.height);
    // Returns before the pending spans are cleared, so the changes are still there for the next
    // try.
    if (buffer.image.pixels == nullptr) return complain("cannot make the pictures' shared memory");
    // A buffer whose contents are unknown is painted whole, as the spans cover just what changed
    // since the last draw.
    std::vector<WindowArea> areas =
        surface.scaler->draw(*program.screen, surface.pending, buffer.image, surface.whole || buffer.unknown);
    surface.pending.fill(RowSpan{});
    surface.whole = false;
    if (look.showFrameRate && !program.rateText.empty()) {
        // Ten characters such as "  60.0 fps" take ten cells and a margin of 2 on each side. The
        // box is then cut to the picture, so paintRate, which does not check, stays within the
        // buffer.
        const int rateWidth = static_cast<int>(program.rateText.size()) * cellWidth + 2 * rateMargin;
        const WindowArea box{0, 0, std::min(rateWidth, size.width), std::min(cellHeight + 2 * rateMargin, size.height)};
        paintRate(program.rateText, buffer.image, box);
        // The box is painted again over each new picture, so its area has to be reported as
        // changed even if the screen did not change there.
        areas.push_back(box);
    }
    // Damage in buffer coordinates exists from version 4 of the surface on; the flag says whether
    // that request may be used.
    surface.buffers.send(surface.surface, areas, versionOf(compositor) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION);
    flush();
}

// The frame rate in the text colour on black, in the box's top left corner.
void State::paintRate(const std::string& text, const WindowImage& image, WindowArea box) const {
    const auto& colours = SharedBuffers::palette();
    for (int y = 0; y < box.height; ++y) {
        // The pitch counts pixels, not bytes, since it is added to a pointer to 32-bit pixels.
        std::uint32_t* row = image.pixels + static_cast<std::size_t>(box.y + y) * image.pitch + box.x;
        for (int x = 0; x < box.width; ++x) {
            const int line = y - rateMargin, column = x - rateMargin;
            bool set = false;
            // Checked before the division and the glyph's row, so the margins stay background.
            // With a margin of 2, the pixel at x = 2 + cellWidth is column cellWidth: the second
            // character's leftmost bit, 0x80. Past the last character the index fails the test
            // below.
            if (line >= 0 && line < cellHeight && column >= 0) {
                const auto index = static_cast<std::size_t>(column / cellWidth);
                if (index < text.size()) {
                    const Glyph& glyph = glyphOf(static_cast<std::uint8_t>(text[index]));
                    set = (glyph[static_cast<std::size_t>(line)] & (0x80u >> (column % cellWidth))) != 0;
                }
            }
            row[x] = colours[set ? textColour : 0];
        }
    }
}

// Fails only without a connection. The screen is kept by address until close(), so it has to live
// that long.
bool State::open(Program& program, const Screen& screen) {
    const std::lock_guard<std::mutex> held(lock);
    if (display == nullptr) return false;
    // A program that starts as the others end shows nothing, and ends at its first pump.
    if (endAll) return true;
    program.screen = &screen;
    // The surfaces may still show this program's previous screen, of which the new one's changes
    // know nothing.
    for (const auto& output : outputs)
        if (output->surface && output->surface->program == program.index) output->surface->whole = true;
    refresh(program);
    return true;
}

// The lock makes sure no refresh is using the screen when this returns. The surfaces stay up with
// their last picture.
void State::close(Program& program) {
    const std::lock_guard<std::mutex> held(lock);
    program.screen = nullptr;
}

// The end is passed to the queue first, so a program learns of it even when the gate gives no
// turn. The lock is taken only after that, which keeps frequent calls cheap.
void State::pump(Program& program, KeyboardQueue& queue) {
    if (endWasRequested() || endAll) queue.endRequested = true;
    const std::optional<PumpTurn> turn = program.pumpGate.turn(monotonicNow);
    if (!turn) return;
    const std::lock_guard<std::mutex> held(lock);
    // Draws at the end of a step, and in between once presentInterval has passed since the last
    // refresh, so long steps still show progress.
    if (turn->stepEnded || turn->now - program.lastPresent >= presentInterval) refresh(program);
}

// At the end of a step of the pacing: until a surface of the program can take the picture.
void State::waitForPicture(Program& program) {
    std::unique_lock<std::mutex> held(lock);
    // A buffer given back or a new configure arrives in the serving thread, whose signal after
    // each round has this looked at again. With no surface left for the program it sleeps here
    // until one comes or the end does.
    changed.wait(held, [&] { return endAll || endWasRequested() || canShow(program); });
}

// Waits for a key or the end. In the overlay a key press arrives as endAll, which is turned into
// the queue's end request here.
void State::waitForKey(Program& program, KeyboardQueue& queue) {
    std::unique_lock<std::mutex> held(lock);
    while (queue.empty() && !queue.endRequested) {
        if (endAll || endWasRequested()) {
            queue.endRequested = true;
            break;
        }
        // Done on every waking, so a resized or new surface gets its picture although the program
        // itself is standing still.
        if (canShow(program)) refresh(program);
        // Needs no condition of its own: a waking without cause just goes round the loop again.
        changed.wait(held);
    }
    program.pumpGate.waited(monotonicNow());
}

// The counters belong to the program's thread and need no lock; only the finished text, which draw
// reads, is stored under it.
void State::countFrame(Program& program) {
    if (!look.showFrameRate) return;
    // Counted from the end of the first frame on.
    const std::int64_t now = monotonicNow();
    if (program.rateStart == 0)
        program.rateStart = now;
    else
        ++program.framesCounted;
    // With 61 calls and the last one exactly a second after the first, 60 frames are counted and
    // the text is "  60.0 fps".
    if (program.framesCounted > 0 && now - program.rateStart >= rateInterval) {
        char text[32];
        // Divides by the time that really passed, not by the nominal second: 45 frames in 1.5
        // seconds give 30.0.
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
void State::switchBreakCheckingOff(Program& program) {
    const std::lock_guard<std::mutex> held(lock);
    if (program.breakCheckingOff) return;
    program.breakCheckingOff = true;
    // The qualified name is needed because the member of the same name hides the free function.
    if (breakCheckingUsers++ == 0) whirl::switchBreakCheckingOff(breakChecking);
}

void State::restoreBreakChecking(Program& program) {
    const std::lock_guard<std::mutex> held(lock);
    // Makes a second call harmless, which the destructor of LayerSaver relies on when it calls
    // this for every program.
    if (!program.breakCheckingOff) return;
    program.breakCheckingOff = false;
    if (--breakCheckingUsers == 0) whirl::restoreBreakChecking(breakChecking);
}

LayerSaver::LayerSaver(LayerLook look) : state(std::make_unique<State>(std::move(look))) {}

// Gives break checking back for programs that ended without doing so. Their threads must be
// finished by now, since their platforms refer to the State that goes next.
LayerSaver::~LayerSaver() {
    for (const auto& program : state->programs) state->restoreBreakChecking(*program);
}

// Connects, checks what the compositor offers and makes the first surfaces. On failure reason says
// what was missing. The lock is held throughout because the listeners run inside the round trips.
LayerConnection LayerSaver::connect(std::string& reason) {
    State& s = *state;
    const std::lock_guard<std::mutex> held(s.lock);
    if (s.display != nullptr) return LayerConnection::made;
    s.display = wl_display_connect(nullptr);
    if (s.display == nullptr) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        reason = std::string("cannot connect to a Wayland compositor (") +
                 (name != nullptr && *name != '\0' ? std::string("WAYLAND_DISPLAY is ") + name
                                                   : std::string("WAYLAND_DISPLAY is not set")) +
                 ")";
        return LayerConnection::noCompositor;
    }
    // Non-blocking, so neither a program's write nor the serving thread's read can hang while
    // holding the lock.
    s.wakeUp = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    s.registry = wl_display_get_registry(s.display);
    wl_registry_add_listener(s.registry, &registryListener, &s);
    // Once for the globals, once for what those bound meanwhile tell (formats, outputs, seat).
    if (wl_display_roundtrip(s.display) < 0 || wl_display_roundtrip(s.display) < 0) {
        reason = "the compositor's connection failed at once";
        return LayerConnection::noCompositor;
    }
    if (s.layerShell == nullptr) {
        reason = "the compositor offers no layer shell (wlr-layer-shell), which --layer needs";
        return LayerConnection::noCompositor;
    }
    if (s.compositor == nullptr || s.shm == nullptr || !s.sharesXrgb || s.wakeUp < 0) {
        reason = "the compositor offers no shared memory in XRGB8888 for the pictures";
        return LayerConnection::noCompositor;
    }
    if (!s.look.output.empty()) {
        std::string names;
        bool found = false;
        // Collects the names for the message as well, as in "there is no output DP-3 (there are
        // DP-1, HDMI-A-1)". An output bound below version 4 tells no name and is listed as
        // unnamed.
        for (const auto& output : s.outputs) {
            found = found || output->name == s.look.output;
            names += (names.empty() ? "" : ", ") + (output->name.empty() ? std::string("(unnamed)") : output->name);
        }
        if (!found) {
            reason = "--output: there is no output " + s.look.output + (names.empty() ? "" : " (there are " + names + ")");
            return LayerConnection::noOutput;
        }
    }
    // From here on outputDone makes surfaces. Outputs announced during the round trips are gone
    // through now; any others get theirs when their done comes.
    s.makesSurfaces = true;
    for (const auto& output : s.outputs)
        if (output->announced) s.outputDone(*output);
    // Replaces the initial input, so that its time starts with the surfaces and not at 0.
    s.input = OverlayInput(monotonicNow());
    wl_display_flush(s.display);
    return LayerConnection::made;
}

// Makes the programs up to the index as well: asking first for 2 makes 0, 1 and 2. The lists hold
// pointers, so references handed out earlier stay valid as they grow.
Platform& LayerSaver::program(int index) {
    State& s = *state;
    const std::lock_guard<std::mutex> held(s.lock);
    while (static_cast<int>(s.programs.size()) <= index) {
        auto side = std::make_unique<State::Program>();
        side->index = static_cast<int>(s.programs.size());
        side->pacer.speed = s.look.speed;
        s.platforms.push_back(std::make_unique<LayerProgram>(s, *side));
        s.programs.push_back(std::move(side));
    }
    return *s.platforms[static_cast<std::size_t>(index)];
}

// Runs the compositor's events until the end, then returns 0. When surfaces want more programs
// than the number given, it returns how many, and has to be called again with the new number to go
// on serving.
int LayerSaver::serve(int running) {
    State& s = *state;
    std::unique_lock<std::mutex> held(s.lock);
    for (;;) {
        if (endWasRequested()) s.endAll = true;
        // Also set when there is no display, so that programs started without a connection end
        // too.
        if (s.endAll || s.display == nullptr) {
            s.endAll = true;
            s.changed.notify_all();
            return 0;
        }
        if (const int wanted = s.wanted(); wanted > running) return wanted;
        // Preparing fails as long as events wait in the queue, so they are dispatched first;
        // otherwise the poll could sleep on events already received. Success obliges this round to
        // read or to cancel.
        while (wl_display_prepare_read(s.display) != 0)
            if (wl_display_dispatch_pending(s.display) < 0) {
                s.lose();
                return 0;
            }
        errno = 0;
        // A full socket is no error: the rest stays in the buffer, and the poll then also watches
        // for room to write.
        const bool sendsLater = wl_display_flush(s.display) < 0 && errno == EAGAIN;
        const int endSignal = endSignalDescriptor();
        pollfd watched[3] = {{wl_display_get_fd(s.display), static_cast<short>(POLLIN | (sendsLater ? POLLOUT : 0)), 0},
                             {s.wakeUp, POLLIN, 0},
                             {endSignal, POLLIN, 0}};
        // The programs draw and change the State while this thread sleeps; holding the lock here
        // would stop them all.
        held.unlock();
        // Before the programs have switched break checking off there is no signal's pipe to
        // watch: the wait then looks at the end's flag by the clock.
        poll(watched, endSignal >= 0 ? 3 : 2, endSignal >= 0 ? -1 : waitTimeoutMilliseconds);
        held.lock();
        if ((watched[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            // Only moves the events from the socket to the queue; the listeners run in the
            // dispatch further down.
            if (wl_display_read_events(s.display) < 0) {
                s.lose();
                return 0;
            }
        } else {
            // Gives up the read prepared above, as nothing came from the compositor.
            wl_display_cancel_read(s.display);
        }
        if ((watched[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            // Empties the counter, without which the poll would return at once every time. The
            // requests themselves go out with the flush of the next round.
            [[maybe_unused]] const ssize_t got = read(s.wakeUp, &count, sizeof count);
        }
        if (wl_display_dispatch_pending(s.display) < 0) {
            s.lose();
            return 0;
        }
        // Signalled after every round without asking what came: each waiting program checks its
        // own condition, be it a free buffer, a new size or the end.
        s.changed.notify_all();
    }
}

// Frees the programs from their waits; each finds endAll set and has its queue request the end at
// its next pump or wait for a key.
void LayerSaver::endPrograms() {
    const std::lock_guard<std::mutex> held(state->lock);
    state->endAll = true;
    state->changed.notify_all();
}

}  // namespace whirl
