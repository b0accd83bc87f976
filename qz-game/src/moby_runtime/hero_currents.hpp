// What the currents of a level hand the hero's movement: the flow current's
// carried velocity, heading and pull, the water current's push and carry
// velocities with its claim on the hero, kept in the hero record and copied
// into every frame's hero snapshot (and back when the snapshot is applied).
// Plain single precision.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct HeroCurrents {
    // The flow current (the hero in phase 16).
    std::array<float, 4> flow_velocity{};
    std::array<float, 4> flow_velocity_saved{};  // the last steered velocity, decayed past the spline's end
    float flow_heading = 0.0f;
    float flow_pitch = 0.0f;
    float flow_speed = 0.0f;
    float flow_pull = 0.0f;
    int16_t flow_hold = 0;
    // The water current (the hero swimming or just out of the water).
    std::array<float, 4> push_velocity{};
    std::array<float, 4> carry_velocity{};
    float surface_limit = 0.0f;
    float claim_distance = 9999.0f;  // the distance of the current that has the hero this frame
    int16_t carry_timer = 0;
    friend bool operator==(const HeroCurrents&, const HeroCurrents&) = default;
};

}  // namespace qz::game
