/*
 * Builds the hero's velocity in the air and then corrects it against walls, drops and steep
 * slopes. hero_air_control turns the yaw, lets hero_external_push refresh external_displacement,
 * copies that to push_velocity, and then sets the velocity, brakes it or hands it to
 * hero_air_accelerate. The push has to come first, since the acceleration subtracts it from the
 * ground speed. hero_apply_push_velocity wears the stored push away and adds what is left. The
 * wall and ledge guards change a velocity that is already built, and hero_fall_ticks only
 * predicts, without changing the hero's motion.
 */
#include "qz-game/src/hero/physics/air_control.hpp"

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/physics/collision.hpp"
#include "qz-game/src/hero/physics/ground_probe.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

using formats::ps2_abs;
using formats::ps2_sincos;
using formats::vec2_length;
using formats::vec3_length;
using formats::vec3_set_length;

namespace {

using host_words::f;

// Rate and damping are fixed for turns in the air; callers choose just the largest step.
void turn_in_air(HeroRecord& hero, Ps2Float max_step) {
    const Ps2Float rate = f(0.04f), damping = f(0.2f);
    if (hero.gravity_mode != 0) {
        hero_turn_to_input(hero, rate, damping, max_step);
    } else {
        hero.turn_remaining =
            formats::ps2_turn_toward(hero.target_heading, rate, damping, max_step, hero.rotation.z, hero.yaw_speed, 0);
    }
}

using step_helpers::segment;

// The callers take small results as floor and those beyond about 0.873, which is 50 degrees, as
// too steep to stand on.
Ps2Float slope_of(const Ps2Vec& n) { return ps2_atan2(n.z, vec2_length(n.x, n.y)); }

// The part of the velocity into the wall removed.
void slide_along(HeroRecord& hero, const Ps2Vec& normal) {
    // The normal is flattened first, so the height speed is untouched. With velocity (-0.1, 0.05)
    // and normal (1, 0), t is 0.1 and the result is (0, 0.05). A t of zero or less means moving
    // along or away from the wall, and nothing changes.
    const Ps2Vec n = vec3_unit_ps2(Ps2Vec{normal.x, normal.y, ps2::kZero, ps2::kZero});
    const Ps2Float t = -(hero.velocity.x * n.x) - hero.velocity.y * n.y;
    if (t > ps2::kZero) {
        hero.velocity.x = hero.velocity.x + n.x * t;
        hero.velocity.y = hero.velocity.y + n.y * t;
        hero.velocity.z = hero.velocity.z + n.z * t;
    }
}

}  // namespace

