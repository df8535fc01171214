#pragma once
// Test support: waiting for a state that has no event to wait on.
#include <chrono>
#include <functional>
#include <thread>

namespace zenta_test {

// Waits for cond, looking again every few milliseconds; true once it holds,
// else its value at the limit.
inline bool Eventually(const std::function<bool()>& cond,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace zenta_test
