// Waits of a test on another thread, each with a deadline: a thread that
// never gets there fails the test instead of hanging the whole run.
#pragma once

#include <chrono>
#include <thread>

namespace qz::engine::test_support {

// How long a test waits for a loader thread before it gives up.
inline constexpr std::chrono::seconds kThreadWaitLimit{20};

// Polls `done` every millisecond until it holds; false once the deadline
// has passed without it.
template <class Done>
[[nodiscard]] bool wait_until(Done&& done, std::chrono::milliseconds limit = kThreadWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace qz::engine::test_support
