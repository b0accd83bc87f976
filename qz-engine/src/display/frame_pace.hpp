// Frame pacing: decouples the game's fixed 1/60 s steps from the display.
//
// Each frame, before the time update, `frame_pace_system` turns the real time
// since the last frame into a whole number of fixed steps (0 to 4) for the
// fixed-step schedule. At the end of the frame `frame_cap_system` optionally
// holds the frame back to the game's 60 Hz rhythm.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/src/app.hpp"
#include "platform/src/window.hpp"

namespace qz::engine {

struct FramePaceState {
    std::optional<platform::Instant> last_frame;
    std::optional<platform::Instant> next_deadline;
    std::optional<platform::Duration> cap_period;  // absent while the vertical sync paces
    double step_accumulator = 0.0;                 // in fixed steps
    double smoothed_frame_time = 1.0 / 60.0;       // seconds
    bool frame_cap = false;                        // also selects the rounding rule
    bool vsync_unreliable = false;                 // latched, never cleared
};

inline constexpr platform::Duration kDefaultCapPeriod{16'666'667};

// The steps for a frame that starts at `now`; updates the state.
uint32_t pace_frame(FramePaceState& state, platform::Instant now);

// The software cap period wanted for a monitor refresh rate in millihertz;
// nothing when the monitor's own vertical sync at about 60 Hz should pace.
std::optional<platform::Duration> wanted_cap_period(std::optional<uint32_t> refresh_millihertz);

// Holds the frame until its deadline, sleeping to 0.3 ms before it and
// yielding the rest.
void cap_frame(FramePaceState& state, std::optional<uint32_t> refresh_millihertz, const platform::Clock& clock);

void frame_pace_system(platform::World& world);
void frame_cap_system(platform::World& world);

class FramePacePlugin : public platform::Plugin {
public:
    std::string name() const override { return "FramePacePlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