void hero_air_control(HeroRecord& hero, const HeroFrameArgs& args) {
    // In state 11 the stick has no say: the heading is the jump's own, and the velocity is put
    // together from a drift and a jump part.
    if (hero.state == 11) {
        hero.target_heading = hero.jump_heading;
        turn_in_air(hero, f(0.11635528f));
        hero.ground_speed = hero.jump_mode == 3 ? ps2::kZero : hero.jump_speed;
        const Ps2Float goal = hero.jump_variant < 12 && hero.jump_capsule_hold != 0 ? ps2::kZero : f(0.07f);
        const Ps2Float step = f(0.0022222223f);
        // The drift speed changes by at most about 0.0022 a tick, so going from 0 to 0.07 takes 32
        // ticks.
        Ps2Float d = goal - hero.jump_drift_speed;
        if (d > step) d = step;
        if (d < -step) d = -step;
        hero.jump_drift_speed = hero.jump_drift_speed + d;
        const formats::Ps2SinCos drift = ps2_sincos(hero.jump_drift_heading);
        hero.velocity.x = drift.cos * hero.jump_drift_speed;
        hero.velocity.y = drift.sin * hero.jump_drift_speed;
        // Folds the difference of the two headings to the shorter way round: 3.0 and -3.0 differ
        // by 6.0, which becomes about 0.28.
        Ps2Float w = ps2_abs(hero.jump_heading - hero.jump_drift_heading);
        if (w > ps2::kPi) w = ps2::kTwoPi - w;
        // The sine scales the jump part by how far it points across the drift. With equal headings
        // it adds nothing and the drift alone carries the hero, so the two speeds do not pile up;
        // at a right angle it counts in full.
        const Ps2Float s = hero.jump_speed * ps2_sincos(w).sin;
        const formats::Ps2SinCos jump = ps2_sincos(hero.jump_heading);
        hero.velocity.x = hero.velocity.x + s * jump.cos;
        hero.velocity.y = hero.velocity.y + s * jump.sin;
        hero_external_push(hero, f(0.7f), ps2::kZero);
        hero.push_velocity = hero.external_displacement;
        return;
    }
    turn_in_air(hero, hero.air_turn_max);
    hero_external_push(hero, f(0.7f), ps2::kZero);
    hero.push_velocity = hero.external_displacement;
    Ps2Float rate = f(0.0055555557f);
    // The bit pattern is about 0.019; at or below it the stick counts as let go.
    if (hero.target_speed <= Ps2Float::from_bits(0x3C9BA5E2u)) {
        if (hero.state_kind == hero_kind::kFall) {
            const Ps2Float brake = hero.on_slippery_floor != 0 ? f(0.000047222224f) : hero.air_brake;
            const Ps2Float length = vec2_length(hero.velocity.x, hero.velocity.y);
            // Braking shortens the horizontal velocity and keeps its direction. Stopping at zero
            // keeps a brake larger than the speed from reversing the hero. This path returns
            // without updating ground_speed.
            Ps2Float shorter = length - brake;
            if (shorter < ps2::kZero) shorter = ps2::kZero;
            const Ps2Vec flat = vec2_set_length(hero.velocity, shorter);
            hero.velocity.x = flat.x;
            hero.velocity.y = flat.y;
            return;
        }
        rate = hero.special_ground != 0 ? f(0.0016666667f) : f(0.00027777778f) + f(0.00027777778f);
    }
    // On slippery floor this replaces whatever rate was chosen above.
    if (hero.slippery_jump != 0 && hero.on_slippery_floor != 0) {
        rate = f(0.000047222224f);
        if (hero.state == 15) {
            hero_stick_heading(hero, args.ctx(), f(0.041666668f));
            rate = f(0.00083333335f);
        }
        // Beyond 15 degrees the target drops to zero and the rate grows with the slope: at 30
        // degrees it is 0.005 / 3, about 0.0017.
        if (hero.ground_slope > f(0.26179937f)) {
            hero.target_speed = ps2::kZero;
            rate = ((hero.ground_slope * f(0.0044444446f)) * f(1.125f)) / f(1.5707964f);
        }
    }
    hero_air_accelerate(hero, rate);
}

