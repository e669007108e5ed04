/*
 * Shows pictures in a Wayland window through two pixel buffers in memory shared with the
 * compositor. Opening puts an event queue of its own on SDL's connection, binds the globals it
 * needs there and makes the buffers in device pixels. Each picture then goes through ready(),
 * image() and send() in that order. BufferPair records what each buffer lacks, so that image() can
 * bring the chosen one up to date from the other before the caller draws its changes. The
 * listeners write what the compositor tells into State whenever that queue is dispatched. Where
 * SDL has no Wayland driver, opening fails and the other methods do nothing.
 */
#include "platform/sdl/sdl_wayland_picture.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_WAYLAND)
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#endif

#include <algorithm>
#include <cstdlib>

#include "services/screen.h"

namespace whirl {

// Both buffers start out lacking the whole picture, as one area of the full size. drawn()
// recognises that single area and adds nothing to it.
void BufferPair::reset(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
    lastDrawn = 0;
    for (auto& areas : lacking) areas.assign(1, WindowArea{0, 0, width, height});
}

// Prefers the buffer drawn last, since it lacks nothing and needs no copying. With lastDrawn 0,
// (true, true) gives 0, (false, true) gives 1 and (false, false) gives -1, which the caller must
// check before using it as an index.
int BufferPair::choose(bool firstFree, bool secondFree) const {
    const bool free[2] = {firstFree, secondFree};
    if (free[lastDrawn]) return lastDrawn;
    return free[1 - lastDrawn] ? 1 - lastDrawn : -1;
}

const std::vector<WindowArea>& BufferPair::missing(int buffer) const {
    return lacking[static_cast<std::size_t>(buffer)];
}

// The buffer just drawn holds the newest picture, so its list empties, while the other falls
// behind by the same areas. The lists add up over several pictures when one buffer is drawn
// repeatedly, until the other is chosen and copied to.
void BufferPair::drawn(int buffer, const std::vector<WindowArea>& areas) {
    lastDrawn = buffer;
    lacking[static_cast<std::size_t>(buffer)].clear();
    std::vector<WindowArea>& other = lacking[static_cast<std::size_t>(1 - buffer)];
    const WindowArea all{0, 0, width, height};
    // A buffer that already lacks everything cannot lack more, so its list stays at one entry.
    if (other.size() == 1 && other.front() == all) return;
    other.insert(other.end(), areas.begin(), areas.end());
    // Past the limit one copy of the whole picture replaces the list, which keeps it from growing
    // while the same buffer is reused.
    if (other.size() > listedAreas) other.assign(1, all);
}

// Scales a length by scale / unitScale, rounding halves away from zero. If unitScale is 120, a
// length of 640 at scale 180 gives (115200 + 60) / 120 = 960. The sign is put back after rounding,
// so -640 gives -960. The product is formed in 64 bits because it can exceed an int.
int devicePixels(int length, std::uint32_t scale) {
    const long long scaled = static_cast<long long>(length) * scale;
    const long long rounded = (std::llabs(scaled) + unitScale / 2) / unitScale;
    return static_cast<int>(scaled < 0 ? -rounded : rounded);
}

// Compares the longer sides, so an output turned on its side gets the same scale although its mode
// is still given unturned. If unitScale is 120, a mode 2880 long shown as 1920 logical units gives
// (345600 + 960) / 1920 = 180.
std::uint32_t outputScale(int modeWidth, int modeHeight, int logicalWidth, int logicalHeight) {
    const long long device = std::max(modeWidth, modeHeight), logical = std::max(logicalWidth, logicalHeight);
    // Sizes are 0 until the compositor has described the output; this also keeps the division from
    // meeting a zero.
    if (device <= 0 || logical <= 0) return unitScale;
    return static_cast<std::uint32_t>((device * unitScale + logical / 2) / logical);
}

// Copies the areas to the same place in the other image, clipped to both images. The pitches count
// pixels, not bytes.
void copyAreas(const WindowImage& from, const WindowImage& to, const std::vector<WindowArea>& areas) {
    for (const WindowArea& area : areas) {
        const int left = std::max(area.x, 0), top = std::max(area.y, 0);
        const int right = std::min({area.x + area.width, from.width, to.width});
        const int bottom = std::min({area.y + area.height, from.height, to.height});
        // An area clipped away sideways would give std::copy an end before its start. One clipped
        // away vertically needs no check, as the row loop then does not run.
        if (right <= left) continue;
        for (int y = top; y < bottom; ++y) {
            const std::uint32_t* source = from.pixels + static_cast<std::size_t>(y) * from.pitch + left;
            std::copy(source, source + (right - left), to.pixels + static_cast<std::size_t>(y) * to.pitch + left);
        }
    }
}

#if defined(SDL_VIDEO_DRIVER_WAYLAND)

namespace {

constexpr std::uint32_t formatXrgb8888 = WL_SHM_FORMAT_XRGB8888;

}  // namespace

// Everything that exists while the picture is open. Its address, and those of its buffers and
// outputs, are handed to Wayland listeners as their data, so none of them may move while the
// listeners are in place.
struct WaylandPicture::State {
    SDL_Window* window = nullptr;
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;         // SDL's
    wl_event_queue* queue = nullptr;       // ours
    wl_display* displayWrapper = nullptr;  // the display, its events on our queue
    wl_surface* surfaceWrapper = nullptr;  // the surface, its frame callbacks on our queue
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    // Set by onFormat() during the second round trip in open(), which fails without it.
    bool hasFormat = false;
    bool damagesBuffer = false;  // the surface takes damage in buffer pixels

