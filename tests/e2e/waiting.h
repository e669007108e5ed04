#pragma once
// Waiting for what a window or a process shows, with a limit.
#include <chrono>
#include <functional>
#include <thread>

namespace whirl::e2e {

// Whether the condition held within the limit, looked at every 30 ms.
inline bool waitUntil(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
}

}  // namespace whirl::e2e
