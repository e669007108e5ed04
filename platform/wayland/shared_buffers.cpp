/*
 * Draws a surface's pictures into two halves of one memory file and passes them to the compositor.
 * A round begins when ready() holds: image() picks a buffer and brings it up to the last picture,
 * the caller draws into it, and send() records the drawn areas and commits. BufferTurns keeps what
 * each buffer lacks. The listeners clear the busy flags and the frame pointer that ready() reads,
 * so drawing goes on only while the connection's events are dispatched.
 */
#include "platform/wayland/shared_buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>

#include "services/screen.h"

namespace whirl {

void BufferTurns::reset(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
    lastDrawn = 0;
    // One entry spanning the buffer stands for all of it; drawn() recognises that entry and adds
    // nothing to it.
    for (auto& areas : lacking) areas.assign(1, WindowArea{0, 0, width, height});
}

int BufferTurns::choose(bool firstFree, bool secondFree) const {
    const bool free[2] = {firstFree, secondFree};
    // The buffer drawn into last lacks nothing, so choosing it saves the copy.
    if (free[lastDrawn]) return lastDrawn;
    return free[1 - lastDrawn] ? 1 - lastDrawn : -1;
}

const std::vector<WindowArea>& BufferTurns::missing(int buffer) const {
    return lacking[static_cast<std::size_t>(buffer)];
}

void BufferTurns::drawn(int buffer, const std::vector<WindowArea>& areas) {
    lastDrawn = buffer;
    // Relies on image() having copied the missing areas across before the caller drew.
    lacking[static_cast<std::size_t>(buffer)].clear();
    std::vector<WindowArea>& other = lacking[static_cast<std::size_t>(1 - buffer)];
    const WindowArea all{0, 0, width, height};
    if (other.size() == 1 && other.front() == all) return;
    other.insert(other.end(), areas.begin(), areas.end());
    // Keeps the list bounded: 60 areas and 5 more make 65, which become one entry for the whole
    // buffer.
    if (other.size() > listedAreas) other.assign(1, all);
}

void copyImageAreas(const WindowImage& from, const WindowImage& to, const std::vector<WindowArea>& areas) {
    for (const WindowArea& area : areas) {
        const int left = std::max(area.x, 0), top = std::max(area.y, 0);
        // Clipped to both images: an area at x = -3, 10 wide, copies columns 0 to 6.
        const int right = std::min({area.x + area.width, from.width, to.width});
        const int bottom = std::min({area.y + area.height, from.height, to.height});
        // A reversed range would break std::copy; an empty range of rows just skips the loop.
        if (right <= left) continue;
        for (int y = top; y < bottom; ++y) {
            const std::uint32_t* source = from.pixels + static_cast<std::size_t>(y) * from.pitch + left;
            std::copy(source, source + (right - left), to.pixels + static_cast<std::size_t>(y) * to.pitch + left);
        }
    }
}

namespace {

// The listener holds the slot's address, so slots must not move while their buffers live.
void onRelease(void* data, wl_buffer*) { static_cast<SharedBuffers::Slot*>(data)->busy = false; }
const wl_buffer_listener releaseListener{onRelease};

void onFrameDone(void* data, wl_callback* callback, std::uint32_t) {
    // A callback fires once; nulling the pointer lets ready() pass and keeps drop() from
    // destroying it again.
    wl_callback_destroy(callback);
    *static_cast<wl_callback**>(data) = nullptr;
}
const wl_callback_listener frameListener{onFrameDone};

}  // namespace

SharedBuffers::~SharedBuffers() { drop(); }

const std::array<std::uint32_t, 16>& SharedBuffers::palette() {
    static const std::array<std::uint32_t, 16> colours = [] {
        std::array<std::uint32_t, 16> made{};
        for (std::size_t i = 0; i < made.size(); ++i) {
            const RgbColour& c = screenPalette[i];
            made[i] = std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
        }
        return made;
    }();
    return colours;
}

bool SharedBuffers::ready() const { return frame == nullptr && (!slots[0].busy || !slots[1].busy); }

// The second buffer starts width * height pixels in, with no padding between rows or buffers.
WindowImage SharedBuffers::slotImage(int index) const {
    auto* base = static_cast<std::uint32_t*>(memory) + static_cast<std::size_t>(index) * width * height;
    return {base, width, height, static_cast<std::size_t>(width)};
}

bool SharedBuffers::make(wl_shm* shm, int newWidth, int newHeight) {
    // The old buffers go first, so a failure below leaves no memory and the next image() tries
    // again.
    drop();
    const std::size_t rowBytes = static_cast<std::size_t>(newWidth) * 4;
    const std::size_t bufferBytes = rowBytes * static_cast<std::size_t>(newHeight);
    // The protocol counts in 32-bit signed sizes.
    if (shm == nullptr || newWidth <= 0 || newHeight <= 0 || bufferBytes * 2 > 0x7FFFFFFFu) return false;
    const int file = memfd_create("whirl-saver-picture", MFD_CLOEXEC);
    if (file < 0) return false;
    // Set beforehand so that a failed ftruncate and a failed mmap share one cleanup.
    void* mapped = MAP_FAILED;
    if (ftruncate(file, static_cast<off_t>(bufferBytes * 2)) == 0)
        mapped = mmap(nullptr, bufferBytes * 2, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (mapped == MAP_FAILED) {
        close(file);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, file, static_cast<std::int32_t>(bufferBytes * 2));
    close(file);  // the pool holds its own
    memory = mapped;
    memorySize = bufferBytes * 2;
    width = newWidth;
    height = newHeight;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        slots[i].buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(i * bufferBytes), newWidth,
                                                    newHeight, static_cast<std::int32_t>(rowBytes),
                                                    WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(slots[i].buffer, &releaseListener, &slots[i]);
    }
    // The buffers keep the memory after the pool goes.
    wl_shm_pool_destroy(pool);
    turns.reset(newWidth, newHeight);
    fresh = true;
    return true;
}

// Also destroys a frame callback still pending, which would otherwise write to `frame` later, and
// forgets the buffer handed out, so that a send() after it does nothing.
void SharedBuffers::drop() {
    for (Slot& slot : slots) {
        if (slot.buffer != nullptr) wl_buffer_destroy(slot.buffer);
        slot = Slot{};
    }
    if (memory != nullptr) munmap(memory, memorySize);
    memory = nullptr;
    memorySize = 0;
    width = height = 0;
    handedOut = -1;
    if (frame != nullptr) wl_callback_destroy(frame);
    frame = nullptr;
}

SharedBuffers::Buffer SharedBuffers::image(wl_shm* shm, int newWidth, int newHeight) {
    if ((memory == nullptr || width != newWidth || height != newHeight) && !make(shm, newWidth, newHeight)) return {};
    const int chosen = turns.choose(!slots[0].busy, !slots[1].busy);
    if (chosen < 0) return {};
    const WindowImage target = slotImage(chosen);
    // A fresh pair has no last picture to copy. Otherwise the source may still be held by the
    // compositor, which is fine as it is only read.
    if (!fresh) copyImageAreas(slotImage(1 - chosen), target, turns.missing(chosen));
    handedOut = chosen;
    return {target, fresh};
}

void SharedBuffers::send(wl_surface* surface, const std::vector<WindowArea>& areas, bool damageInBuffer) {
    if (handedOut < 0) return;
    const int sent = handedOut;
    handedOut = -1;
    // Drawn into whether sent or not: it holds the last picture now.
    turns.drawn(sent, areas);
    fresh = false;
    // With nothing committed the buffer stays free and no callback is awaited, so ready() is not
    // held up.
    if (areas.empty()) return;
    Slot& slot = slots[static_cast<std::size_t>(sent)];
    wl_surface_attach(surface, slot.buffer, 0, 0);
    for (const WindowArea& area : areas)
        if (damageInBuffer)
            wl_surface_damage_buffer(surface, area.x, area.y, area.width, area.height);
    if (!damageInBuffer) wl_surface_damage(surface, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF);
    // Asked for before the commit, since the request belongs to the surface state that the commit
    // applies.
    frame = wl_surface_frame(surface);
    wl_callback_add_listener(frame, &frameListener, &frame);
    wl_surface_commit(surface);
    slot.busy = true;
}

}  // namespace whirl
