// The end of the hero step: the look-ahead probes, the hoverboard pose and
// the step tail (orientation, counters, countdowns, stuck detection, the
// corner nudge, the head and look points).
#include "qz-game/src/hero/physics/step_tail.hpp"

#include "core/src/checked.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/physics/ground_probe.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

using formats::vec2_length;
using formats::vec3_length;

namespace {

Ps2Vec store(const native::V3& v) { return {native::out(v.x), native::out(v.y), native::out(v.z), ps2::kZero}; }

using step_helpers::segment;

template <class T>
void count_down(T& v) {
    // Zero stays zero, so an unsigned counter cannot wrap round to its largest value.
    if (v == 0) return;
    v = v < 2 ? T{0} : static_cast<T>(v - 1);
}

}  // namespace

int32_t hero_forward_probe(HeroRecord& hero, const HeroTickContext& ctx) {
    // Widened before subtracting, so the smallest step count cannot overflow.
    const int64_t n = int64_t{hero.step_count} - 1;
    // C++ remainders take the sign of the dividend, so the second step makes them non-negative: n
    // = -1 gives 2. The probe runs on every third step and its results stand in between; step
    // counts 1 and 16 run both this probe and the edge probe.
    if (((n % 3) + 3) % 3 == 0) {
        // A miss reads as the full reach of 4 with no moby. The slope is not reset, so after a
        // miss it still describes an earlier hit.
        hero.wall_ahead_distance = Ps2Float::from_host(4.0f);
        hero.wall_ahead_moby = 0;
        hero.wall_ahead_special = 0;
        const native::V3 p = native::in3(hero.position);
        const native::V3 r0 = native::in3(hero.rotation_matrix[0]);
        const native::V3 r2 = native::in3(hero.rotation_matrix[2]);
        // The ray starts 0.02 inside the collision radius, so that a wall the hero is touching
        // still lies ahead of the start.
        const float reach = native::in(hero.collision_radius) - 0.02f;
        const native::V3 base = p + r2 * 0.7f;
        const CollisionResult hit = segment(ctx, store(base + r0 * reach), store(base + r0 * 4.0f), 2);
        if (hit.kind != kHitNone) {
            // The distance is horizontal and counts from the hero's position, not from the start
            // of the ray.
            const float dx = native::in(hit.point.x) - p.x;
            const float dy = native::in(hit.point.y) - p.y;
            hero.wall_ahead_distance = native::out(host::sqrt_f32(dx * dx + dy * dy));
            // The angle of the surface from level: a floor normal gives 0 and an upright wall
            // gives pi / 2.
            hero.wall_ahead_slope = ps2_atan2(hit.normal.z, vec2_length(hit.normal.x, hit.normal.y));
            if (hit.kind == kHitMoby) {
                hero.wall_ahead_moby = 1;
                // Both ends of the class range count, and a failed lookup leaves the special mark
                // at 0.
                if (const std::optional<uint16_t> cls = moby_table_lookup(ctx, hit.moby_index))
                    if (*cls >= 500 && *cls <= 540) hero.wall_ahead_special = 1;
            }
        }
    }
    const int32_t m = static_cast<int32_t>(((n % 5) + 5) % 5);
    if (m == 0) hero_edge_probe(hero, ctx);
    return m;
}

