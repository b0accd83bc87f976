/*
 * Looks up what to do with a state code, builds a fresh hero record, turns the stick into a
 * heading and feeds the record to the digest. The state table is constant and searched by code;
 * everything else works on the Kep2Hero passed in. steer writes target_yaw, wanted_direction and
 * wanted_speed, and stick_points_away then compares target_yaw with the hero's yaw, so steer has
 * to run first in the same step. Angles are radians, and differences between them go through
 * kep2_wrap_angle before they are compared.
 */
#include "qz-game2/src/hero/hero_record.hpp"

#include <algorithm>
#include <cmath>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::game2 {

namespace {
using K = Kep2StateKind;
// Keeps the table rows short. The value is -1, which none of the carried-out rows uses as a group
// (they use 0, 1, 2, 4 and 12), so a test for one of those groups cannot match by accident.
constexpr int32_t U = kKep2UnknownGroup;
}  // namespace

// Takes off or adds one turn at most, which is enough for the difference of two wrapped angles.
// 4.0 becomes about -2.283, and pi itself becomes about -pi, so the upper end is left out and the
// lower one kept.
float kep2_wrap_angle(float a) {
    if (a >= kKep2Pi) return a - kKep2Pi - kKep2Pi;
    if (a < -kKep2Pi) return a + kKep2Pi + kKep2Pi;
    return a;
}

// Rows must stay in ascending code order, because kep2_state_row searches by halves. Codes may be
// left out, as 0x05 is. States 2 and 3 share group 1, so passing between them lets ticks_in_group
// run on. The codes are hexadecimal here and decimal in the step code: 0x0b is state 11 and 0x0e
// is state 14.
const std::array<Kep2StateRow, kKep2StateRows> kKep2StateTable = {{
    {0x00, 0, K::Stand, 1},
    {0x01, U, K::NotHandled, 0},
    {0x02, 1, K::Run, 1},
    {0x03, 1, K::Stand, 1},
    {0x04, 12, K::Stand, 1},
    {0x06, 2, K::Fall, 1},
    {0x07, 4, K::Jump, 1},
    {0x08, U, K::NotHandled, 0},
    {0x09, 4, K::Jump, 1},
    {0x0a, U, K::NotHandled, 0},
    {0x0b, 4, K::Jump, 1},
    {0x0c, U, K::NotHandled, 0}, {0x0d, U, K::NotHandled, 0},
    {0x0e, 4, K::Jump, 1},
    {0x0f, U, K::NotHandled, 0}, {0x10, U, K::NotHandled, 0}, {0x11, U, K::NotHandled, 0}, {0x12, U, K::NotHandled, 0},
    {0x13, U, K::NotHandled, 0}, {0x14, U, K::NotHandled, 0}, {0x15, U, K::NotHandled, 0}, {0x16, U, K::NotHandled, 0},
    {0x17, U, K::NotHandled, 0}, {0x18, U, K::NotHandled, 0}, {0x19, U, K::NotHandled, 0}, {0x1a, U, K::NotHandled, 0},
    {0x1b, U, K::NotHandled, 0}, {0x1c, U, K::NotHandled, 0}, {0x1d, U, K::NotHandled, 0}, {0x1e, U, K::NotHandled, 0},
    {0x1f, U, K::NotHandled, 0}, {0x22, U, K::NotHandled, 0}, {0x23, U, K::NotHandled, 0}, {0x24, U, K::NotHandled, 0},
    {0x25, U, K::NotHandled, 0}, {0x26, U, K::NotHandled, 0}, {0x27, U, K::NotHandled, 0}, {0x28, U, K::NotHandled, 0},
    {0x29, U, K::NotHandled, 0}, {0x2a, U, K::NotHandled, 0}, {0x2b, U, K::NotHandled, 0}, {0x2c, U, K::NotHandled, 0},
    {0x2e, U, K::NotHandled, 0}, {0x2f, U, K::NotHandled, 0}, {0x30, U, K::NotHandled, 0}, {0x31, U, K::NotHandled, 0},
    {0x32, U, K::NotHandled, 0}, {0x33, U, K::NotHandled, 0}, {0x34, U, K::NotHandled, 0}, {0x35, U, K::NotHandled, 0},
    {0x36, U, K::NotHandled, 0}, {0x37, U, K::NotHandled, 0}, {0x38, U, K::NotHandled, 0}, {0x39, U, K::NotHandled, 0},
    {0x3d, U, K::NotHandled, 0}, {0x3e, U, K::NotHandled, 0}, {0x3f, U, K::NotHandled, 0}, {0x40, U, K::NotHandled, 0},
    {0x41, U, K::NotHandled, 0}, {0x42, U, K::NotHandled, 0}, {0x43, U, K::NotHandled, 0}, {0x44, U, K::NotHandled, 0},
    {0x45, U, K::NotHandled, 0}, {0x46, U, K::NotHandled, 0}, {0x47, U, K::NotHandled, 0}, {0x48, U, K::NotHandled, 0},
    {0x49, U, K::NotHandled, 0}, {0x4a, U, K::NotHandled, 0}, {0x4b, U, K::NotHandled, 0}, {0x4d, U, K::NotHandled, 0},
    {0x4e, U, K::NotHandled, 0}, {0x5b, U, K::NotHandled, 0}, {0x60, U, K::NotHandled, 0}, {0x61, U, K::NotHandled, 0},
    {0x62, U, K::NotHandled, 0}, {0x63, U, K::NotHandled, 0}, {0x64, U, K::NotHandled, 0}, {0x65, U, K::NotHandled, 0},
    {0x66, U, K::NotHandled, 0}, {0x67, U, K::NotHandled, 0}, {0x6d, U, K::NotHandled, 0}, {0x6e, U, K::NotHandled, 0},
    {0x6f, U, K::NotHandled, 0}, {0x70, U, K::NotHandled, 0}, {0x71, U, K::NotHandled, 0}, {0x72, U, K::NotHandled, 0},
    {0x73, U, K::NotHandled, 0}, {0x74, U, K::NotHandled, 0}, {0x75, U, K::NotHandled, 0}, {0x76, U, K::NotHandled, 0},
    {0x77, U, K::NotHandled, 0}, {0x78, U, K::NotHandled, 0}, {0x79, U, K::NotHandled, 0}, {0x7a, U, K::NotHandled, 0},
    {0x7b, U, K::NotHandled, 0}, {0x7c, U, K::NotHandled, 0}, {0x7d, U, K::NotHandled, 0}, {0x7f, U, K::NotHandled, 0},
    {0x81, U, K::NotHandled, 0}, {0x82, U, K::NotHandled, 0}, {0x83, U, K::NotHandled, 0}, {0x85, U, K::NotHandled, 0},
    {0x86, U, K::NotHandled, 0}, {0x89, U, K::NotHandled, 0}, {0x8a, U, K::NotHandled, 0}, {0x8b, U, K::NotHandled, 0},
    {0x8c, U, K::NotHandled, 0}, {0x92, U, K::NotHandled, 0}, {0x93, U, K::NotHandled, 0},
}};

