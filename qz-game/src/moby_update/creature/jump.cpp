/*
 * Moves a jumping creature one tick at a time from a record in its private block.
 * pvar_jump_velocity derives launch speed, forward speed and slowdown from the gravity already
 * stored there. creature_jump_step then works on a local copy of the velocity: gravity and speed
 * limits first, then floor, animation and turning, then the move and its contacts. Velocity and
 * phase go back to the record at the end, and the result bits tell the caller what happened.
 */
#include "qz-game/src/moby_update/creature/jump.hpp"

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/neighbours.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/fixed_spawns.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using namespace creature_host;

namespace {

float length3(const Vec4& v) { return host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }


// The floor below a point: the hit's height, or 0 without a hit.
struct Floor {
    // A height of 0 can also be the answer for no floor at all; hit.kind tells the two apart.
    float height = 0.0f;
    CollisionResult hit;
};
Floor floor_below(ServicesContext& ctx, float x, float y, float top, uint32_t flags) {
    Floor f;
    f.hit = collision_segment_query(ctx, point(x, y, top), point(x, y, 0.01f), flags, 0, 0);
    if (f.hit.kind != kHitNone) f.height = f.hit.point.z.to_host();
    return f;
}

bool outside_level_box(const Ps2Vec& p) {
    // The negated range test makes a NaN coordinate count as outside.
    for (float v : {p.x.to_host(), p.y.to_host(), p.z.to_host()})
        if (!(v >= 2.0f && v <= 1021.0f)) return true;
    return false;
}

// A speed moves toward its goal by at most 0.1.
float speed_toward_goal(float speed, float goal) {
    // From 1.0 a goal of 1.5 gives 1.1, while a goal of 1.05 is within reach and is taken exactly.
    if (goal > speed + 0.1f) return speed + 0.1f;
    if (goal < speed - 0.1f) return speed - 0.1f;
    return goal;
}

void time_animation(ServicesContext& ctx, uint64_t row, uint64_t base, uint16_t phase, const Vec4& v, float g,
                    float floor) {
    const float apex = pvar_f32(ctx.table, row, base + 80), landing = pvar_f32(ctx.table, row, base + 84);
    // -1 in either frame word turns the timing off and leaves the animation speed alone.
    if (apex == -1.0f || landing == -1.0f) return;
    MobyRecord& m = ctx.table[row];
    const float l = moby_anim_frame(ctx, row);
    float speed = m.anim.speed.to_host();
    if (phase == jump_phase::kLanded) {
        speed = 1.0f;
    } else if (phase == jump_phase::kFalling) {
        // At or past the landing frame the animation is held still until the creature touches
        // down.
        if (landing <= l) {
            speed = 0.0f;
        } else {
            const Ps2Float half_g = w(g * 0.5f);
            // Solves -g/2 t² + (v + g/2) t + (z - floor) = 0 for the ticks left to fall. The added
            // g/2 accounts for moving in whole ticks with gravity already taken off v. With g
            // 0.02, v -0.02 and a drop of 1.0, t is about 9.5.
            const formats::Ps2Roots roots =
                formats::ps2_solve_quadratic(-half_g, w(v[2] + g * 0.5f), w(m.position.z.to_host() - floor));
            float r = roots.root.to_host();
            // A missing root, or one outside 0 to 60 ticks, is replaced by 60, which gives a slow
            // animation instead of a wild one.
            if (roots.count == 0 || !(r > 0.0f && r < 60.0f)) r = 60.0f;
            float goal = (landing - l) / (r > 0.0001f ? r : 0.0001f);
            goal = goal < 0.0f ? 0.0f : (goal > 2.0f ? 2.0f : goal);
            speed = speed_toward_goal(speed, goal);
        }
    } else {
        const float ticks = abs_by_compare(v[2] / g);
        // With two ticks or fewer to the apex the quotient would jump, so the speed is kept. At v
        // 0.2 and g 0.02 there are 10 ticks left, and 5 frames to go give a goal of 0.5.
        if (ticks > 2.0f) {
            const float goal = (apex - l) / ticks;
            if (goal > 0.0f) speed = speed_toward_goal(speed, goal);
        }
    }
    m.anim.speed = w(speed);
}

}  // namespace

