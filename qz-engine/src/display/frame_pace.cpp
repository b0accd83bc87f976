/*
 * Turns the real time between frames into a whole number of 1/60 s steps, and can hold a frame
 * back to keep that rhythm. At the start of a frame the step count comes from the clock plus a
 * carried remainder and goes to the time update; at the end the cap waits for a deadline. Both
 * halves share one FramePaceState: the first keeps the smoothed frame time by which the second
 * judges whether vertical sync really paces. The plug-in picks the halves when it is built.
 */
#include "qz-engine/src/display/frame_pace.hpp"

#include <algorithm>
#include <cmath>

#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/settings/env.hpp"

namespace qz::engine {

using namespace qz::platform;

namespace {

constexpr double kFixedStep = 1.0 / 60.0;
constexpr double kFrameTimeClamp = 1.0 / 15.0;
constexpr double kSmoothing = 0.05;
constexpr double kMostSteps = 4.0;
constexpr double kRescue = 0.25;
constexpr double kReferenceHz = 60.0;
constexpr double kRefreshTolerance = 1.5;
constexpr double kVsyncTrustLimit = 0.016166666666666666;
constexpr Duration kSleepMargin{300'000};

double seconds(Duration d) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
    return double(secs.count()) + double((d - secs).count()) / 1e9;
}

}  // namespace

uint32_t pace_frame(FramePaceState& s, Instant now) {
    const std::optional<Instant> previous = s.last_frame;
    s.last_frame = now;
    // The first frame has no interval to measure, so it gets one step and leaves the accumulator
    // alone.
    if (!previous) return 1;
    const double dt = seconds(now - *previous);
    s.smoothed_frame_time += (std::min(dt, kFrameTimeClamp) - s.smoothed_frame_time) * kSmoothing;
    s.step_accumulator += dt / kFixedStep;
    double m, lower, upper;
    if (s.frame_cap) {
        m = std::max(std::round(s.step_accumulator), 0.0);
        // With the cap, an accumulator of 0.3 rounds to 0 but still gives one step; the -0.7 left
        // over is then held at -0.5.
        if (m == 0.0 && s.step_accumulator > kRescue) m = 1.0;
        lower = -0.5, upper = 0.5;
    } else {
        m = std::floor(s.step_accumulator);
        lower = 0.0, upper = 1.0;
    }
    const double u = std::min(m, kMostSteps);
    // Time beyond the step limit is dropped, not owed: after 10 steps' worth without the cap, 4
    // run and the remaining 6 shrink to 1.
    s.step_accumulator = std::min(upper, std::max(lower, s.step_accumulator - u));
    return static_cast<uint32_t>(u);
}

std::optional<Duration> wanted_cap_period(std::optional<uint32_t> refresh_millihertz) {
    if (!refresh_millihertz) return kDefaultCapPeriod;
    const double hz = *refresh_millihertz / 1000.0;
    if (!(hz > 1.0)) return kDefaultCapPeriod;
    // Finds how many refreshes make up one 60 Hz frame: 119880 mHz gives k = 2 at 59.94 Hz and a
    // period of 16683350 ns, while 144 Hz gives 72 Hz and falls back to the default.
    const double k = std::round(hz / kReferenceHz);
    if (k < 1 || std::abs(hz / k - kReferenceHz) >= kRefreshTolerance) return kDefaultCapPeriod;
    if (k == 1) return std::nullopt;
    return Duration(static_cast<int64_t>(std::llround(k / hz * 1e9)));
}

void cap_frame(FramePaceState& s, std::optional<uint32_t> refresh_millihertz, const platform::Clock& clock) {
    std::optional<Duration> period = wanted_cap_period(refresh_millihertz);
    if (!period) {
        // A display that gets here refreshes below 61.5 Hz, about 16.26 ms a frame, so a shorter
        // average means the sync is not holding frames back.
        if (s.smoothed_frame_time < kVsyncTrustLimit) s.vsync_unreliable = true;
        if (s.vsync_unreliable) {
            period = kDefaultCapPeriod;
        } else {
            s.cap_period.reset();
            s.next_deadline.reset();
            return;
        }
    }
    if (!s.cap_period || *s.cap_period != *period) {
        s.cap_period = period;
        s.next_deadline.reset();
    }
    const Instant now = clock.now();
    Instant target = now;
    // A frame more than one period late does not try to catch up.
    if (s.next_deadline && *s.next_deadline + *period > now) target = *s.next_deadline;
    if (target > now + kSleepMargin) clock.sleep(target - now - kSleepMargin);
    while (clock.now() < target) clock.yield();
    // Counted from the target and not from the time of waking, so oversleeping does not add up
    // over frames.
    s.next_deadline = target + *period;
}

void frame_pace_system(World& world) {
    auto* state = world.resource_mut<FramePaceState>();
    const auto* clock = world.resource<platform::Clock>();
    auto* strategy = world.resource_mut<TimeUpdateStrategy>();
    if (!state || !clock || !strategy) return;
    strategy->mode = TimeUpdateStrategy::Mode::FixedSteps;
    strategy->steps = pace_frame(*state, clock->now());
}

void frame_cap_system(World& world) {
    auto* state = world.resource_mut<FramePaceState>();
    const auto* clock = world.resource<platform::Clock>();
    if (!state || !clock) return;
    const auto* monitor = world.resource<PrimaryMonitor>();
    cap_frame(*state, monitor ? monitor->refresh_millihertz : std::nullopt, *clock);
}

void FramePacePlugin::build(App& app) {
    if (deterministic_mode()) {
        // Frame-exact mode fixes one step per frame itself; only the cap may be asked for.
        if (!env_counts_as("QZ_FRAME_CAP", "1")) return;
        app.insert_resource(FramePaceState{.frame_cap = true});
        app.add_system(schedule::Last, make_system("frame_cap_system", frame_cap_system));
        return;
    }
    const bool cap = !env_counts_as("QZ_FRAME_CAP", "0") && !env_counts_as("QZ_NOVSYNC", "1");
    app.insert_resource(FramePaceState{.frame_cap = cap});
    app.insert_resource(TimeUpdateStrategy{TimeUpdateStrategy::Mode::FixedSteps, 1});
    // Has to come before the time update, which would otherwise work with the previous frame's
    // step count.
    app.add_system(schedule::First, make_system("frame_pace_system", frame_pace_system).before(system_name::TimeUpdate));
    if (cap) app.add_system(schedule::Last, make_system("frame_cap_system", frame_cap_system));
}

}  // namespace qz::engine