    // Device pixels: the viewport that shows the buffers at the window's size, and what tells
    // the scale.
    wp_viewporter* viewporter = nullptr;
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_manager_v1* fractionalScales = nullptr;
    wp_fractional_scale_v1* fractionalScale = nullptr;
    std::uint32_t preferredScale = 0;  // the compositor's for the surface; 0 until told
    zxdg_output_manager_v1* outputManager = nullptr;
    // One monitor: its mode in device pixels comes from wl_output, its logical position and size
    // from xdg-output. scale() needs both to work out a scale.
    struct Output {
        std::uint32_t name = 0;
        wl_output* output = nullptr;
        zxdg_output_v1* described = nullptr;
        int modeWidth = 0, modeHeight = 0;
        int x = 0, y = 0, logicalWidth = 0, logicalHeight = 0;
    };
    // Held by pointer because the listeners keep each Output's address, which has to survive the
    // vector growing or losing another entry.
    std::vector<std::unique_ptr<Output>> outputs;
    int windowWidth = 0, windowHeight = 0;            // the size the buffers were made for
    // These start at 0, so the first picture sent sets the viewport's destination.
    int destinationWidth = 0, destinationHeight = 0;  // the viewport's, as last committed

    struct Buffer {
        wl_buffer* buffer = nullptr;
        bool busy = false;  // attached, and not released by the compositor yet
    };
    std::array<Buffer, 2> buffers{};
    void* memory = nullptr;
    std::size_t memorySize = 0;
    int width = 0, height = 0;
    std::size_t pitch = 0;
    BufferPair pair;
    bool fresh = false;  // made, nothing drawn yet
    // The buffer that image() gave out and send() has yet to take back, or -1. Remaking the
    // buffers also withdraws it.
    int handedOut = -1;

    wl_callback* frame = nullptr;  // the last picture's, until the compositor has shown it
    std::array<std::uint32_t, 16> colours{};

    // The buffers lie one after the other in a single mapping. At 640 x 480 the second starts
    // 307200 pixels in, which is the 1228800 bytes that makeBuffers() gives the compositor as its
    // offset.
    WindowImage bufferImage(int index) const {
        auto* base = static_cast<std::uint32_t*>(memory) + static_cast<std::size_t>(index) * pitch * height;
        return {base, width, height, pitch};
    }