void pvar_jump_velocity(ServicesContext& ctx, uint64_t row, float distance, float height, uint64_t base) {
    // Gravity at base + 16 must be stored beforehand and, like the height, be nonzero, since both
    // end up in divisors. For height 2, gravity 0.04 and distance 5: launch speed 0.4, flight 20
    // ticks, forward speed 0.5, change 0.025 per tick. Slowing at that rate reaches 0 after
    // exactly 20 ticks and 5 units.
    const float g = pvar_f32(ctx.table, row, base + 16);
    const float v = host::sqrt_f32(abs_by_compare(2.0f * height * g));
    set_pvar_f32(ctx.table, row, base + 28, v);
    const float t = 2.0f * v / g;
    set_pvar_f32(ctx.table, row, base + 24, 2.0f * distance / t);
    set_pvar_f32(ctx.table, row, base + 20, 2.0f * distance / (t * t));
}

void creature_jump_sparks(ServicesContext& ctx, uint64_t row, const Ps2Vec& velocity, int32_t count) {
    const std::vector<Ps2Vec> points =
        creature_neighbours(ctx).breakable_debris_for_class(ctx, row, w(1000.0f), count, 0xFFFF);
    const bool tinted = ctx.hero.spark_tint != 0;
    const uint32_t colour = tinted ? 0x7000FFA0u : 0x7000A0FFu;
    const uint32_t second = tinted ? 0xFF00u : 0xFFu;
    const Vec4 v = vec(velocity);
    // About 0.03 and 0.015, given as bit patterns to fix the exact last bit.
    const float push = std::bit_cast<float>(0x3CF5C290u), lift = std::bit_cast<float>(0x3C75C290u);
    const size_t n = std::min<size_t>(points.size(), 20);
    for (size_t i = 0; i < n; ++i) {
        // The draws share one seed, so their order decides every later random value. Life is 20 to
        // 35 frames before scaling and size is 40 to 60.
        const float a1 = ps2_rand_angle(ctx.seed).to_host();
        const float a2 = ps2_rand_angle(ctx.seed).to_host();
        const int32_t life = scaled_frames(ctx, 20 + static_cast<int32_t>((rand_next(ctx.seed) >> 16) & 15));
        const uint32_t size = 40 + ((rand_next(ctx.seed) >> 16) & 0x7fff) % 21;
        const float c1 = host::cos_f32(a1), s1 = host::sin_f32(a1), c2 = host::cos_f32(a2), s2 = host::sin_f32(a2);
        const Vec4 spark_velocity = {c2 * (c1 * push) + v[0], c2 * (s1 * push) + v[1], (s2 * push + v[2]) + lift,
                                     0.0f + v[3]};
        const Ps2Vec& p = points[i];
        const Ps2Vec sv = words(spark_velocity);
        const Type04Params params{p, sv, colour, second, life, 30, narrow<int16_t>(size), 1};
        spawn_particle_type04(ctx, params);
    }
}

