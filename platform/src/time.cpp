/*
 * Builds the real and the manual clock and advances time once per update. The update reads the
 * clock a single time, derives the real delta from the previous reading, and turns it into virtual
 * time and a number of fixed steps. It does nothing unless Clock, Time and FixedTime all exist.
 */
#include "platform/src/time.hpp"

#include <algorithm>
#include <thread>

namespace qz::platform {

Clock Clock::system() {
    return Clock{[] { return std::chrono::steady_clock::now(); }, [](Duration d) { std::this_thread::sleep_for(d); },
                 [] { std::this_thread::yield(); }};
}

ManualClock::ManualClock(Duration yield_step)
    : now_(std::make_shared<Instant>(Instant{} + std::chrono::hours(1))),
      slept_(std::make_shared<Duration>(0)),
      yields_(std::make_shared<uint64_t>(0)),
      yield_step_(yield_step) {}

// The closures share ownership of the state, so the returned clock keeps working after the
// ManualClock is gone, and advance() shows in it. The yield step is copied.
Clock ManualClock::clock() const {
    auto now = now_;
    auto slept = slept_;
    auto yields = yields_;
    auto step = yield_step_;
    return Clock{[now] { return *now; },
                 [now, slept](Duration d) {
                     *now += d;
                     *slept += d;
                 },
                 [now, yields, step] {
                     *now += step;
                     ++*yields;
                 }};
}

void time_update_system(World& world) {
    const Clock* clock = world.resource<Clock>();
    Time* time = world.resource_mut<Time>();
    FixedTime* fixed = world.resource_mut<FixedTime>();
    if (!clock || !time || !fixed) return;
    const Instant now = clock->now();
    if (!time->startup) time->startup = now;
    time->real_delta = time->last_update ? std::chrono::duration_cast<Duration>(now - *time->last_update) : Duration{0};
    time->last_update = now;
    time->real_elapsed += time->real_delta;

    TimeUpdateStrategy strategy;
    if (const auto* s = world.resource<TimeUpdateStrategy>()) strategy = *s;
    if (strategy.mode == TimeUpdateStrategy::Mode::FixedSteps) {
        time->delta = fixed->step * strategy.steps;
        fixed->steps_this_frame = strategy.steps;
    } else {
        // The cap bounds catch-up after a stall: with the default step, 250 ms yields 14 steps
        // from an empty overstep.
        time->delta = std::min<Duration>(time->real_delta, std::chrono::milliseconds(250));
        fixed->overstep += time->delta;
        // Whole steps are spent and the remainder carries over: 40 ms gives 2 steps and leaves
        // 6,666,666 ns for the next frame.
        const auto n = fixed->overstep / fixed->step;
        fixed->steps_this_frame = static_cast<uint32_t>(n);
        fixed->overstep -= fixed->step * n;
    }
    time->elapsed += time->delta;
}

}  // namespace qz::platform