// Moves the horizontal velocity toward the target by one limited step, and returns the ground
// speed it also stores.
Ps2Float hero_air_accelerate(HeroRecord& hero, Ps2Float rate) {
    Ps2Float b = hero.target_speed;
    if (hero.state_kind == hero_kind::kJump && hero.special_ground == 0) {
        if (hero.jump_wall_brake != 0 && hero.collided != 0) b = f(0.035f);
    } else if (hero.special_ground != 0 && hero.state == 14) {
        if (b > f(0.016666666f)) b = f(0.016666668f);
    }
    const formats::Ps2SinCos h = ps2_sincos(hero.target_heading);
    const Ps2Float tx = b * h.cos, ty = b * h.sin;
    const Ps2Float vx = hero.velocity.x, vy = hero.velocity.y;
    const Ps2Float tl = vec2_length(tx, ty), vl = vec2_length(vx, vy);
    Ps2Float factor = ps2::kZero;
    // The negated cosine between target and velocity: -1 when they agree, 0 at a right angle, 1
    // when opposed. A zero length leaves 0 and avoids the division.
    if (!tl.is_zero() && !vl.is_zero()) factor = (-(tx * vx + ty * vy) / tl) / vl;
    // Turning back is quicker than speeding up: agreeing directions give 0, raised to 1, a right
    // angle gives 1.5 and opposed ones 3. A rate of 0.0056 thus becomes about 0.0167 when
    // reversing.
    Ps2Float g = (factor + ps2::kOne) * f(1.5f);
    if (g <= ps2::kOne) g = ps2::kOne;
    if (g > f(3.0f)) g = f(3.0f);
    const Ps2Float step = rate * g;
    Ps2Vec d{tx - vx, ty - vy, ps2::kZero, ps2::kZero};
    // Cut to the step only when longer, so the last step lands on the target and does not
    // overshoot.
    if (step < vec2_length(d.x, d.y)) d = vec2_set_length(d, step);
    hero.velocity.x = hero.velocity.x + d.x;
    hero.velocity.y = hero.velocity.y + d.y;
    hero.velocity.z = hero.velocity.z + d.z;
    const formats::Ps2SinCos yaw = ps2_sincos(hero.rotation.z);
    // The push's share along the yaw is taken out, so ground_speed holds the hero's own motion and
    // not the push.
    hero.ground_speed =
        hero.forward_speed - formats::ps2_dot3(hero.external_displacement, Ps2Vec{yaw.cos, yaw.sin, ps2::kZero, ps2::kZero});
    return hero.ground_speed;
}

void hero_external_push(HeroRecord& hero, Ps2Float scale, Ps2Float dead) {
    const Ps2Float s = hero.push_speed;
    const formats::Ps2SinCos e = ps2_sincos(hero.push_elevation);
    const formats::Ps2SinCos h = ps2_sincos(hero.push_heading);
    Ps2Vec v{e.cos * (s * h.cos), (s * h.sin) * e.cos, s * e.sin, hero.external_displacement.w};
    v = formats::ps2_vec_scale(v, scale);
    const Ps2Float length = vec3_length(v);
    // The dead zone is subtracted, not just tested: length 0.3 with 0.1 dead gives 0.2, so the
    // push grows from zero without a jump. A zero vector takes the other branch and is not
    // normalised.
    if (dead < length)
        hero.external_displacement = vec3_set_length(v, length - dead);
    else
        hero.external_displacement = {};
}

void hero_apply_push_velocity(HeroRecord& hero, Ps2Float decay) {
    const Ps2Float length = vec2_length(hero.push_velocity.x, hero.push_velocity.y);
    // Below about 0.001 the rest of the push is dropped and not added.
    if (length < Ps2Float::from_bits(0x3A831270u)) {
        hero.push_velocity = {};
        return;
    }
    hero.push_velocity.z = ps2::kZero;
    // Worn down before it is added: a push of 0.05 with decay 0.01 adds 0.04 now and 0.03 on the
    // next call, unless it was refilled in between.
    Ps2Float shorter = length - decay;
    if (shorter < ps2::kZero) shorter = ps2::kZero;
    hero.push_velocity = vec2_set_length(hero.push_velocity, shorter);
    hero.velocity.x = hero.velocity.x + hero.push_velocity.x;
    hero.velocity.y = hero.velocity.y + hero.push_velocity.y;
    hero.velocity.z = hero.velocity.z + hero.push_velocity.z;
}