uint32_t creature_jump_step(ServicesContext& ctx, uint64_t row, uint64_t base) {
    MobyArray& t = ctx.table;
    pvar_read_u32(t, row, strict_add(base, uint64_t{92}));  // the whole record lies in the block
    Vec4 v = pvar_vec(t, row, base);
    const float g = pvar_f32(t, row, base + 16);
    v[2] = v[2] - g;
    const uint8_t spark_count = pvar_u8(t, row, base + 47);
    if (spark_count != 0 && pvar_u8(t, row, base + 46) == 1) creature_jump_sparks(ctx, row, words(v), spark_count);

    uint16_t phase = pvar_read_u16(t, row, base + 62);
    const float target_speed = phase == jump_phase::kLanded ? 0.0f : pvar_f32(t, row, base + 76);
    const float speed = host::sqrt_f32(v[0] * v[0] + v[1] * v[1]);
    const float change = pvar_f32(t, row, base + 20);
    float new_speed = target_speed;
    // The step is limited by the change word: from 0.5 toward 0 with 0.025 it gives 0.475. A gap
    // no larger than the change lands on the target itself.
    if (abs_by_compare(target_speed - speed) > change) new_speed = target_speed > speed ? speed + change : speed - change;
    // Without horizontal motion there is no direction to scale, so a creature at rest stays at
    // rest whatever its target speed.
    if (speed == 0.0f) {
        v[0] = v[1] = 0.0f;
    } else {
        const float k = new_speed / speed;
        v[0] = v[0] * k, v[1] = v[1] * k;
    }
    const float launch = pvar_f32(t, row, base + 28);
    if (v[2] > launch) v[2] = launch;

    const Vec4 p = vec(t[row].position);
    const float height = pvar_f32(t, row, base + 40);
    const float centre = p[2] + height;
    Floor below = floor_below(ctx, p[0], p[1], centre + 0.5f, 2);
    float floor = below.height;
    const int32_t surface = static_cast<int32_t>(below.hit.surface_word);
    if (below.hit.kind != kHitNone && surface >= 0 && (surface & 31) == 0) {
        const float after = centre + v[2];
        const float lo = after < centre ? after : centre, hi = after < centre ? centre : after;
        // The word at base + 92 is 0 until this tick's vertical move crosses the surface; setting
        // it to 1 makes the spawn happen once and starts the damping below.
        if (pvar_f32(t, row, base + 92) == 0.0f && floor >= lo && floor <= hi) {
            set_pvar_f32(t, row, base + 92, 1.0f);
            spawn_moby_class_775(ctx, 3.0f, below.hit.point);
        }
        // The floor is looked up again with other query flags and from a lower start, so the
        // height used from here on need not be that surface.
        floor = floor_below(ctx, p[0], p[1], p[2] + 0.5f, 34).height;
    }

    const uint32_t flags = pvar_read_u32(t, row, base + 36);
    if (phase == jump_phase::kLanded || (flags & 0x10) != 0) {
        const float ahead = floor_below(ctx, p[0] + v[0], p[1] + v[1], p[2] + v[2] + 0.5f, 34).height;
        // A drop of more than 0.25 ahead cancels horizontal motion, which keeps the creature from
        // sliding over an edge. No floor ahead reads as height 0 and so counts as a drop from
        // higher ground.
        if (ahead < floor - 0.25f) v[0] = v[1] = 0.0f;
    }

    const float entry = pvar_f32(t, row, base + 92);
    if (entry != 0.0f) {
        // Counting starts in the tick of the crossing: velocity is cut to 0.7 on counts 1 to 3 and
        // stored gravity to 0.75 on counts 1 to 6. Gravity ends near 0.18 of its old value and
        // stays there, and the count rests at 7.
        if (entry < 4.0f)
            for (float& c : v) c = c * 0.7f;
        if (entry < 7.0f) {
            set_pvar_f32(t, row, base + 92, entry + 1.0f);
            set_pvar_f32(t, row, base + 16, pvar_f32(t, row, base + 16) * 0.75f);
        }
    }

    uint32_t result = outside_level_box(t[row].position) ? jump_bits::kOutsideOrContact : 0;
    time_animation(ctx, row, base, phase, v, g, floor);
    if ((flags & 0x04) == 0)
        moby_turn_damped(ctx, row, pvar_f32(t, row, base + 64), 0.02f, 0.3f, pvar_f32(t, row, base + 72), base + 68);

    const Vec4 moved = {p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]};
    t[row].position = words(moved);
    const int32_t radius_fixed = pvar_i32(t, row, base + 32);
    const Ps2Vec ahead = point(moved[0] + v[0], moved[1] + v[1], moved[2] + v[2] + height);
    // The factor is 1.1/1024, a sphere ten percent wider than the contact probe below, placed one
    // further step ahead: a stored radius of 1024 searches 1.1 units.
    const std::vector<uint64_t> touched =
        objects_near(ctx, w(static_cast<float>(radius_fixed) * 0.0010742188f), ahead, 16, 1, row);
    for (uint64_t other : touched) {
        const uint16_t cls = t[other].class_id;
        if (cls >= 500 && cls <= 540) {
            // This uses the phase from the start of the tick; a landing found by the probe below
            // does not count here until the next one.
            attack_submit(ctx, other, row, ps2::kOne, 0x10000, words(moved), words(v));
        } else if ((flags & 0x20) != 0 && phase == jump_phase::kLanded) {
            result |= jump_bits::kOutsideOrContact;
        }
    }

    const float radius = static_cast<float>(radius_fixed) / 1024.0f;
    const Ps2Vec old_centre = point(p[0], p[1], p[2] + height);
    Ps2Vec probe_at = point(moved[0], moved[1], moved[2] + height);
    // A step longer than the radius could pass through thin geometry, so the path is tested first
    // and the probe is moved back to the point of the hit.
    if (length3(v) > radius) {
        const CollisionResult seg = collision_segment_query(ctx, old_centre, probe_at, 36, 1, row);
        if (seg.kind != kHitNone) probe_at = seg.point;
    }
    const CollisionResult hit = collision_probe_ctx(ctx, probe_at, w(radius), 36, 1, row);
    if (hit.kind != kHitNone) {
        if (hit.has_push_out != 0) {
            const Vec4 out = vec(hit.push_out);
            // The push-out is for the sphere's centre, so the height offset is taken off again to
            // get the creature's position.
            t[row].position = point(out[0], out[1], out[2] - height, t[row].position.w.to_host());
        }
        result |= jump_bits::kTouched;
        Vec4 n = vec(hit.normal);
        const float nl = length3(n);
        // A zero normal gives d = 0, so such a contact is reported but leaves the velocity alone.
        if (nl != 0.0f) n = {n[0] / nl, n[1] / nl, n[2] / nl, 0.0f};
        else n = {0.0f, 0.0f, 0.0f, 0.0f};
        const float d = (v[0] * n[0] + v[1] * n[1]) + v[2] * n[2];
        const bool floor_hit = nl != 0.0f && n[2] >= 0.707f;
        if (floor_hit && d < 0.0f) {
            // Level geometry lands the creature, as does another contact with a positive surface
            // word; on any other floor-like contact it loses its speed into the surface but keeps
            // its phase.
            if (hit.kind == kHitLevel || static_cast<int32_t>(hit.surface_word) > 0) {
                phase = jump_phase::kLanded;
                result |= jump_bits::kLanded | jump_bits::kTouched;
            }
            for (size_t i = 0; i < 3; ++i) v[i] = v[i] - n[i] * d;
            if (phase == jump_phase::kLanded) {
                const float l = length3(v);
                const float friction = abs_by_compare(pvar_f32(t, row, base + 16));
                // Friction takes the gravity amount off the speed: 0.5 with 0.04 is scaled by
                // 0.92. A speed of 0 takes the first branch, so the division below never sees it.
                if (friction >= l) v[0] = v[1] = v[2] = 0.0f;
                else
                    for (size_t i = 0; i < 3; ++i) v[i] = v[i] * ((l - friction) / l);
            }
        } else if (!floor_hit && d < 0.0f) {
            const float bounce = pvar_f32(t, row, base + 48);
            // A bounce of 0 removes the speed into the wall and leaves a slide; 1 reflects it
            // fully.
            for (size_t i = 0; i < 3; ++i) v[i] = v[i] - (1.0f + bounce) * d * n[i];
        }
    }
    // Tested after the contact response, so a bounce that turns the creature downward also ends
    // the rise.
    if (phase == jump_phase::kRising && v[2] < 0.0f) phase = jump_phase::kFalling;
    pvar_write_u16(t, row, base + 62, phase);
    set_pvar_vec(t, row, base, v);
    if ((t[row].anim.advance_flags & 2) != 0) result |= jump_bits::kAnimEnded;
    return result;
}

}  // namespace qz::game