std::optional<Kep2StateRow> kep2_state_row(uint32_t code) {
    // The table is in ascending code order.
    const auto it = std::lower_bound(kKep2StateTable.begin(), kKep2StateTable.end(), code,
                                     [](const Kep2StateRow& r, uint32_t c) { return r.code < c; });
    // lower_bound gives the first row not below the code, so a gap lands on its neighbour: 0x05
    // finds the row of 0x06 and is turned away here. The end test comes first, since a code above
    // the last row has nothing to read.
    if (it == kKep2StateTable.end() || it->code != code) return std::nullopt;
    return *it;
}

Kep2Hero kep2_hero_new(const Kep2Vec3& position, float yaw) {
    Kep2Hero h;
    // All slots get the starting position, so a reader that looks back before the ring has filled
    // finds the hero standing where it began. The yaw ring starts with a count of 0 instead, and
    // the entry to state 11 falls back to the current yaw for that case.
    h.position_history.fill(position);
    h.position_count = 1;
    const float c = game::host::cos_f32(yaw);
    const float s = game::host::sin_f32(yaw);
    // The axes for yaw alone: yaw 0 gives forward (1, 0, 0) and side (0, 1, 0). The negative zero
    // is what kep2_st_rows gets from -sin(pitch) at pitch 0.
    h.rows = {{{c, s, -0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    h.position = position;
    h.yaw = yaw;
    h.target_yaw = yaw;
    h.wanted_direction = {1.0f, 0.0f, 0.0f};
    h.anim_speed = 1.0f;
    // Must not be 0 here: at 0 kep2_hero_set_state refuses most codes to a falling hero.
    h.spare_jumps = 8;
    h.fall_gravity = 0.0061111115f;
    h.air_drag = 0.0019444445f;
    h.capsule_height = h.capsule_target_height = 0.8f;
    h.capsule_lift = h.capsule_target_lift = 0.7f;
    h.capsule_radius = h.capsule_target_radius = 0.45f;
    h.height_above_ground = 32.0f;
    h.ground_normal = {0.0f, 0.0f, 1.0f};
    h.ground_material = -1;
    h.saved_forward_x = 1.0f;
    h.air_turn_limit = 0.2500114f;
    h.fall_limit = 0.8333333f;
    return h;
}

void steer(Kep2Hero& hero, const Kep2StepInput& in) { steer(hero, in, 1.0f); }

void steer(Kep2Hero& hero, const Kep2StepInput& in, float speed_scale) {
    float x = hero.stick_x;
    float y = hero.stick_y;
    const float length = game::host::sqrt_f32(x * x + y * y);
    // Only shortens. A d-pad diagonal (1, -1) becomes about (0.707, -0.707), so diagonals ask for
    // speed 1 and not 1.41, while a half-pushed stick keeps its length.
    if (length > 1.0f) {
        x = x / length;
        y = y / length;
    }
    // A centred stick has no angle, so the hero's own facing is the target. The turn is then 0 and
    // stick_points_away answers false.
    if (x == 0.0f && y == 0.0f) {
        hero.wanted_direction = hero.rows[0];
        hero.target_yaw = hero.yaw;
        hero.wanted_speed = 0.0f;
        return;
    }
    // Up on the stick is negative y, hence the signs: (0, -1) gives the camera's yaw, and (1, 0)
    // gives a quarter turn less.
    hero.target_yaw = kep2_wrap_angle(game::host::atan2_f32(-x, -y) + in.camera_yaw);
    const float across = in.flag ? x : -x;
    const Kep2Vec3& forward = in.camera_rows[0];
    const Kep2Vec3& side = in.camera_rows[1];
    // With y at -1 this is the camera's forward row, and with x at 1 and the flag clear it is the
    // side row reversed, which agrees with target_yaw. The flag mirrors this vector alone.
    for (size_t k = 0; k < 3; ++k) hero.wanted_direction[k] = across * side[k] - y * forward[k];
    hero.wanted_speed = game::host::sqrt_f32(x * x + y * y) * speed_scale;
}

// The two tests together take in turns above about 45 degrees to either side: a turn of 1.0 is
// 0.57 from a quarter turn and passes, one of 0.5 is 1.07 from it and fails. Both bounds are
// strict.
bool stick_points_away(const Kep2Hero& hero) {
    constexpr float kQuarter = 0.785398163f, kHalf = 1.57079637f;
    const float turn = std::fabs(kep2_wrap_angle(hero.target_yaw - hero.yaw));
    return std::fabs(kKep2Pi - turn) < kQuarter || std::fabs(turn - kHalf) < kQuarter;
}

// A field added to the record needs an entry here too, or two heroes that differ only in it give
// the same digest.
void digest_fields(game::Digest& d, const Kep2Hero& h) {
    d.add(h.reported_states, h.stick_x, h.stick_y, h.position_history, h.position_next, h.position_count,
          h.yaw_history, h.yaw_next, h.yaw_count, h.rows, h.position, h.roll, h.pitch, h.yaw, h.velocity,
          h.last_move, h.move_velocity, h.move_vertical, h.move_horizontal, h.slide_velocity, h.speed,
          h.horizontal_speed, h.forward_speed, h.slope_ratio, h.wanted_direction, h.target_yaw, h.turn_rate,
          h.turn_remainder, h.wanted_speed, h.ground_speed);
    d.add(h.ticks_in_state, h.ticks_in_group, h.ticks_in_sub_state, h.ticks_in_sequence, h.spare_jumps,
          h.stop_deceleration, h.fall_gravity, h.air_drag, h.capsule_height, h.capsule_lift, h.capsule_radius,
          h.capsule_radius_rate, h.capsule_target_height, h.capsule_target_lift, h.capsule_target_radius,
          h.contact_point, h.contact_normal, h.ground_point, h.ground_height, h.height_above_ground,
          h.ground_normal, h.slope_angle, h.last_ground_point, h.ground_material, h.ground_ticks,
          h.ground_snap_rate, h.push, h.carrier_velocity, h.stick_magnitude, h.previous_stick_magnitude);
    d.add(h.saved_forward_x, h.saved_forward_y, h.saved_forward_z, h.saved_yaw, h.anim_speed, h.state,
          h.sub_state, h.group, h.previous_state, h.previous_group, h.state_before, h.group_before,
          h.previous_state_ticks);
    d.add(h.jump_hold_ticks, h.rise_lift, h.jump_start_height, h.jump_start_point, h.jump_min_height,
          h.jump_max_height, h.jump_height, h.jump_cross_ticks, h.jump_gravity, h.apex_gravity, h.air_speed,
          h.speed_up_limit, h.slow_down_limit, h.touchdown_frame, h.restart_frame, h.apex_frame, h.rise_length,
          h.hold_length, h.timing_height, h.timing_speed, h.air_turn_limit, h.fall_limit, h.rise_given,
          h.rise_pending, h.land_lock, h.long_jump_direction, h.yaw_before_jump, h.jump_saved_facing,
          h.jump_saved_target_yaw, h.jump_saved_direction, h.launch_speed, h.forward_boost);
    d.add(h.anim_count, h.past_apex, h.landing_ticks, h.air_control, h.jump_flag_a, h.jump_flag_b,
          h.jump_allowed, h.no_grab, h.input_lock, h.airborne_ticks, h.airborne_probe_ticks, h.unused_flag_a,
          h.unused_flag_b, h.post_landing, h.contact, h.turn_in_place, h.skid, h.jump_clock);
}

}  // namespace qz::game2