    // Leaves the state as if no buffers had been made, and does nothing harmful when there are
    // none. A destroyed wl_buffer delivers no more events, so a late release cannot mark a new
    // buffer free.
    void dropBuffers() {
        for (Buffer& held : buffers) {
            if (held.buffer != nullptr) wl_buffer_destroy(held.buffer);
            held = Buffer{};
        }
        if (memory != nullptr) munmap(memory, memorySize);
        memory = nullptr;
        memorySize = 0;
        width = height = 0;
        handedOut = -1;
    }

    bool makeBuffers(int newWidth, int newHeight);
    void readWithoutWaiting();
    void describe(Output& output);
    const Output* windowOutput() const;
    std::uint32_t scale() const;
};

namespace {

// Events of no interest still need a function: libwayland calls through the listener's entry and
// aborts on a null one.
void onOutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      const char*, const char*, std::int32_t) {}
void onOutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
    // A compositor may list other modes too; the scale depends on the one in use.
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* output = static_cast<WaylandPicture::State::Output*>(data);
    output->modeWidth = width;
    output->modeHeight = height;
}
void onOutputDone(void*, wl_output*) {}
void onOutputScale(void*, wl_output*, std::int32_t) {}
void onOutputText(void*, wl_output*, const char*) {}
const wl_output_listener outputListener{onOutputGeometry, onOutputMode, onOutputDone,
                                        onOutputScale,    onOutputText, onOutputText};

void onLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    auto* output = static_cast<WaylandPicture::State::Output*>(data);
    output->x = x;
    output->y = y;
}
void onLogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    auto* output = static_cast<WaylandPicture::State::Output*>(data);
    output->logicalWidth = width;
    output->logicalHeight = height;
}
void onDescribed(void*, zxdg_output_v1*) {}
void onDescribedText(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener describedListener{onLogicalPosition, onLogicalSize, onDescribed, onDescribedText,
                                                onDescribedText};

void onPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
    static_cast<WaylandPicture::State*>(data)->preferredScale = scale;
}
const wp_fractional_scale_v1_listener fractionalListener{onPreferredScale};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto* state = static_cast<WaylandPicture::State*>(data);
    // Binding above the advertised version is a protocol error, and the upper limit keeps out
    // events and behaviour of later versions that the listeners here do not expect.
    const auto bind = [&](const wl_interface& wanted, std::uint32_t highest) {
        return wl_registry_bind(registry, name, &wanted, std::min(version, highest));
    };
    if (state->shm == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0) {
        state->shm = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
    } else if (state->viewporter == nullptr && std::strcmp(interface, wp_viewporter_interface.name) == 0) {
        state->viewporter = static_cast<wp_viewporter*>(bind(wp_viewporter_interface, 1));
    } else if (state->fractionalScales == nullptr &&
               std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
        state->fractionalScales =
            static_cast<wp_fractional_scale_manager_v1*>(bind(wp_fractional_scale_manager_v1_interface, 1));
    } else if (state->outputManager == nullptr && std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        state->outputManager = static_cast<zxdg_output_manager_v1*>(bind(zxdg_output_manager_v1_interface, 2));
        // Globals come in no fixed order. Outputs announced before the manager are described now,
        // later ones as they are bound; describe() ignores whichever call comes too early.
        for (const auto& output : state->outputs) state->describe(*output);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<WaylandPicture::State::Output>();
        output->name = name;
        output->output = static_cast<wl_output*>(bind(wl_output_interface, 2));
        wl_output_add_listener(output->output, &outputListener, output.get());
        state->describe(*output);
        state->outputs.push_back(std::move(output));
    }
}

void dropOutput(WaylandPicture::State::Output& output) {
    if (output.described != nullptr) zxdg_output_v1_destroy(output.described);
    wl_output_destroy(output.output);
}

// The compositor names a removed global by number alone, so the number is looked up among the
// outputs; other globals match nothing and are left alone.
void onGlobalRemoved(void* data, wl_registry*, std::uint32_t name) {
    auto& outputs = static_cast<WaylandPicture::State*>(data)->outputs;
    for (auto at = outputs.begin(); at != outputs.end(); ++at)
        if ((*at)->name == name) {
            // The proxies go before the Output they point to, or a later event would write into
            // freed memory.
            dropOutput(**at);
            outputs.erase(at);
            return;
        }
}
const wl_registry_listener registryListener{onGlobal, onGlobalRemoved};