// Looks for a drop in two stages: a ray down in front of the hero measures the depth, then spheres
// find how far out the hero's body fits. drop_ahead is set only when both succeed.
void hero_edge_probe(HeroRecord& hero, const HeroTickContext& ctx) {
    // The reach is not cleared with these two, so it has meaning only while drop_ahead is 1.
    hero.drop_ahead = 0;
    hero.drop_ahead_depth = ps2::kZero;
    if (hero.grounded_frames == 0) return;
    const native::V3 p = native::in3(hero.position);
    const native::V3 r0 = native::in3(hero.rotation_matrix[0]);
    const native::V3 r2 = native::in3(hero.rotation_matrix[2]);
    const native::V3 a = r0 * 1.1f;
    // The ray begins one unit above the hero's position along his up axis, so every depth includes
    // that unit: the limit of 3.0 is a floor two units below his feet level on flat ground.
    const native::V3 start = p + a + r2;
    native::V3 end = p + a - r2 * 20.0f;
    // The ray's end is held at a world height of at least 0.5, whatever the hero's tilt.
    if (end.z < 0.5f) end.z = 0.5f;
    const CollisionResult hit = segment(ctx, store(start), store(end), 2);
    // Stands for the depth when the ray finds nothing, so a missing floor counts as a drop.
    float depth = 20.0f;
    if (hit.kind != kHitNone) {
        const native::V3 d = native::in3(hit.point) - start;
        depth = host::sqrt_f32(native::dot(d, d));
        if (depth <= 3.0f) return;
    }
    static constexpr float kSteps[10] = {0.70000005f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f};
    if (!ctx.world) return;
    // Tries from near to far and takes the first place where the hero's sphere touches nothing. If
    // all ten are blocked, no drop is reported.
    for (float k : kSteps) {
        const CollisionResult s =
            collision_query_sphere(ctx.world->level, ctx.query, store(p + r0 * k), hero.collision_radius, 2, 0, 0);
        if (s.kind != kHitNone) continue;
        // Measured against the 1.1 at which the ray went down. With a radius of 0.5, a free sphere
        // at 0.9 gives a reach of 0.3, and one at 0.7 gives 0.1; a negative reach is cut to 0.
        const float free = k - 1.1f;
        hero.drop_ahead = 1;
        hero.drop_ahead_depth = native::out(depth);
        const float reach = native::in(hero.collision_radius) + free;
        hero.drop_ahead_reach = native::out(reach > 0.0f ? reach : 0.0f);
        return;
    }
}

void hero_board_transform(HeroRecord& hero) {
    if ((hero.state_kind != hero_kind::kLevel16 && hero.state_kind != hero_kind::kHoverboard) || hero.board_active == 0)
        return;
    const HeroVec3& a = hero.spring_bank[0].angle;
    const Ps2Mat34 b = sanitize_mat3x4_ps2(formats::euler_to_matrix(
        formats::ps2_to_ieee(formats::ps2_flush_zero(a[0])), formats::ps2_to_ieee(formats::ps2_flush_zero(a[1])),
        formats::ps2_to_ieee(formats::ps2_flush_zero(a[2]))));
    const native::V3 b0 = native::in3(b[0]), b1 = native::in3(b[1]), b2 = native::in3(b[2]);
    // A row vector times the tilt. The base frame's axes go in as vectors, so the frame is applied
    // first and the tilt turns the result about the world axes.
    auto times_b = [&](native::V3 v) { return b0 * v.x + b1 * v.y + b2 * v.z; };
    const native::V3 f0 = native::in3(hero.base_frame[0]), f1 = native::in3(hero.base_frame[1]);
    const native::V3 f2 = native::in3(hero.base_frame[2]);
    hero.board_pose_valid = 1;
    // The board's origin sits 0.21 along the tilted up axis from the hero's position; without tilt
    // on level ground that is 0.21 higher in z.
    const native::V3 pos = native::in3(hero.position) + times_b(f2 * 0.21f);
    hero.board_pose[0] = native::out(pos.x);
    hero.board_pose[1] = native::out(pos.y);
    hero.board_pose[2] = native::out(pos.z);
    hero.board_pose[3] = hero.position.w;
    const native::V3 rows[3] = {times_b(f0), times_b(f1), times_b(f2)};
    // The pose is 16 values: the position in 0 to 3, then one axis in each group of four. The last
    // axis, r = 2, fills 12 to 15.
    for (size_t r = 0; r < 3; ++r) {
        hero.board_pose[4 + 4 * r] = native::out(rows[r].x);
        hero.board_pose[5 + 4 * r] = native::out(rows[r].y);
        hero.board_pose[6 + 4 * r] = native::out(rows[r].z);
        hero.board_pose[7 + 4 * r] = ps2::kZero;
    }
}

// Compares only the bits under kMagnitude, and two values that both count as zero match whatever
// their bits. Both spans must hold at least count values. hero_relax_orientation uses it to ask
// whether both turning speeds have died out.
bool float_pairs_equal(std::span<const Ps2Float> a, std::span<const Ps2Float> b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Ps2Float x = at(a, i), y = at(b, i);
        if ((x.bits & ps2::kMagnitude) == (y.bits & ps2::kMagnitude)) continue;
        if (x.is_zero() && y.is_zero()) continue;
        return false;
    }
    return true;
}

