// The entry of the rail grind, the Reradazozi and the cable slide (group 8:
// 40-43, 63, 66, 112, 113, 116): the kind and activity, the grind and cable
// values seeded from the hero's motion along the path, the two grind jumps
// with their heights and gravity, the alternating wrench swings and the
// animations. Native single precision with sanitised reads and flushed
// stores.
#include <algorithm>
#include <vector>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/hero/boots/rail_search.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hit_surface.hpp"
#include "qz-game/src/hero/jump/falls_jumps.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/hero/wrench_table.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

namespace {

using host_words::f;
using native::in;
using native::out;
using step_helpers::start;

// The hero's last movement toward the point 1.0 further along the path (the
// path position itself is not moved); none without the path.
std::optional<float> grind_speed_toward(const HeroRecord& hero, const HeroFrameArgs& args,
                                        const std::optional<uint64_t>& path, const SplineCursor& position,
                                        uint8_t mode) {
    // An empty result means there is no usable direction, and each caller has its own fallback for
    // the speed.
    if (!args.ctx().rails || !path) return std::nullopt;
    const std::vector<formats::GrindPath>& paths = *args.ctx().rails;
    if (*path >= paths.size()) return std::nullopt;
    const std::vector<SplinePoint> spline = rail_points(paths[*path]);
    SplineCursor cursor = position;
    const SplineSample ahead = spline_point_at(spline, spline.size(), mode != 0, 1.0f, cursor);
    const native::V3 d{ahead.point.x - in(hero.position.x), ahead.point.y - in(hero.position.y),
                       ahead.point.z - in(hero.position.z)};
    const float length = host::sqrt_f32(native::dot(d, d));
    // A point this close gives no reliable direction, and the division below would blow up; the
    // negated form also rejects a NaN length.
    if (!(length > 0.001f)) return std::nullopt;
    const native::V3 u{d.x / length, d.y / length, d.z / length};
    const native::V3 m = native::in3(hero.frame_displacement);
    // Projects the last displacement onto the path direction: a move of (0.1, 0, 0) along (0.6,
    // 0.8, 0) gives 0.06. Motion against the path gives a negative value. The grouping of the sum
    // affects rounding.
    return u.z * m.z + (u.y * m.y + u.x * m.x);
}

// The pointer is tested before the item class is read, so an empty hand gives false.
bool wrench_in_hand(const HeroRecord& hero) {
    return hero.held_item_tag == 2 && hero.held_item && hero.held_item->held_item_class == 71;
}

void held_wrench_anim(HeroRecord& hero, uint32_t start_frame, uint8_t sequence, uint32_t blend) {
    hero.held_model_anim_request = 1;
    hero.held_model_anim_start_frame = start_frame;
    hero.held_model_anim_seq = sequence;
    hero.held_model_anim_blend = blend;
}

// Serves both 41 and 42. The common jump entry runs first, so the values written below it are the
// ones that stand.
void grind_jump_entry(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim) {
    hero_jump_common_entry(hero, args.rng());
    hero.activity_code = 3;
    hero.jump_apex_anim_time = f(18.0f);
    if (state == 41) {
        hero.jump_land_anim_time = f(28.0f);
        hero.jump_land_anim_frame = f(14.0f);
        hero.jump_low_capsule_frame = 5;
        hero.jump_hold_steps = 17;
        Ps2Float gravity = f(0.0075f), low = f(2.4f), high = f(2.45f);
        // On this surface the jump is far higher and gravity about half. Within 10 units of one
        // fixed spot it is higher still: at (331, 104, 150) the distance is 5, so the base height
        // is 7.8 instead of 7.1.
        if (hero.surface_flags[surface_flag::kSurface5] != 0) {
            gravity = f(0.003888889f);
            const float dx = in(hero.position.x) - 331.0f, dy = in(hero.position.y) - 104.0f,
                        dz = in(hero.position.z) - 145.0f;
            const bool near = host::sqrt_f32(dx * dx + dy * dy + dz * dz) < 10.0f;
            low = near ? f(7.7999997f) : f(7.0999999f);
            high = near ? f(7.8499994f) : f(7.1499996f);
        }
        // The jump begins at the low height; the high one, 0.05 above it, is stored as the
        // maximum.
        hero.jump_height = low;
        hero.jump_base_height = low;
        hero.jump_max_height = high;
        hero.jump_gravity = gravity;
        hero.jump_low_capsule_bottom = f(0.8f);
        hero.state_kind = hero_kind::kGrind;
        hero.grind_jump_flag = 0;
        if (start_anim) start(hero, args, 5.0f, 80, 4);
        return;
    }
    // The rail switch uses fixed values and does not look at the surface flags.
    hero.jump_land_anim_time = f(31.0f);
    hero.jump_land_anim_frame = f(14.0f);
    hero.jump_height = f(2.5f);
    hero.jump_base_height = f(2.5f);
    hero.jump_max_height = f(2.55f);
    hero.jump_low_capsule_frame = 2;
    hero.jump_low_capsule_bottom = f(0.8f);
    hero.jump_hold_steps = 10;
    hero.jump_gravity = f(0.0066666668f);
    hero.state_kind = hero_kind::kGrind;
    hero.grind_jump_flag = 0;
    if (!start_anim) return;
    // Heading from the old rail point to the new one. More than a quarter turn from the hero's yaw
    // picks sequence 31, otherwise 30: with yaw 0, a heading of 2.0 gives 31 and 1.0 gives 30.
    const float h = host::atan2_f32(in(hero.grind_switch_to[1]) - in(hero.grind_switch_from[1]),
                                    in(hero.grind_switch_to[0]) - in(hero.grind_switch_from[0]));
    const bool away = ps2::kHalfPi < formats::angle_diff_abs(hero.rotation.z, out(h));
    start(hero, args, 5.0f, away ? 31 : 30);
}

}  // namespace