void onFormat(void* data, wl_shm*, std::uint32_t format) {
    if (format == formatXrgb8888) static_cast<WaylandPicture::State*>(data)->hasFormat = true;
}
const wl_shm_listener shmListener{onFormat};

// The compositor has stopped reading this buffer, so it may be drawn into again. The data is the
// Buffer itself, not the State.
void onRelease(void* data, wl_buffer*) { static_cast<WaylandPicture::State::Buffer*>(data)->busy = false; }
const wl_buffer_listener bufferListener{onRelease};

// A frame callback fires once and is then finished. Clearing the field is what lets ready() accept
// the next picture.
void onFrameDone(void* data, wl_callback* callback, std::uint32_t) {
    auto* state = static_cast<WaylandPicture::State*>(data);
    wl_callback_destroy(callback);
    if (state->frame == callback) state->frame = nullptr;
}
const wl_callback_listener frameListener{onFrameDone};

}  // namespace

bool WaylandPicture::State::makeBuffers(int newWidth, int newHeight) {
    // The old buffers go first, whatever follows. After a failure memory stays null, which makes
    // the next image() try again.
    dropBuffers();
    const std::size_t rowBytes = static_cast<std::size_t>(newWidth) * 4;
    const std::size_t bufferBytes = rowBytes * static_cast<std::size_t>(newHeight);
    // The protocol counts in 32-bit signed sizes.
    if (newWidth <= 0 || newHeight <= 0 || bufferBytes * 2 > 0x7FFFFFFFu) return false;
    const int file = memfd_create("whirl-picture", MFD_CLOEXEC);
    if (file < 0) return false;
    // Stays MAP_FAILED when the file cannot be enlarged, so one check below covers both failures.
    void* mapped = MAP_FAILED;
    if (ftruncate(file, static_cast<off_t>(bufferBytes * 2)) == 0)
        mapped = mmap(nullptr, bufferBytes * 2, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (mapped == MAP_FAILED) {
        ::close(file);
        return false;
    }
    // One pool holds both buffers: at 640 x 480 a row is 2560 bytes, a buffer 1228800 and the pool
    // 2457600.
    wl_shm_pool* pool = wl_shm_create_pool(shm, file, static_cast<std::int32_t>(bufferBytes * 2));
    ::close(file);  // the pool holds its own
    memory = mapped;
    memorySize = bufferBytes * 2;
    width = newWidth;
    height = newHeight;
    pitch = static_cast<std::size_t>(newWidth);
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        buffers[i].buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(i * bufferBytes), newWidth,
                                                      newHeight, static_cast<std::int32_t>(rowBytes), formatXrgb8888);
        wl_buffer_add_listener(buffers[i].buffer, &bufferListener, &buffers[i]);
    }
    // The buffers keep the memory after the pool goes.
    wl_shm_pool_destroy(pool);
    // New memory holds no picture, so the record of what is missing starts over along with it.
    pair.reset(newWidth, newHeight);
    fresh = true;
    return true;
}

// What the connection has for our queue, read in if nobody has yet, without waiting.
void WaylandPicture::State::readWithoutWaiting() {
    // A nonzero result means that events already wait in our queue; they are dispatched below
    // without reading. After a zero the read must be either carried out or cancelled, or other
    // threads reading this connection would be held up.
    if (wl_display_prepare_read_queue(display, queue) == 0) {
        pollfd watched{wl_display_get_fd(display), POLLIN, 0};
        // A timeout of 0 makes poll() report at once, so the read is tried only when there is
        // something to read.
        if (poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN) != 0)
            wl_display_read_events(display);
        else
            wl_display_cancel_read(display);
    }
    // Reading only sorts events into their queues; the listeners run here.
    wl_display_dispatch_queue_pending(display, queue);
}