void hero_relax_orientation(HeroRecord& hero) {
    // While aligning, or under another gravity mode, the tilt belongs to hero_align_to_ground;
    // easing it to level here would work against that.
    if (hero.align_frames != 0 || hero.gravity_mode != 0) return;
    switch (hero.state) {
        case 37: case 38: case 44: case 45: case 49: case 119: return;
        default: break;
    }
    const uint32_t k = hero.state_kind;
    if (k == hero_kind::kUnderwater || k == hero_kind::kLevel16 || k == hero_kind::kHoverboard) return;
    const std::array<Ps2Float, 2> speeds{hero.roll_speed, hero.pitch_speed};
    const std::array<Ps2Float, 2> zeros{};
    // Level angles alone are not enough to stop: a remaining speed still has to be worked off, or
    // it would sit in the record until the next tilt.
    if (hero.rotation.x.is_zero() && hero.rotation.y.is_zero() && float_pairs_equal(speeds, zeros, 2)) return;
    const Ps2Float target = Ps2Float::from_bits(ps2::kSign);
    const Ps2Float rate = Ps2Float::from_host(0.015f), damping = Ps2Float::from_host(0.3f);
    // 5 degrees in radians.
    const Ps2Float max = Ps2Float::from_host(0.08726647f);
    formats::ps2_turn_toward(target, rate, damping, max, hero.rotation.x, hero.roll_speed, 0);
    formats::ps2_turn_toward(target, rate, damping, max, hero.rotation.y, hero.pitch_speed, 0);
}

