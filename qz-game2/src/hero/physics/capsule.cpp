/*
 * Picks the capsule's target sizes from the hero's state and group, then eases the current sizes
 * toward them, so the collision shape doesn't jump when the state changes.
 */
#include "qz-game2/src/hero/physics/capsule.hpp"

#include <algorithm>
#include <cmath>

#include "qz-game/src/core/host_math.hpp"

namespace qz::game2 {

namespace {

float kep2_capsule_toward(float value, float target, float most) {
    return value + std::clamp(target - value, -most, most);
}

}  // namespace

void kep2_hero_capsule_update(Kep2Hero& h) {
    float height = 0.8f, lift = 0.7f, radius = 0.45f;
    if (h.state == 4) height = 0.35f;
    if (h.state == 6) {
        lift = 0.5f;
        height = 0.8f;
    }
    if (h.group == 17 || h.group == 18) {
        height = 0.0f;
        lift = 0.0f;
    }
    if (h.state == 124) radius = 0.8f;
    const auto row = kep2_state_row(h.state);
    const bool jumping = row && row->kind == Kep2StateKind::Jump;
    // Once the hold time is over and until the apex is passed, a jump takes its lift from the
    // hero's own rise_lift.
    if (jumping && h.ticks_in_state >= h.jump_hold_ticks && h.past_apex == 0) {
        lift = h.rise_lift;
        height = 0.8f;
    }
    h.capsule_target_height = height;
    h.capsule_target_lift = lift;
    h.capsule_target_radius = radius;

    if (h.contact != 0 && h.previous_group != 18) {
        const float dx = h.contact_point[0] - h.position[0];
        const float dy = h.contact_point[1] - h.position[1];
        // The targets are already stored by now; only the current sizes and the radius rate
        // freeze.
        if (game::host::sqrt_f32(dx * dx + dy * dy) <= h.capsule_radius * 0.5f) return;
    }
    h.capsule_height = kep2_capsule_toward(h.capsule_height, height, 0.02f);
    h.capsule_lift = kep2_capsule_toward(h.capsule_lift, lift, 0.02f);

    const float diff = radius - h.capsule_radius;
    const float span = std::fabs(diff);
    // Keeps 70 % of the old rate: from rest, 0.45 toward 0.8 starts at 0.02 × 0.35 = 0.007. The
    // second clamp below stops it passing the target.
    float rate = h.capsule_radius_rate - 0.3f * h.capsule_radius_rate + 0.02f * diff;
    rate = std::clamp(rate, -0.06666667f, 0.06666667f);
    rate = std::clamp(rate, -span, span);
    h.capsule_radius_rate = rate;
    h.capsule_radius = h.capsule_radius + rate;
    if (std::fabs(radius - h.capsule_radius) < 0.00066666666f) h.capsule_radius = radius;
}

}  // namespace qz::game2