void WaylandPicture::State::describe(Output& output) {
    // Called both when an output and when the manager appears, so it has to bear a missing manager
    // and an output that is described already.
    if (outputManager == nullptr || output.described != nullptr) return;
    output.described = zxdg_output_manager_v1_get_xdg_output(outputManager, output.output);
    zxdg_output_v1_add_listener(output.described, &describedListener, &output);
}

// The output that SDL has the window on, by its logical position; the only one where there is one.
const WaylandPicture::State::Output* WaylandPicture::State::windowOutput() const {
    // A single output needs no matching, so it serves even before its logical size is known.
    if (outputs.size() == 1) return outputs.front().get();
    const int shownOn = SDL_GetWindowDisplayIndex(window);
    SDL_Rect bounds{};
    if (shownOn < 0 || SDL_GetDisplayBounds(shownOn, &bounds) != 0) return nullptr;
    // SDL's display index says nothing about the order of our list, so position and size identify
    // the output. Without an exact match scale() falls back to unitScale.
    for (const auto& output : outputs)
        if (output->x == bounds.x && output->y == bounds.y && output->logicalWidth == bounds.w &&
            output->logicalHeight == bounds.h)
            return output.get();
    return nullptr;
}

// The compositor's own figure for the surface comes before one worked out from the output. Without
// a viewport nothing could shrink larger buffers to the window's size, so the scale stays at one
// to one.
std::uint32_t WaylandPicture::State::scale() const {
    if (viewport == nullptr) return unitScale;
    if (preferredScale != 0) return preferredScale;
    const Output* output = windowOutput();
    return output == nullptr
               ? unitScale
               : outputScale(output->modeWidth, output->modeHeight, output->logicalWidth, output->logicalHeight);
}

WaylandPicture::WaylandPicture() = default;
WaylandPicture::~WaylandPicture() { close(); }

// Opens on SDL's display and surface, which stay SDL's. Any earlier state is closed first, and
// each failure leaves the object closed.
bool WaylandPicture::open(SDL_Window* window, int width, int height) {
    close();
    SDL_SysWMinfo info;
    // SDL fills in the window information only for a caller that states the version it was built
    // with.
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND ||
        info.info.wl.display == nullptr || info.info.wl.surface == nullptr)
        return false;
    state = std::make_unique<State>();
    State& opened = *state;
    opened.window = window;
    opened.display = info.info.wl.display;
    opened.surface = info.info.wl.surface;
    // With a queue of its own, this code can dispatch its events without running SDL's listeners.
    opened.queue = wl_display_create_queue(opened.display);
    // Objects made through a wrapper start on the wrapper's queue. Setting the queue on SDL's own
    // proxies instead would take SDL's events away from it.
    opened.displayWrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(opened.display));
    opened.surfaceWrapper = static_cast<wl_surface*>(wl_proxy_create_wrapper(opened.surface));
    if (opened.queue == nullptr || opened.displayWrapper == nullptr || opened.surfaceWrapper == nullptr) {
        close();
        return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(opened.displayWrapper), opened.queue);
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(opened.surfaceWrapper), opened.queue);
    // Made through the wrapper, the registry is on our queue, and so is what is bound from it.
    // That leaves no moment when an event could land in SDL's queue.
    opened.registry = wl_display_get_registry(opened.displayWrapper);
    wl_registry_add_listener(opened.registry, &registryListener, &opened);
    // Once for the globals, once for what those bound meanwhile tell: the formats of the shared
    // memory, the outputs' modes and logical sizes.
    if (wl_display_roundtrip_queue(opened.display, opened.queue) < 0 || opened.shm == nullptr) {
        close();
        return false;
    }
    // The listener has to be in place before the second round trip, because libwayland discards
    // events for an object without one.
    wl_shm_add_listener(opened.shm, &shmListener, &opened);
    if (wl_display_roundtrip_queue(opened.display, opened.queue) < 0 || !opened.hasFormat) {
        close();
        return false;
    }
    // SDL bound the surface, so its version decides. Sending a request that the version lacks
    // would be a protocol error, which ends the whole connection.
    opened.damagesBuffer =
        wl_proxy_get_version(reinterpret_cast<wl_proxy*>(opened.surface)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
    // Without a viewport the buffers are the window's size whatever the scale.
    if (opened.viewporter != nullptr) {
        opened.viewport = wp_viewporter_get_viewport(opened.viewporter, opened.surface);
        if (opened.fractionalScales != nullptr) {
            opened.fractionalScale =
                wp_fractional_scale_manager_v1_get_fractional_scale(opened.fractionalScales, opened.surface);
            wp_fractional_scale_v1_add_listener(opened.fractionalScale, &fractionalListener, &opened);
        }
    }
    for (std::size_t i = 0; i < opened.colours.size(); ++i) {
        const RgbColour& c = screenPalette[i];
        // The top byte is unused in XRGB and stays 0. Red 0x12, green 0x34 and blue 0x56 give
        // 0x00123456.
        opened.colours[i] = std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
    }
    opened.windowWidth = width;
    opened.windowHeight = height;
    if (!opened.makeBuffers(devicePixels(width, opened.scale()), devicePixels(height, opened.scale()))) {
        close();
        return false;
    }
    return true;
}