// Turns the whole body about the axis at right angles to both its up row and the ground normal, by
// a damped part of the angle between them. The heading follows from that turn and is not set on
// its own.
void hero_align_to_ground(HeroRecord& hero) {
    native::V3 n = native::in3(hero.ground_normal);
    const float nl = host::sqrt_f32(native::dot(n, n));
    if (nl != 0.0f) n = n * (1.0f / nl);
    const Ps2Mat3 r = euler_to_mat3(hero.rotation);
    const native::V3 row0{native::in(r[0][0]), native::in(r[0][1]), native::in(r[0][2])};
    const native::V3 row1{native::in(r[1][0]), native::in(r[1][1]), native::in(r[1][2])};
    const native::V3 row2{native::in(r[2][0]), native::in(r[2][1]), native::in(r[2][2])};
    float c = native::dot(n, row2);
    // Rounding can push the dot product of two unit vectors just past 1, and the square root below
    // would then get a negative number.
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    // The angle has no sign, from 0 to pi; the direction of the turn comes from the cross product.
    // A normal at right angles to the up row gives c = 0 and about 1.571.
    const float angle = host::atan2_f32(host::sqrt_f32(1.0f - c * c), c);
    // In the air with align frames left, the turn is far weaker than in the other cases.
    const float l = hero.airborne_frames != 0 && hero.align_frames != 0 ? 0.001f : 0.3f;
    // Starts at zero to receive an increment. The speed kept between ticks is pitch_speed, which
    // hero_relax_orientation also uses, so a change between the two carries it over.
    Ps2Float step = ps2::kZero;
    formats::ps2_turn_toward(native::out(angle), native::out(l), native::out(l), ps2::kZero, step, hero.pitch_speed,
                             0);
    if (step.is_zero()) return;
    native::V3 axis = native::cross(row2, n);
    const float al = host::sqrt_f32(native::dot(axis, axis));
    // The up row and the normal are parallel or opposite, or the normal is zero: there is no axis
    // to turn about, and the division would blow up.
    if (al < 0.000001f) return;
    axis = axis * (1.0f / al);
    const float a = native::in(step);
    const float co = host::cos_f32(a), si = host::sin_f32(a);
    auto turn = [&](native::V3 v) {
        const native::V3 kv = native::cross(axis, v);
        const float kd = native::dot(axis, v);
        return v * co + kv * si + axis * (kd * (1.0f - co));
    };
    const native::V3 n2 = turn(row2);
    const Ps2Mat4 m{store(turn(row0)), store(turn(row1)), store(n2),
                    Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
    hero.rotation = matrix_to_euler(m);
    if (hero.airborne_frames != 0 && hero.gravity_mode == 1) {
        // Keeps the point 0.8 along the up axis in place, so the body swings about its middle and
        // not its feet: the new position plus 0.8 of the new up equals the old position plus 0.8
        // of the old up.
        const native::V3 p = native::in3(hero.position) + (row2 - n2) * 0.8f;
        hero.position.x = native::out(p.x);
        hero.position.y = native::out(p.y);
        hero.position.z = native::out(p.z);
    }
}

void hero_step_tail(HeroRecord& hero, const HeroTickContext& ctx) {
    // 1. Orientation.
    if (hero.motion_frozen == 0) {
        // This runs before align_frames is counted down, so a tick that begins with 1 left still
        // aligns.
        if (hero.gravity_mode == 1 || hero.gravity_mode == 2 || hero.align_frames != 0)
            hero_align_to_ground(hero);
        else
            hero_relax_orientation(hero);
    }
    // 2. Counters.
    hero.kind_frames = strict_add(hero.kind_frames, 1);
    hero.state_frames = strict_add(hero.state_frames, 1);
    hero.phase_frames = strict_add(hero.phase_frames, 1);
    hero.anim_frames = strict_add(hero.anim_frames, 1);
    // 3. Countdowns.
    count_down(hero.ground_input_lock);
    count_down(hero.wall_jump_window);
    count_down(hero.no_collide_frames);
    count_down(hero.crouch_countdown);
    count_down(hero.hurt_countdown);
    count_down(hero.jump_window_short);
    for (uint32_t& c : hero.fidget_cooldown) count_down(c);
    count_down(hero.ledge_probe_pause);
    count_down(hero.jump_block);
    count_down(hero.corner_nudge_frames);
    count_down(hero.ledge_stop_frames);
    count_down(hero.align_frames);
    count_down(hero.tread_countdown_a);
    count_down(hero.tread_countdown_b);
    count_down(hero.ledge_regrab_block);
    count_down(hero.menu_countdown);
    count_down(hero.grind_countdown_a);
    count_down(hero.grind_request_countdown);
    count_down(hero.request_countdown);
    count_down(hero.grind_countdown_b);
    count_down(hero.vivavezev_countdown);
    count_down(hero.hurt_flash_countdown);
    count_down(hero.fence_push_frames);
    count_down(hero.item_select_countdown_b);
    count_down(hero.item_select_countdown_a);
    count_down(hero.fidget_pause);
    // For any other body the cooldown stands still and resumes when this body is active again.
    if (hero.active_body == 2) count_down(hero.giant_beam_cooldown);
    // 4. The switch timer.
    if (hero.switch_timer != 0) {
        count_down(hero.switch_timer);
        // Acts once, on the tick the timer goes from 1 to 0. If health is zero or an end reason is
        // set at that moment, the stage is left alone and the timer does not try again.
        if (hero.switch_timer == 0 && hero.health != 0 && hero.body_end_reason == 0) {
            if (hero.active_body == 3)
                hero.zuvovuzaz_stage = ctx.pad && pad_history_any(*ctx.pad, 0x80, 18) ? 1 : 0;
            else
                hero.zuvovuzaz_stage = 2;
        }
    }
    // 5. The hold pose and the pad's held flag.
    hero.hold_pose_frames = hero.item_pose_active != 0 ? strict_add(hero.hold_pose_frames, 1) : 0;
    // Without a pad the buttons count as not held, so the clear counter keeps running.
    const bool held = ctx.pad && ctx.pad->no_buttons == 0;
    if (!held) {
        hero.button_clear_frames = strict_add(hero.button_clear_frames, 1);
        hero.button_set_frames = 0;
    } else {
        hero.button_set_frames = strict_add(hero.button_set_frames, 1);
        hero.button_clear_frames = 0;
    }
    // 6. Still in the air.
    if (hero.airborne_frames != 0 && hero.velocity.z < ps2::kZero) {
        // Until the history is full, still_frames keeps its value; it neither grows nor resets.
        if (hero.position_history_count == 32) {
            Ps2Vec sum{};
            int32_t i = hero.position_history_index;
            for (int k = 0; k < 8; ++k) {
                // The newest entry lies just before the index. Adding 31 and 30 instead of
                // subtracting keeps the remainder from going negative: index 0 reads entries 31
                // and 30.
                const int32_t newer = (i + 31) % 32;
                const int32_t older = (i + 30) % 32;
                const Ps2Vec& a = at(hero.position_history, static_cast<size_t>(newer));
                const Ps2Vec& b = at(hero.position_history, static_cast<size_t>(older));
                sum = {sum.x + (a.x - b.x), sum.y + (a.y - b.y), sum.z + (a.z - b.z), ps2::kZero};
                i = newer;
            }
            // The eight differences add up to newest minus eighth before it, so this is the mean
            // step per tick. Movement back and forth cancels out and counts as still, which is the
            // case of a falling hero who is caught on something.
            sum = formats::ps2_vec_scale(sum, Ps2Float::from_host(0.125f));
            if (vec3_length(sum) > Ps2Float::from_host(0.016666666f))
                hero.still_frames = 0;
            else
                hero.still_frames = saturating_add(hero.still_frames, uint16_t{1});
        }
    } else {
        hero.still_frames = 0;
    }
    // 7. The corner nudge.
    const uint32_t k = hero.state_kind;
    // One bit pattern below the float nearest 0.05; the stick limit below is likewise just under
    // 0.2.
    const Ps2Float slow = Ps2Float::from_bits(0x3D4CCCCCu);
    // The hero touches something, is above the ground, hardly moves and has the stick almost at
    // rest, so nothing else would get him off the edge he hangs on.
    if (hero.collided != 0 && hero.ground_distance > ps2::kZero && hero.frame_speed <= slow &&
        vec3_length(hero.velocity) <= slow && hero.stick_magnitude <= Ps2Float::from_bits(0x3E4CCCCCu) &&
        (k == 0 || k == 1 || k == 2 || k == 4 || k == 10)) {
        // Set after this tick's countdown, so the nudge is active now with 5 and on the next four
        // ticks with 4, 3, 2 and 1, unless it is renewed.
        hero.corner_nudge_frames = 5;
    }
    if (hero.corner_nudge_frames == 0) {
        hero.corner_nudge_speed = ps2::kZero;
    } else {
        const Ps2Float e = formats::vec_distance_xy(hero.position, hero.collision_point);
        const Ps2Float r = hero.collision_radius;
        if (e < r * Ps2Float::from_host(0.9f)) {
            // Points from the contact toward the hero, so a positive speed pushes him away from
            // it.
            Ps2Float dir = ps2_atan2(hero.position.x - hero.collision_point.x, hero.position.y - hero.collision_point.y);
            // Almost on top of the contact the difference is too short to give a steady direction,
            // so the hero's yaw is used.
            if (e < r * Ps2Float::from_host(0.05f)) dir = hero.rotation.z;
            // Negative while the hero is too close: a radius of 0.5 and a distance of 0.3 give
            // -0.15, so the speed is steered toward 0.15.
            const Ps2Float q = e - Ps2Float::from_host(0.9f) * r;
            formats::ps2_damped_step(-q, Ps2Float::from_host(0.03f), Ps2Float::from_host(0.3f),
                                     Ps2Float::from_host(0.046666667f), hero.corner_nudge_speed);
            // What would be left of the gap after this step. Once it is below about 0.00047 the
            // speed is dropped, and the displacement written below is zero too.
            const Ps2Float rest = formats::ps2_abs(q + hero.corner_nudge_speed);
            if (Ps2Float::from_bits(rest.bits & ~0xFu) < Ps2Float::from_bits(0x39F4AAF0u))
                hero.corner_nudge_speed = ps2::kZero;
            const formats::Ps2SinCos sc = formats::ps2_sincos(dir);
            hero.extra_displacement.x = sc.cos * hero.corner_nudge_speed;
            hero.extra_displacement.y = sc.sin * hero.corner_nudge_speed;
            hero.extra_displacement.z = ps2::kZero;
        }
    }
    // 8. The head point.
    const float h = hero.active_body == 1 ? 0.4f : hero.active_body == 2 ? 4.0f : 0.7f;
    // The fourth component is zero, so only the rotation acts on the offset and the position is
    // added once, in the next statement.
    const Ps2Vec up = formats::mat4_mul_vec4(hero.rotation_matrix,
                                             Ps2Vec{ps2::kZero, ps2::kZero, Ps2Float::from_host(h), ps2::kZero});
    // Must come before the look point, which takes this value when the hero is four units or more
    // above the ground.
    hero.head_point = {hero.position.x + up.x, hero.position.y + up.y, hero.position.z + up.z, hero.position.w};
    // 9. The look point.
    if (hero.position.z - hero.ground_height < Ps2Float::from_host(4.0f))
        hero.look_point = {hero.position.x, hero.position.y, hero.ground_height + ps2::kHalf, hero.position.w};
    else
        hero.look_point = hero.head_point;
    // 10. Below the level.
    if (hero.position.z < ps2::kOne) hero.position_invalid = 1;
}

}  // namespace qz::game
