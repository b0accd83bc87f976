// Time, read from an injectable clock.
//
// The clock is a resource, so tests drive frames with exact instants and the
// frame cap's sleeps and yields advance a manual clock instead of blocking.
// Once a frame the time update (First, system `time_update_system`) reads the
// clock, advances real and virtual time and decides how many fixed steps of
// FixedTime::step the fixed-step schedule runs in this frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/src/world.hpp"

namespace qz::platform {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::nanoseconds;

struct Clock {
    std::function<Instant()> now;
    std::function<void(Duration)> sleep;
    std::function<void()> yield;

    static Clock system();
};

// A clock for tests: it moves only when told to, or when something sleeps
// on it (by the sleep) or yields (by `yield_step`).
class ManualClock {
public:
    explicit ManualClock(Duration yield_step = std::chrono::microseconds(50));
    Instant now() const { return *now_; }
    void advance(Duration d) { *now_ += d; }
    void set(Instant t) { *now_ = t; }
    // Total time spent in sleep calls, and the number of yields.
    Duration slept() const { return *slept_; }
    uint64_t yields() const { return *yields_; }
    Clock clock() const;

private:
    std::shared_ptr<Instant> now_;
    std::shared_ptr<Duration> slept_;
    std::shared_ptr<uint64_t> yields_;
    Duration yield_step_;
};

// How the time update advances the virtual clock this frame.
struct TimeUpdateStrategy {
    enum class Mode { Automatic, FixedSteps };
    // Automatic: virtual time follows real time (at most 250 ms a frame) and
    // the fixed step runs as often as the accumulated time allows.
    // FixedSteps: virtual time advances by exactly `steps` fixed steps.
    Mode mode = Mode::Automatic;
    uint32_t steps = 1;
};

struct Time {
    std::optional<Instant> startup;
    std::optional<Instant> last_update;  // instant of the previous time update
    Duration real_delta{0};
    Duration real_elapsed{0};
    Duration delta{0};    // virtual
    Duration elapsed{0};  // virtual
};

struct FixedTime {
    // 1/60 s rounded up, so that k steps never sum to less than k/60 s.
    Duration step{16'666'667};
    Duration overstep{0};          // Automatic mode's unspent time
    uint32_t steps_this_frame = 0;  // decided by the time update
    uint64_t steps_run = 0;         // fixed-step schedule runs so far
    Duration elapsed{0};            // steps_run × step
};

// The First-schedule system that reads the clock (registered by App).
void time_update_system(World& world);

}  // namespace qz::platform