// Takes down what open() made, objects before the managers they came from and the queue last,
// since the proxies are attached to it. It copes with a half-finished open() through the null
// checks, and a second call does nothing.
void WaylandPicture::close() {
    if (state == nullptr) return;
    State& open = *state;
    open.dropBuffers();
    if (open.frame != nullptr) wl_callback_destroy(open.frame);
    if (open.fractionalScale != nullptr) wp_fractional_scale_v1_destroy(open.fractionalScale);
    if (open.viewport != nullptr) wp_viewport_destroy(open.viewport);
    if (open.fractionalScales != nullptr) wp_fractional_scale_manager_v1_destroy(open.fractionalScales);
    if (open.viewporter != nullptr) wp_viewporter_destroy(open.viewporter);
    for (const auto& output : open.outputs) dropOutput(*output);
    if (open.outputManager != nullptr) zxdg_output_manager_v1_destroy(open.outputManager);
    if (open.shm != nullptr) wl_shm_destroy(open.shm);
    if (open.registry != nullptr) wl_registry_destroy(open.registry);
    if (open.surfaceWrapper != nullptr) wl_proxy_wrapper_destroy(open.surfaceWrapper);
    if (open.displayWrapper != nullptr) wl_proxy_wrapper_destroy(open.displayWrapper);
    if (open.queue != nullptr) wl_event_queue_destroy(open.queue);
    state.reset();
}

bool WaylandPicture::isOpen() const { return state != nullptr; }

// A new picture may start once the last one's frame callback has come and at least one buffer is
// free. The connection is read only while something stands in the way, and never waited for.
bool WaylandPicture::ready() {
    if (state == nullptr) return false;
    State& open = *state;
    if (open.frame != nullptr || (open.buffers[0].busy && open.buffers[1].busy)) open.readWithoutWaiting();
    return open.frame == nullptr && (!open.buffers[0].busy || !open.buffers[1].busy);
}

// Gives a buffer to draw the next picture into, already holding the last one unless it is marked
// unknown. The result is empty when closed, when no buffers can be made or when both are busy, so
// ready() comes first.
WaylandPicture::Buffer WaylandPicture::image(int width, int height) {
    if (state == nullptr) return {};
    State& open = *state;
    // The scale as last told, from what SDL's pump has read.
    wl_display_dispatch_queue_pending(open.display, open.queue);
    const std::uint32_t scale = open.scale();
    const int across = devicePixels(width, scale), down = devicePixels(height, scale);
    open.windowWidth = width;
    open.windowHeight = height;
    // The buffers are remade when the window's size or its scale changes, since either changes the
    // device pixels.
    if ((open.memory == nullptr || open.width != across || open.height != down) && !open.makeBuffers(across, down))
        return {};
    const int chosen = open.pair.choose(!open.buffers[0].busy, !open.buffers[1].busy);
    if (chosen < 0) return {};
    const WindowImage target = open.bufferImage(chosen);
    // Fresh buffers have no earlier picture to copy. Otherwise the other buffer is up to date
    // wherever this one lacks something; if this is the one drawn last, its list is empty and
    // nothing is copied.
    if (!open.fresh) copyAreas(open.bufferImage(1 - chosen), target, open.pair.missing(chosen));
    open.handedOut = chosen;
    return {target, open.fresh};
}