EnterOutcome grind_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                         uint32_t previous_phase) {
    switch (state) {
        case 40: {
            hero.activity_code = 3;
            hero.state_fx_code = 104;
            hero.grind_direction = 1;
            hero.grind_angle_offset = f(-1.5707964f);
            hero.grind_rail_frames = 0;
            // Coming from another state of the grind kind, such as a grind jump or a wrench swing,
            // keeps the switch side and both speeds, so momentum survives. Only a new grind resets
            // them.
            const bool fresh = hero.prev_state_kind != hero_kind::kGrind;
            if (fresh) {
                hero.grind_switch_side = -1;
                hero.grind_slope_speed = ps2::kZero;
                hero.grind_entry_speed = ps2::kZero;
            }
            hero.grind_requests = {0, 0};
            hero.grind_step_count = 0;
            hero.state_kind = hero_kind::kGrind;
            // A new grind takes its speed from the hero's motion along the rail; it may be
            // negative, and it stays zero when no direction can be found.
            if (fresh)
                if (const auto s = grind_speed_toward(hero, args, hero.grind_path, hero.grind_path_position,
                                                      hero.grind_path_mode))
                    hero.grind_entry_speed = out(*s);
            if (start_anim) start(hero, args, 6.0f, 49);
            return EnterOutcome::Done;
        }
        case 41:
        case 42:
            // Refused before this function has written anything to the hero for the jump.
            if (hero.jump_block != 0) return step_helpers::enter_refused(hero, previous_phase);
            grind_jump_entry(hero, args, state, start_anim);
            return EnterOutcome::Done;
        case 43: {
            hero.state_kind = hero_kind::kGrind;
            hero.attack_reserved = ps2::kZero;
            // Repeated swings alternate: the first is 0, a second straight after it is 1, the next
            // 0 again. The step picks body sequence 78 or 79 and the matching wrench sequence 12
            // or 13.
            hero.wrench_combo_step = hero.prev_state == 43 && hero.wrench_combo_step == 0 ? 1 : 0;
            const auto step = static_cast<uint8_t>(hero.wrench_combo_step);
            if (start_anim) {
                start(hero, args, 4.0f, static_cast<uint8_t>(78 + step));
                if (wrench_in_hand(hero)) held_wrench_anim(hero, 0, static_cast<uint8_t>(12 + step), 4);
            }
            return EnterOutcome::Done;
        }
        case 63: return hero_walk_enter(hero, args, 63, start_anim);
        case 66:
            hero.state_kind = hero_kind::kGrind;
            hero.activity_code = 0;
            // Health is taken only when grind_rail_frames is zero, and it stops at 0.
            if (hero.grind_rail_frames == 0) hero.health = std::max(strict_sub(hero.health, 1), 0);
            hero.hurt_countdown = 77;
            hero.grind_hurt_speed = f(0.041666668f);
            // Slows a fast grind but never speeds up a slow one: 0.2 becomes about 0.0417, while
            // 0.01 is kept.
            hero.grind_entry_speed = out(std::min(in(hero.grind_entry_speed), 0.041666668f));
            hero.grind_slope_speed = ps2::kZero;
            // The clearing must come before the upward speed is set below, or it would wipe it
            // out.
            hero.velocity = {};
            hero.frame_displacement = {};
            hero.velocity.z = f(0.16666667f);
            if (start_anim) start(hero, args, -3.0f, 16, 2);
            return EnterOutcome::Done;
        case 112: {
            hero.state_kind = hero_kind::kAttack;
            hero.attack_reserved = ps2::kZero;
            const int32_t s = std::clamp(hero.wrench_combo_step, 0, 6);
            // The first swing is step 5, one chained to it is 6, and since 6 is not in the list
            // the next is 5 again. A step left at 0, 3 or 4 by a previous 112 also chains to 6.
            const bool chained = hero.prev_state == 112 && (s == 0 || s == 3 || s == 4 || s == 5);
            hero.wrench_combo_step = chained ? 6 : 5;
            if (start_anim) {
                // The row's kind offsets both the body and the wrench sequence, and both get the
                // same first frame and blend, so the wrench stays in time with the arm.
                const auto k = static_cast<uint8_t>(wrench_swing_row(hero.wrench_combo_step).kind);
                const int32_t first = hero.wrench_combo_step == 5 ? 1 : 0;
                start(hero, args, 5.0f, static_cast<uint8_t>(92 + k), first);
                if (wrench_in_hand(hero))
                    held_wrench_anim(hero, static_cast<uint32_t>(first), static_cast<uint8_t>(12 + k), 5);
            }
            return EnterOutcome::Done;
        }
        case 113:
            hero.state_kind = hero_kind::kWalk;
            hero.activity_code = 0;
            if (start_anim) {
                // From state 4 the hop starts one frame later and blends faster than from
                // elsewhere.
                if (hero.prev_state == 4)
                    start(hero, args, 5.0f, 94, 2);
                else
                    start(hero, args, 8.0f, 94, 1);
            }
            return EnterOutcome::Done;
        case 116: {
            hero.activity_code = 3;
            hero.state_kind = hero_kind::kCable;
            hero.item_stowed = 1;
            hero.state_fx_code = 104;
            // Must be zero on entry: a count left from an earlier slide would make the move coast
            // at once and the check end the slide.
            hero.cable_end_frames = 0;
            hero.cable_follow_speed = ps2::kZero;
            // Without a usable cable direction, the cable speed already stored is the one halved
            // below.
            if (const auto s =
                    grind_speed_toward(hero, args, hero.cable_path, hero.cable_path_position, hero.cable_path_mode))
                hero.cable_speed = out(*s);
            // Half of the speed along the cable is kept and backward motion becomes a standstill:
            // 0.2 gives 0.1, -0.1 gives 0.
            hero.cable_speed = out(std::max(in(hero.cable_speed) * 0.5f, 0.0f));
            // Started whatever start_anim says, because the slide's check waits for sequence 115
            // to finish before it starts the loop.
            start(hero, args, 8.0f, 115);
            return EnterOutcome::Done;
        }
        // Other states leave the hero untouched and still report Done.
        default: return EnterOutcome::Done;
    }
}

}  // namespace qz::game