void hero_wall_block(HeroRecord& hero, const HeroTickContext& ctx, bool use_yaw) {
    const Ps2Float speed = vec2_length(hero.velocity.x, hero.velocity.y);
    if (hero.gravity_mode_request != 0 || speed < f(0.0016666667f)) return;
    // b is the reach of the upper probe and c its height above the position; the lower probe uses
    // 1.4 b and 0.3 c. By default that is 0.5 at height 0.37 and 0.7 at height 0.111.
    Ps2Float b = f(0.5f), c = f(0.37f);
    if (hero.state_kind == hero_kind::kUnderwater || hero.state_kind == hero_kind::kSurfaceSwim) {
        b = f(0.7f);
        c = ps2::kZero;
    } else if (hero.active_body == 2) {
        b = f(5.0f);
        c = f(1.5f);
    } else if (hero.active_body == 1) {
        b = f(0.27f);
        c = f(0.35f);
    }
    Ps2Float ux, uy;
    // At speeds up to about 0.01 the velocity gives no steady direction, so the yaw is used. This
    // also keeps the division below away from tiny speeds.
    if (use_yaw || speed <= Ps2Float::from_bits(0x3C23D709u)) {
        const formats::Ps2SinCos yaw = ps2_sincos(hero.rotation.z);
        ux = yaw.cos;
        uy = yaw.sin;
    } else {
        ux = hero.velocity.x / speed;
        uy = hero.velocity.y / speed;
    }
    const Ps2Float ax = b * ux, ay = b * uy;
    const Ps2Float bx = f(1.4f) * ax, by = f(1.4f) * ay;
    const Ps2Vec& p = hero.position;
    const Ps2Float low = p.z + f(0.3f) * c;
    const CollisionResult first = segment(ctx, Ps2Vec{p.x, p.y, low, ps2::kZero},
                                          Ps2Vec{p.x + bx, p.y + by, low, ps2::kZero}, 4);
    bool blocks = false;
    CollisionResult hit = first;
    // The lower probe blocks by surface id alone; the steepness test belongs to the upper one.
    if (first.kind != kHitNone && wrapping_cast<int32_t>(first.surface_word) > 0) {
        const int16_t s = hit_surface_id(first);
        blocks = s == 8 || s == 12;
    }
    const Ps2Float high = p.z + c;
    const CollisionResult second = segment(ctx, Ps2Vec{p.x, p.y, high, ps2::kZero},
                                           Ps2Vec{p.x + ax, p.y + ay, high, ps2::kZero}, 4);
    // An upper hit replaces kind, moby and normal even where the lower probe has already decided
    // to block, so the slide follows the upper surface.
    if (second.kind != kHitNone) {
        hit.kind = second.kind;
        hit.moby_index = second.moby_index;
        hit.normal = second.normal;
        if (wrapping_cast<int32_t>(second.surface_word) > 0 && slope_of(second.normal) > Ps2Float::from_bits(0x3F5F66F2u))
            blocks = true;
    }
    if ((first.kind == kHitNone && second.kind == kHitNone) || !blocks) return;
    hero.wall_hit_kind = hit.kind;
    hero.wall_hit_moby = hit.moby_index;
    slide_along(hero, hit.normal);
}

void hero_ledge_stop(HeroRecord& hero, const HeroTickContext& ctx, Ps2Float look_time, Ps2Float min_reach) {
    const Ps2Vec& v = hero.velocity;
    if ((v.x.is_zero() && v.y.is_zero()) || hero.airborne_frames != 0) return;
    // With the stick past half the hero may run off an edge, unless he is attacking, already being
    // stopped or on magnet ground.
    if (!(hero.stick_magnitude <= ps2::kHalf || hero.state_kind == hero_kind::kAttack ||
          hero.ledge_stop_frames != 0 || hero.magnet_ground != 0))
        return;
    Ps2Vec l = formats::ps2_vec_scale(v, look_time);
    // A slow hero would look almost straight down at his own feet, so the look point is moved out
    // to min_reach along his base yaw.
    if (min_reach > ps2::kZero && vec2_length(l.x, l.y) < min_reach) {
        const formats::Ps2SinCos k = ps2_sincos(hero.base_angles.z);
        l.x = min_reach * k.cos;
        l.y = min_reach * k.sin;
    }
    const Ps2Vec& p = hero.position;
    const Ps2Float x = p.x + l.x, y = p.y + l.y;
    const Ps2Float drop = hero.active_body == 2 ? f(0.7f) : f(0.2f);
    const CollisionResult hit = segment(ctx, Ps2Vec{x, y, p.z + f(0.3f), ps2::kZero},
                                        Ps2Vec{x, y, p.z - drop, ps2::kZero}, 4);
    // Ground less steep than 50 degrees under the look point means there is no drop, and nothing
    // is stopped.
    if (hit.kind != kHitNone && wrapping_cast<int32_t>(hit.surface_word) > 0 &&
        slope_of(hit.normal) < Ps2Float::from_bits(0x3F5F66F4u))
        return;
    auto zero_xyz = [](Ps2Vec& w) {
        w.x = ps2::kZero;
        w.y = ps2::kZero;
        w.z = ps2::kZero;
    };
    zero_xyz(hero.frame_displacement);
    zero_xyz(hero.effective_velocity);
    zero_xyz(hero.velocity);
    zero_xyz(hero.push_velocity);
    // Keeps just the sign bit: the speed becomes zero but remembers its direction, so -0.1 turns
    // into -0.0.
    hero.ground_speed = Ps2Float::from_bits(hero.ground_speed.bits & ps2::kSign);
}

