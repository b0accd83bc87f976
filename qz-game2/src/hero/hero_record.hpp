// The second game's hero: its record, the input of one step, the state
// table that says which states the play mode carries out, and the stick
// steering the state logic and the physics share. Host floats throughout
// (plain f32 in the order written, maths through qz::game::host).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game {
class Digest;
}

namespace qz::game2 {

using Kep2Vec3 = std::array<float, 3>;
using Kep2Rows = std::array<Kep2Vec3, 3>;

inline constexpr float kKep2Pi = 3.14159274f;

// a - pi - pi from pi up, a + pi + pi below -pi, else a.
float kep2_wrap_angle(float a);

struct Kep2StepInput {
    const game::CollisionWorld& collision;
    const game::PadState& pad;
    float camera_yaw = 0.0f;
    Kep2Rows camera_rows{};  // forward, side, up
    uint8_t flag = 0;        // set: the stick is not negated
};

inline constexpr size_t kKep2HeroHistory = 32;

struct Kep2Hero {
    // Unported state codes already reported.
    std::vector<uint32_t> reported_states;
    // The left stick, or the d-pad when the stick is short.
    float stick_x = 0.0f, stick_y = 0.0f;
    std::array<Kep2Vec3, kKep2HeroHistory> position_history{};
    uint64_t position_next = 0;
    uint64_t position_count = 0;
    std::array<float, kKep2HeroHistory> yaw_history{};
    uint64_t yaw_next = 0;
    uint64_t yaw_count = 0;
    Kep2Rows rows{};  // forward, side, up
    Kep2Vec3 position{};
    float roll = 0.0f, pitch = 0.0f, yaw = 0.0f;
    Kep2Vec3 velocity{};  // for the next move
    Kep2Vec3 last_move{};
    Kep2Vec3 move_velocity{};  // along the last displacement
    Kep2Vec3 move_vertical{};
    Kep2Vec3 move_horizontal{};
    Kep2Vec3 slide_velocity{};
    float speed = 0.0f;
    float horizontal_speed = 0.0f;
    float forward_speed = 0.0f;  // along the facing, never negative
    float slope_ratio = 0.0f;    // vertical over horizontal displacement, -0.5 .. 0.5
    Kep2Vec3 wanted_direction{};
    float target_yaw = 0.0f;
    float turn_rate = 0.0f;
    float turn_remainder = 0.0f;
    float wanted_speed = 0.0f;
    float ground_speed = 0.0f;
    int32_t ticks_in_state = 0;
    int32_t ticks_in_group = 0;
    int32_t ticks_in_sub_state = 0;
    int32_t ticks_in_sequence = 0;
    int32_t spare_jumps = 0;
    float stop_deceleration = 0.0f;
    float fall_gravity = 0.0f;
    float air_drag = 0.0f;
    float capsule_height = 0.0f, capsule_lift = 0.0f, capsule_radius = 0.0f;
    float capsule_radius_rate = 0.0f;
    float capsule_target_height = 0.0f, capsule_target_lift = 0.0f, capsule_target_radius = 0.0f;
    Kep2Vec3 contact_point{};
    Kep2Vec3 contact_normal{};
    Kep2Vec3 ground_point{};
    float ground_height = 0.0f;
    float height_above_ground = 0.0f;  // 32 with nothing under the hero
    Kep2Vec3 ground_normal{};
    float slope_angle = 0.0f;
    Kep2Vec3 last_ground_point{};
    int32_t ground_material = 0;  // -1 none
    uint32_t ground_ticks = 0;
    float ground_snap_rate = 0.0f;
    Kep2Vec3 push{};  // added to the next move once
    Kep2Vec3 carrier_velocity{};
    float stick_magnitude = 0.0f;
    float previous_stick_magnitude = 0.0f;
    // The facing when the ground run began.
    float saved_forward_x = 0.0f, saved_forward_y = 0.0f, saved_forward_z = 0.0f, saved_yaw = 0.0f;
    float anim_speed = 0.0f;
    uint32_t state = 0;
    int32_t sub_state = 0;
    int32_t group = 0;
    uint32_t previous_state = 0;
    int32_t previous_group = 0;
    uint32_t state_before = 0;
    int32_t group_before = 0;
    int32_t previous_state_ticks = 0;
    // Jump.
    int32_t jump_hold_ticks = 0;
    float rise_lift = 0.0f;
    float jump_start_height = 0.0f;
    Kep2Vec3 jump_start_point{};
    float jump_min_height = 0.0f, jump_max_height = 0.0f, jump_height = 0.0f;
    int32_t jump_cross_ticks = 0;
    float jump_gravity = 0.0f;
    float apex_gravity = 0.0f;
    float air_speed = 0.0f;
    float speed_up_limit = 0.0f, slow_down_limit = 0.0f;
    float touchdown_frame = 0.0f, restart_frame = 0.0f, apex_frame = 0.0f;
    uint32_t rise_length = 0, hold_length = 0;
    float timing_height = 0.0f, timing_speed = 0.0f;
    float air_turn_limit = 0.0f;
    float fall_limit = 0.0f;
    float rise_given = 0.0f;
    float rise_pending = 0.0f;
    int32_t land_lock = 0;
    uint32_t long_jump_direction = 0;
    float yaw_before_jump = 0.0f;
    Kep2Vec3 jump_saved_facing{};
    float jump_saved_target_yaw = 0.0f;
    Kep2Vec3 jump_saved_direction{};
    float launch_speed = 0.0f;
    float forward_boost = 0.0f;
    // Flags and timers.
    int16_t anim_count = 0;  // predicted ticks until touchdown
    uint8_t past_apex = 0;
    uint8_t landing_ticks = 0;  // counts up to 255
    uint8_t air_control = 0;
    uint8_t jump_flag_a = 0, jump_flag_b = 0;
    uint8_t jump_allowed = 0;
    uint8_t no_grab = 0;
    int16_t input_lock = 0;  // counts down
    int16_t airborne_ticks = 0;
    int16_t airborne_probe_ticks = 0;
    uint8_t unused_flag_a = 0, unused_flag_b = 0;  // the carried-out states never set them
    uint8_t post_landing = 0;
    uint8_t contact = 0;
    uint8_t turn_in_place = 0;
    uint8_t skid = 0;
    uint8_t jump_clock = 0;  // 80 after entering a jump state, 0 after any other
};

// Every field in order, for the per-tick digests.
void digest_fields(game::Digest& d, const Kep2Hero& h);

// What the play mode does with a state: kind 0 ground stand, 1 ground run,
// 2 fall, 3 jump, 4 not handled.
enum class Kep2StateKind : uint8_t { Stand = 0, Run = 1, Fall = 2, Jump = 3, NotHandled = 4 };
struct Kep2StateRow {
    uint32_t code = 0;
    int32_t group = 0;
    Kep2StateKind kind = Kep2StateKind::NotHandled;
    uint8_t ported = 0;
};
inline constexpr size_t kKep2StateRows = 109;
// The group of a state the play mode does not carry out: not known, and never
// read (no carried-out state enters one).
inline constexpr int32_t kKep2UnknownGroup = -1;
extern const std::array<Kep2StateRow, kKep2StateRows> kKep2StateTable;
// The row of a code; none for a code not in the table.
std::optional<Kep2StateRow> kep2_state_row(uint32_t code);

// A hero standing at `position` facing `yaw`, in state 0.
Kep2Hero kep2_hero_new(const Kep2Vec3& position, float yaw);

// The stick through the camera: wanted direction, target yaw and wanted
// speed (times `speed_scale`).
void steer(Kep2Hero& hero, const Kep2StepInput& in);
void steer(Kep2Hero& hero, const Kep2StepInput& in, float speed_scale);

// The stick points backwards or sideways of the facing.
bool stick_points_away(const Kep2Hero& hero);

}  // namespace qz::game2
