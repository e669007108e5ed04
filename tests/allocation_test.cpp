// The running program allocates nothing but the five arm arrays of each new pattern. Every form
// of the global operator new and delete is replaced by one that counts while `counting` is set,
// and that can be told to fail one of the allocations it counts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/frame_loop.h"
#include "platform/memory/memory_display.h"
#include "screen_reading.h"
#include "services/lifecycle.h"
#include "services/services.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> releases{0};
std::atomic<long> failingAllocation{0};  // the counted allocation that fails; 0 for none

void* allocate(std::size_t size, std::size_t alignment = 0) {
    if (counting && ++allocations == failingAllocation) return nullptr;
    if (size == 0) size = 1;
    void* memory = nullptr;
    if (alignment > alignof(std::max_align_t))
        memory = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    else
        memory = std::malloc(size);
    return memory;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment = 0) {
    void* memory = allocate(size, alignment);
    if (!memory) throw std::bad_alloc();
    return memory;
}

void release(void* memory) {
    if (!memory) return;
    if (counting) ++releases;
    std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release(memory); }

namespace whirl {
namespace {

constexpr KeyPress escKey = KeyPress::character(characterCode::esc);
constexpr KeyPress enterKey = KeyPress::character(characterCode::enter);
constexpr KeyPress tabKey = KeyPress::character(characterCode::tab);

struct Tally {
    long allocations = 0;
    long releases = 0;
    friend bool operator==(const Tally&, const Tally&) = default;
};

// The counts since the previous take.
Tally take() { return {allocations.exchange(0), releases.exchange(0)}; }

std::ostream& operator<<(std::ostream& out, const Tally& tally) {
    return out << tally.allocations << " allocations, " << tally.releases << " releases";
}

// The whole program on the in-memory display; `onFrame` is called with the number of each
// completed frame and steers it with keys. Returns the display mode at the end.
template <typename OnFrame>
Integer runWithFrameHook(OnFrame onFrame) {
    MemoryDisplay display;
    display.clock = {12, 0, 0, 50};
    auto services = std::make_unique<Services>(display);
    auto state = std::make_unique<DrawingState>();
    long frames = 0;
    display.onFrameCompleted = [&] { onFrame(++frames, services->keyboard); };
    EXPECT_EQ(runProgram(*services, *state, startEngine), 0);
    counting = false;
    return static_cast<Integer>(state->traceMode);
}

TEST(Allocation, TheCounterSeesAllocations) {
    take();
    counting = true;
    int* volatile number = new int(7);
    delete number;
    counting = false;
    EXPECT_EQ(take(), (Tally{1, 1}));
}

TEST(Allocation, FramesInEveryModeAllocateNothing) {
    constexpr long framesPerMode = 150;
    Tally during;
    Integer lastMode = runWithFrameHook([&](long frame, KeyboardQueue& keyboard) {
        if (frame == 1) {
            take();
            counting = true;
        } else if (frame < 3 * framesPerMode && frame % framesPerMode == 0) {
            keyboard.push(tabKey);  // on to mode 1, then mode 2
        } else if (frame == 3 * framesPerMode) {
            counting = false;
            during = take();
            keyboard.push(escKey);
        }
    });
    EXPECT_EQ(lastMode, 2);
    EXPECT_EQ(during, (Tally{0, 0}));
}

TEST(Allocation, ANewPatternAllocatesOnlyItsFiveArrays) {
    constexpr long patterns = 12;
    constexpr long framesPerPattern = 25;
    // Reserved before counting starts: recording a tally must not allocate.
    std::vector<Tally> newPattern, frames;
    newPattern.reserve(patterns);
    frames.reserve(patterns);
    runWithFrameHook([&](long frame, KeyboardQueue& keyboard) {
        const long step = (frame - 1) % framesPerPattern;
        if (frame == 1) {
            take();
            counting = true;
        } else if (step == 1) {
            newPattern.push_back(take());  // the first frame of the pattern has completed
            return;
        } else if (step == 0) {
            frames.push_back(take());
        } else {
            return;
        }
        if (static_cast<long>(newPattern.size()) == patterns) {
            counting = false;
            keyboard.push(escKey);
            return;
        }
        // Every other pattern in the next mode, so that new patterns meet all three.
        if (frame % (2 * framesPerPattern) == 1) keyboard.push(tabKey);
        keyboard.push(enterKey);
    });
    ASSERT_EQ(newPattern.size(), static_cast<std::size_t>(patterns));
    for (std::size_t n = 0; n < newPattern.size(); ++n) {
        EXPECT_EQ(newPattern[n], (Tally{5, 5})) << "pattern " << n + 1;
        if (n < frames.size()) {
            EXPECT_EQ(frames[n], (Tally{0, 0})) << "frames of pattern " << n + 1;
        }
    }
}

// Whichever of the five arrays of a new pattern finds no memory, the run ends with the report
// "Out of memory" of the allocation's call site, the key wait, and status 0.
TEST(Allocation, ANewPatternWithoutMemoryEndsWithOutOfMemory) {
    for (long failing = 1; failing <= 5; ++failing) {
        SCOPED_TRACE("array " + std::to_string(failing) + " fails");
        MemoryDisplay display;
        display.clock = {12, 0, 0, 50};
        auto services = std::make_unique<Services>(display);
        auto state = std::make_unique<DrawingState>();
        long frames = 0, waits = 0;
        display.onFrameCompleted = [&] {
            if (++frames == 1) {
                take();
                failingAllocation = failing;
                counting = true;
                services->keyboard.push(enterKey);
            } else {
                services->keyboard.push(escKey);  // the allocation did not fail
            }
        };
        display.onWaitForKey = [&](KeyboardQueue& queue) {
            ++waits;
            queue.push(KeyPress::character('k'));
        };
        const int status = runProgram(*services, *state, startEngine);
        counting = false;
        failingAllocation = 0;
        const Tally tally = take();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(services->lifecycle.ending, Ending::error);
        EXPECT_EQ(services->lifecycle.pendingError, outOfMemory);
        EXPECT_EQ(tally.allocations, failing) << "nothing is allocated after the failure";
        EXPECT_EQ(frames, 1);
        EXPECT_EQ(waits, 1);
        // The new pattern cleared the screen: the report stands on row 2. Its block is that of
        // drawing_state.cpp (FNV-1a 0x04F806CC, folded), where the arrays are allocated.
        const std::string report = "Out of memory in module WHIRL    at address 0234:";
        EXPECT_EQ(readback::rowText(services->screen, 2).substr(0, report.size()), report);
        EXPECT_TRUE(readback::rowText(services->screen, 4).starts_with("Hit any key to return to system"));
    }
}

}  // namespace
}  // namespace whirl