void hero_air_wall_deflect(HeroRecord& hero) {
    // Applies just above the ground, while the hero is being lifted by a slope of 50 degrees or
    // more. Without it, pushing into such a slope could carry him up.
    if (hero.airborne_frames == 0 || hero.ground_distance > Ps2Float::from_bits(0x3E199999u) ||
        !(hero.frame_displacement.z > ps2::kZero) || hero.collided == 0 || !(hero.collision_normal.z > ps2::kZero) ||
        slope_of(hero.collision_normal) < Ps2Float::from_bits(0x3F5F66F4u))
        return;
    const Ps2Vec n = vec3_unit_ps2(Ps2Vec{hero.collision_normal.x, hero.collision_normal.y, ps2::kZero, ps2::kZero});
    const Ps2Float t = -(hero.velocity.x * n.x) - hero.velocity.y * n.y;
    if (t > ps2::kZero) {
        hero.velocity.x = hero.velocity.x + n.x * t;
        hero.velocity.y = hero.velocity.y + n.y * t;
        hero.velocity.z = hero.velocity.z + n.z * t;
        hero.velocity.z = hero.velocity.z - (f(0.015f) + f(0.015f));
    }
}

Ps2Float hero_fall_ticks(HeroRecord& hero, const HeroFrameArgs& args, Ps2Float a, Ps2Float g, Ps2Float c) {
    // The height has three meanings: zero gives the default at once, a negative one asks for a
    // search for the ground, and a positive one is used as it is.
    if (c.is_zero()) return a;
    const Ps2Vec& p = hero.position;
    const Ps2Vec& v = hero.velocity;
    if (c.negative()) {
        // The end of the fall after a ticks, with gravity applied before each move. From rest with
        // g 0.01 and a 60 the drop is 0.01 * 3660 / 2 = 18.3.
        Ps2Vec end{p.x + v.x * a, p.y + v.y * a, p.z + (v.z * a - ps2_scale_down<1>(g * (a * a + a))), ps2::kZero};
        clip_segment_to_level(p, end);
        uint32_t flags = hero_collision_flags(hero.level, 0);
        const CollisionResult hit = segment(args.ctx(), Ps2Vec{p.x, p.y, p.z, ps2::kZero}, end, flags);
        // A steep hit is not ground. The height then stays negative, and the default is returned
        // below.
        if (hit.kind != kHitNone && slope_of(hit.normal) <= Ps2Float::from_bits(0x3F5F66F2u)) c = hit.point.z;
    }
    if (!(c > ps2::kZero)) return a;
    const formats::Ps2Roots roots =
        formats::ps2_solve_quadratic(-ps2_scale_down<1>(g), v.z + ps2_scale_down<1>(g), p.z - c);
    if (roots.count != 0 && roots.root > ps2::kZero) return roots.root;
    return a;
}

}  // namespace qz::game