// While open, the reference points into the state and ends with close(). When closed it is a
// lasting table of zeros, so a reference can be returned either way.
const std::array<std::uint32_t, 16>& WaylandPicture::palette() const {
    static const std::array<std::uint32_t, 16> none{};
    return state ? state->colours : none;
}

// Takes back the buffer from image() and commits it if anything changed. The areas are in buffer
// pixels. Without a buffer handed out it does nothing, so one image() allows one send().
void WaylandPicture::send(const std::vector<WindowArea>& areas) {
    if (state == nullptr || state->handedOut < 0) return;
    State& open = *state;
    const int sent = open.handedOut;
    open.handedOut = -1;
    // Drawn into whether sent or not: it holds the last picture now.
    open.pair.drawn(sent, areas);
    open.fresh = false;
    // Nothing to show means no commit and no frame callback, so ready() is not held up by a
    // picture that was never sent.
    if (areas.empty()) return;
    State::Buffer& buffer = open.buffers[static_cast<std::size_t>(sent)];
    wl_surface_attach(open.surface, buffer.buffer, 0, 0);
    if (open.viewport != nullptr &&
        (open.destinationWidth != open.windowWidth || open.destinationHeight != open.windowHeight)) {
        // The destination is in the window's own units: a 960 x 720 buffer at scale 1.5 fills a
        // 640 x 480 window. It takes effect with the commit below and lasts, so it is sent again
        // only on a change.
        wp_viewport_set_destination(open.viewport, open.windowWidth, open.windowHeight);
        open.destinationWidth = open.windowWidth;
        open.destinationHeight = open.windowHeight;
    }
    // Damage in the window's own units would need scaling: the whole of it then.
    const bool scaled = open.width != open.windowWidth || open.height != open.windowHeight;
    // Older surfaces take damage in window units, which equal buffer pixels only when the two
    // sizes match.
    if (!open.damagesBuffer && scaled)
        wl_surface_damage(open.surface, 0, 0, open.windowWidth, open.windowHeight);
    else
        for (const WindowArea& area : areas)
            if (open.damagesBuffer)
                wl_surface_damage_buffer(open.surface, area.x, area.y, area.width, area.height);
            else
                wl_surface_damage(open.surface, area.x, area.y, area.width, area.height);
    // The request belongs to the next commit, so it has to come before it. Going through the
    // wrapper puts the callback on our queue, where ready() will find it.
    open.frame = wl_surface_frame(open.surfaceWrapper);
    wl_callback_add_listener(open.frame, &frameListener, &open);
    wl_surface_commit(open.surface);
    // From the commit on the compositor may read this memory, so image() must not hand it out
    // until onRelease() clears the mark.
    buffer.busy = true;
    // Requests gather in the client until flushed; nothing here waits on the connection
    // afterwards, which would otherwise send them.
    wl_display_flush(open.display);
}

#else

// Stands in where SDL has no Wayland driver, so that the owning pointer still has a complete type
// to destroy.
struct WaylandPicture::State {};
WaylandPicture::WaylandPicture() = default;
WaylandPicture::~WaylandPicture() = default;
// The refusal tells the caller to choose another way of showing the picture; the methods below
// then have nothing to work on.
bool WaylandPicture::open(SDL_Window*, int, int) { return false; }
void WaylandPicture::close() {}
bool WaylandPicture::isOpen() const { return false; }
bool WaylandPicture::ready() { return false; }
WaylandPicture::Buffer WaylandPicture::image(int, int) { return {}; }
const std::array<std::uint32_t, 16>& WaylandPicture::palette() const {
    static const std::array<std::uint32_t, 16> none{};
    return none;
}
void WaylandPicture::send(const std::vector<WindowArea>&) {}

#endif

}  // namespace whirl
