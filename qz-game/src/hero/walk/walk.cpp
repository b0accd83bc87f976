// The hero on his feet and moving: walk, run and wade with their gaits, the
// stop and skid, the crouch and its jumps, and the motion of the standing
// states.
#include <algorithm>

#include "core/src/checked.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/idle/idle.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

using formats::ps2_abs;
using formats::vec2_length;

namespace {

using host_words::f;
using step_helpers::start;

using step_helpers::held;
using step_helpers::pad_of;
using step_helpers::pressed;

// Bounds from above only; a negative value passes through unchanged, so callers that need a floor
// test for it themselves.
Ps2Float cap(Ps2Float v, Ps2Float limit) { return v > limit ? limit : v; }

// The gait thresholds in units per second: (down, up) of walk and run.
struct Gait {
    // The bounds of the two gaits overlap on purpose of the switch: walking turns to running above
    // 2.35, and running falls back to walking below 1.9. At 2.1 units per second he keeps
    // whichever gait he already has, so a speed near the border doesn't flip the animation.
    float down, up;
};
constexpr Gait kGaits[2] = {{0.0f, 2.35f}, {1.9f, 10.0f}};
// Speeds in the hero record are per tick at 60 ticks a second, so the table's 2.35 becomes about
// 0.0392 before it is compared with ground_speed.
Ps2Float per_tick(float per_second) { return f(per_second) * f(1.0f / 60.0f); }

}  // namespace

// Sets up the walk and picks its variant in a fixed order: slippery floor (47), shallow water
// (115), gravity request (63), then the plain walk. The three variants return early; they start
// their own animation whatever start_anim says and leave state_phase, start_turn and landing_anim
// as they were.
EnterOutcome hero_walk_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim) {
    hero.state_kind = hero_kind::kWalk;
    hero.activity_code = 0;
    // After a jump in either of the last two states the carried ground_speed is kept; otherwise it
    // is taken afresh from the horizontal velocity he really had.
    if (hero.prev_state_kind != hero_kind::kJump && hero.prev_prev_state_kind != hero_kind::kJump)
        hero.ground_speed = vec2_length(hero.effective_velocity.x, hero.effective_velocity.y);
    // The limit is 7/60, or 7 units per second, and it applies to a speed carried over from a jump
    // as well.
    hero.ground_speed = cap(hero.ground_speed, f(0.116666667f));
    hero_stick_heading(hero, args.ctx(), ps2::kOne);
    hero.state_fx_code = 104;
    hero.quick_turn = 0;
    // Coming out of state 3 or a hurt state with the stick 90 degrees or more away from his
    // facing, he starts from rest, so the old speed isn't carried into the new direction.
    if (formats::angle_diff_abs(hero.rotation.z, hero.target_heading) >= f(1.57079649f) &&
        (hero.prev_state == 3 || hero.prev_prev_state == 3 || hero.prev_state_kind == hero_kind::kHurt))
        hero.ground_speed = ps2::kZero;
    // A pending pit is dealt with before a variant is chosen, so no walk animation is started on
    // this path.
    if (hero_pit_pending(hero)) {
        hero_pit_redirect(hero, args);
        return EnterOutcome::Abort;
    }
    if (state == 47 || hero.on_slippery_floor != 0) {
        const Ps2Float limit = f(0.12833333f), over = f(0.128333345f);
        if (hero.ground_speed >= over) hero.ground_speed = limit;
        hero.velocity.z = ps2::kZero;
        // The vertical part is cleared first, so the length measured and shortened here is purely
        // horizontal. The limit is 7.7 units per second.
        if (formats::vec3_length(hero.velocity) >= over) hero.velocity = formats::vec3_set_length(hero.velocity, limit);
        hero.state = 47;
        hero.slide_last_pitch = ps2::kZero;
        start(hero, args, 8.0f, 55);
        return EnterOutcome::Done;
    }
    if (state == 115 || hero.in_shallow_water != 0) {
        hero.state = 115;
        start(hero, args, 8.0f, 96);
        return EnterOutcome::Done;
    }
    if (state == 63 || hero.gravity_mode_request == 1) {
        hero.state = 63;
        start(hero, args, 8.0f, 91);
        return EnterOutcome::Done;
    }
    // The plain walk begins in the walking gait. Clearing landing_anim matters too, since
    // hero_walk_gait refuses to change gait while it is set.
    hero.state_phase = 0;
    hero.start_turn = 0;
    hero.landing_anim = 0;
    if (start_anim) {
        // The first match wins, so the order matters: a hero with one health left who has just
        // landed with jump_landed_frames at 6 blends over 13, not 12.
        float blend = 8.0f;
        if (hero.prev_prev_state_kind == hero_kind::kJump && hero.jump_landed_frames >= 6)
            blend = 13.0f;
        else if (hero.prev_prev_state == 6 || hero.prev_prev_state == 45)
            blend = 18.0f;
        else if (hero.prev_prev_state == 35)
            blend = 15.0f;
        else if (hero.health == 1)
            blend = 12.0f;
        start(hero, args, blend, 3, 8);
    }
    return EnterOutcome::Done;
}

void hero_walk_gait(HeroRecord& hero, const HeroFrameArgs& args) {
    // Any positive phase counts as the run, which keeps the index into the two-row table valid.
    const uint32_t old = hero.state_phase > 0 ? 1 : 0;
    uint32_t g = old;
    // Until phase_frames reaches 5, or while a landing animation plays, the gait stays as it is;
    // the playback rate at the end is still refreshed.
    if (hero.phase_frames >= 5 && hero.landing_anim == 0) {
        const Ps2Float speed = hero.ground_speed;
        if (speed < per_tick(kGaits[g].down)) {
            while (g > 0 && per_tick(kGaits[g].down) > speed) --g;
        } else if (speed > per_tick(kGaits[g].up)) {
            // From the walk g becomes 1 and the loop below ends at once, so kGaits[g + 1] never
            // reads past the table. A runner above the run's upper bound simply stays at 1.
            if (g < 1) ++g;
            while (g < 1 && per_tick(kGaits[g + 1].up) < speed) ++g;
        }
        hero.state_phase = g;
    }
    if (g != old) {
        HeroAnimServices& anim = args.anim();
        // The gait's animation is its index plus 3: sequence 3 for the walk and 4 for the run.
        const uint32_t hn = anim.anim_frame_count(static_cast<uint8_t>(g + 3));
        const uint32_t ho = anim.anim_frame_count(static_cast<uint8_t>(old + 3));
        int32_t frame = 0;
        if (hn != 0 && ho != 0) {
            // Carries the position in the step over to the new animation by scaling the frame with
            // the two lengths. Frame 10 of 20 going into a run of 16 frames gives 160 / 20 = 8,
            // plus a stride of 1, so it starts at frame 9. The product is kept to 16 bits, and the
            // remainder by hn keeps the frame inside the new sequence.
            const uint16_t scaled = wrapping_cast<uint16_t>(uint32_t{anim.anim_query().to_frame} * hn);
            const uint16_t stride = g > old ? 1 : 5;
            frame = static_cast<int32_t>((uint32_t{static_cast<uint16_t>(scaled / ho)} + stride) % hn);
        }
        start(hero, args, 8.0f, static_cast<uint8_t>(g + 3), frame);
    }
    const bool walking = hero.state_phase == 0;
    // Playback follows the speed so the feet match the ground. At 0.02 per tick the walk plays at
    // 3.14; at 0.1 the run plays at 1.4. The floor of 0.6 keeps the legs moving at very low speed,
    // and the caps are 4.0 and 2.2.
    Ps2Float speed = hero.ground_speed * f(walking ? 157.0f : 14.0f);
    if (speed < f(0.600000083f)) speed = f(0.6f);
    hero.anim_speed = cap(speed, f(walking ? 4.0f : 2.2f));
}

void hero_walk_state(HeroRecord& hero, const HeroFrameArgs& args) {
    // The checks run in order of priority, and most return once they have asked for a new state. A
    // new check placed higher therefore takes precedence over those below it, such as the fall
    // over the jump.
    HeroAnimServices& anim = args.anim();
    const HeroTickContext& ctx = args.ctx();
    // Releases the gait lock that hero_walk_gait respects, once the landing animation is nearly
    // through or another sequence is active.
    if (hero.landing_anim != 0) {
        const HeroAnimQuery q = anim.anim_query();
        if (q.phase > f(0.9f) || q.active_seq != 255) hero.landing_anim = 0;
    }
    if (hero_pit_pending(hero)) {
        hero_set_state(hero, args, 121, true);
        return;
    }
    // A short loss of contact is ignored: he must be off the ground for 5 frames and more than
    // 1.35 above it before a fall is considered.
    if (hero.airborne_frames >= 5 && !(hero.prev_state_kind == 18 && hero.in_shallow_water != 0) &&
        hero.ground_distance > f(1.35f)) {
        // A small gap is walked over instead of fallen into if three tests pass: he moves at least
        // a twentieth of his radius per tick, he moves within 30 degrees of his facing, and there
        // is floor just ahead.
        bool keeps_walking = hero.along_speed_xy >= hero.collision_radius / f(20.0f);
        if (keeps_walking) {
            const Ps2Float heading = ps2_atan2(hero.frame_displacement.x, hero.frame_displacement.y);
            keeps_walking = formats::angle_diff_abs(heading, hero.rotation.z) <= f(0.52359879f);
        }
        if (keeps_walking) {
            const formats::Ps2SinCos yaw = formats::ps2_sincos(hero.rotation.z);
            // The probe stands three quarters of his radius ahead and runs from 0.47 above his
            // feet to 1 below. Floor 0.2 lower keeps him walking; floor 0.4 higher is above the
            // 0.37 limit and lets the fall begin.
            const Ps2Float reach = f(0.75f) * hero.collision_radius;
            const Ps2Float x = hero.position.x + reach * yaw.cos, y = hero.position.y + reach * yaw.sin;
            const Ps2Float z = hero.position.z;
            const CollisionResult hit = hero_segment_query(ctx, Ps2Vec{x, y, z + f(0.47f), ps2::kZero},
                                                           Ps2Vec{x, y, z - ps2::kOne, ps2::kZero}, 2);
            const Ps2Float dz = hit.point.z - z;
            keeps_walking = hit.kind != kHitNone && dz > -ps2::kOne && dz < f(0.37f);
        }
        if (!keeps_walking) {
            hero_set_state(hero, args, 6, true);
            return;
        }
    }
    const int32_t window = hero.jump_window_short != 0 ? 1 : 9;
    if (pressed(args, pad::kCross, window)) {
        // With the jump button pressed this late off the ground, and no still frames, the rest of
        // the logic is skipped for this tick.
        if (hero.airborne_frames >= 5 && hero.still_frames == 0) return;
        // The heading is refreshed before the jump is chosen, because the test for the running
        // jump compares target_heading with his facing.
        hero_stick_heading(hero, ctx, ps2::kOne);
        if (hero_try_jump(hero, args, window, true)) return;
        const bool running = hero.state_phase == 1 && hero.target_speed > f(0.82f) &&
                             formats::angle_diff_abs(hero.target_heading, hero.rotation.z) < f(1.04719758f) &&
                             hero.along_speed_xy >= f(0.0807500035f);
        hero_set_state(hero, args, running ? 9 : 7, true);
        return;
    }
    // Everything below needs ground contact in this very tick, so even a single airborne frame
    // holds back the crouch, the stop and the gait change.
    if (hero.airborne_frames != 0) return;
    const uint32_t buttons = held(args);
    if ((buttons & (pad::kL1 | pad::kL2)) != 0) {
        // On a slippery floor the shoulder button is ignored while he moves at 2 units per second
        // or more, or stands on a slope above 5 degrees. At 0.02 per tick on a slope of 3 degrees
        // neither holds, so state 1 is entered.
        const bool sliding = hero.on_slippery_floor != 0 &&
                             (!(hero.along_speed_xy < f(1.0f / 60.0f) + f(1.0f / 60.0f)) ||
                              hero.ground_slope > f(0.0872664526f));
        if (!sliding) {
            hero_set_state(hero, args, 1, true);
            return;
        }
    }
    if ((buttons & (pad::kR1 | pad::kR2)) != 0) {
        hero_set_state(hero, args, 4, true);
        return;
    }
    slippery_walk_check(hero, args);
    // Changing between walking and wading doesn't return: the tests below read hero.state again
    // and can handle the new state in the same tick.
    if (hero.state == 2 && hero.in_shallow_water != 0) {
        hero_set_state(hero, args, 115, true);
    } else if (hero.state == 115 && hero.in_shallow_water == 0) {
        hero_set_state(hero, args, 2, true);
    }
    if (hero.state == 2 && hero.gravity_mode_request != 0) {
        hero_set_state(hero, args, 63, true);
        return;
    }
    if (hero.grind_request != 0) {
        hero_set_state(hero, args, 40, true);
        return;
    }
    // The flick starts a quick turn only after 15 frames in this state, unless he came from a
    // state kind above 1. hero_walk_motion carries the turn out and clears the flag.
    if ((hero.state_frames > 15 || hero.prev_state_kind > 1) && pad_of(args) &&
        (pad_of(args)->pressed & pad::kFlick) != 0 && hero.item_pose_release == 0)
        hero.quick_turn = 1;
    if (hero.state == 2) {
        if (hero.stick_magnitude >= f(0.17f)) {
            hero_walk_gait(hero, args);
            return;
        }
        const Ps2Float s = ps2_abs(hero.frame_speed);
        // With the stick released, a slow hero (up to 2.7 units per second) goes straight to
        // standing, but not before 25 frames in the state; until then he stays in the walk. A
        // faster one goes through state 3 below.
        if (s <= f(0.045f) || hero.item_pose_release != 0) {
            if (hero.state_frames > 25 && !hero_item_pose_end(hero, args)) {
                // The state is entered without its own animation because the right one is started
                // here: 84 with one health left, otherwise 0.
                hero_set_state(hero, args, 0, false);
                if (hero.health == 1)
                    start(hero, args, 18.0f, 84);
                else
                    start(hero, args, -1.0f, 0);
            }
            return;
        }
        Ps2Float earlier{};
        if (const PadState* pad = pad_of(args)) {
            // Looks up how far the stick was pushed five entries ago. The remainder of a negative
            // number is negative, so with ring_pos 2 the slot is -3 and adding kHistory brings it
            // back into the ring.
            int32_t slot = (int32_t{pad->ring_pos} - 5) % pad::kHistory;
            if (slot < 0) slot += pad::kHistory;
            earlier = at(pad->magnitude_history, static_cast<size_t>(slot));
        }
        // At 4.4 units per second or more, and with the stick nearly full five entries ago, the
        // stop keeps its own animation. Otherwise it is a soft stop, and the animation is chosen
        // here.
        if (s >= f(0.0733333379f) && earlier >= f(0.8f)) {
            hero_set_state(hero, args, 3, true);
        } else {
            hero_set_state(hero, args, 3, false);
            if (hero.health == 1)
                start(hero, args, 18.0f, 84);
            else
                start(hero, args, 9.0f, 20, 7);
        }
        return;
    }
    if (hero.state == 115) {
        // Wading ends in standing once no direction is held and he is slower than 3.2 units per
        // second. The playback rate below is written on this path as well.
        if ((buttons & pad::kDirections) == 0 && vec2_length(hero.velocity.x, hero.velocity.y) < f(0.0533333384f)) {
            hero_set_state(hero, args, 0, false);
            start(hero, args, 17.0f, hero_idle_sequence(hero));
        }
        // Host floats are used here. The rate reaches its upper bound of 1.05 at 0.03 per tick and
        // its lower bound of 0.6 at about 0.017.
        float speed = formats::ps2_to_ieee(hero.frame_speed).to_host() * 35.0f;
        speed = std::clamp(speed, 0.6f, 1.05f);
        hero.anim_speed = Ps2Float::from_host(speed);
        return;
    }
    if (hero.state == 47) slippery_walk_stop(hero, args);
}

bool hero_walk_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroTickContext& ctx = args.ctx();
    // Starting from near rest with the stick far out, he moves along the stick's heading at once
    // while his body is still turning. This ends within 3 degrees of the heading, in an item pose
    // or in the run.
    if (hero.along_speed_xy <= f(0.005f) && hero.stick_magnitude > f(0.85f)) hero.start_turn = 1;
    if (ps2_abs(hero.turn_remaining) < f(0.052359879f) || hero.item_pose_active != 0 || hero.state_phase == 1)
        hero.start_turn = 0;
    if (hero.quick_turn != 0 && (ps2_abs(hero.turn_remaining) < f(0.0698131695f) || hero.item_pose_active != 0))
        hero.quick_turn = 0;
    hero_walk_target_speed(hero, ctx);
    // A push changes how fast he walks, not where: only its part along his facing is added to the
    // target speed. With a target of 0.05 and a push of -0.06 the sum of -0.01 is raised to
    // 0.0117, so he keeps creeping forward.
    if (hero.walk_push_active > ps2::kZero && !hero.walk_push_active.is_zero()) {
        hero_external_push(hero, f(0.7f), ps2::kZero);
        const formats::Ps2SinCos yaw = formats::ps2_sincos(hero.rotation.z);
        const Ps2Float along =
            formats::ps2_dot3(hero.external_displacement, Ps2Vec{yaw.cos, yaw.sin, ps2::kZero, ps2::kZero});
        Ps2Float t = hero.target_speed + along;
        if (t < f(0.0116666667f)) t = f(0.0116666667f);
        hero.target_speed = t;
        // The push has gone into the target speed, so it is cleared to keep it from being applied
        // a second time.
        hero.external_displacement = {};
    }
    // u is the share of the acceleration he gets, from 0 to 1. Braking isn't scaled by it.
    Ps2Float u = ps2::kOne;
    if (hero.state_phase == 1 && hero.quick_turn == 0) {
        hero_turn_fixed(hero, f(0.008f), f(0.15f), f(0.165806279f));
    } else {
        // In an item pose the share shrinks with the angle left to turn and is gone at about 1.82
        // radians. Otherwise a stick at 0.8 or more gives it in full, and a weaker one gives
        // nothing until less than 30 degrees remain, so he turns before he gains speed.
        if (hero.item_pose_active != 0) {
            u = ps2::kOne - f(0.55f) * hero.turn_remaining;
            if (u < ps2::kZero) u = ps2::kZero;
        } else if (hero.stick_magnitude >= f(0.8f)) {
            u = ps2::kOne;
        } else if (hero.turn_remaining >= f(0.52359885f)) {
            u = ps2::kZero;
        }
        if (hero.stick_magnitude > f(0.82f)) {
            hero_turn_by_stick(hero);
        } else {
            // A weak stick also turns him more gently: at 0.5 the factor k is 0.85, which scales
            // both values handed to the turn.
            const Ps2Float k = hero.stick_magnitude + f(0.35f);
            hero_turn_fixed(hero, k * f(0.005f), f(0.1f), k * f(0.07853982f));
        }
    }
    hero_lean_step(hero);
    // From rest, 1/480 per tick takes 56 ticks to reach 7 units per second; braking from there at
    // 0.00236 takes 50.
    const Ps2Float up = u * f(1.0f / 480.0f);
    Ps2Float down = f(0.00236111111f);
    if (hero.quick_turn != 0) {
        // During a quick turn the target speed drops with the angle left. Facing fully the wrong
        // way leaves a fifth of it, and about 1.62 radians or less gives it all back. Braking is
        // doubled meanwhile, so he sheds the old speed quickly.
        Ps2Float k = f(2.61799383f) - hero.turn_remaining;
        if (k < f(0.2f)) k = f(0.2f);
        if (k > ps2::kOne) k = ps2::kOne;
        hero.target_speed = hero.target_speed * k;
        down = f(0.00472222222f);
    }
    const Ps2Float step = ps2_abs(hero.ground_speed) < ps2_abs(hero.target_speed) ? up : down;
    // The change is limited in both directions, and a difference smaller than the step is taken
    // whole, so the speed lands exactly on the target without swinging around it.
    Ps2Float d = hero.target_speed - hero.ground_speed;
    if (d > step) d = step;
    if (d < -step) d = -step;
    hero.ground_speed = hero.ground_speed + d;
    hero_velocity_from_heading(hero, hero.start_turn != 0 && hero.gravity_mode_request == 0 ? hero.target_heading
                                                                                           : f(99999.0f));
    // The walls and the ledge act on the velocity just built from the heading, so they have to
    // come after it; the vertical part is added last.
    hero_wall_block(hero, ctx, true);
    if (hero.ledge_stop_frames != 0) hero_ledge_stop(hero, ctx, f(5.0f), f(0.2f));
    hero_walk_vertical_part(hero);
    return true;
}

EnterOutcome hero_stop_enter(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim) {
    hero.state_kind = hero_kind::kWalk;
    hero.activity_code = 0;
    // The velocity is saved as a push before anything can redirect him. hero_ground_move_step
    // moves him by this push and wears it down, which makes the skid.
    hero.push_velocity = hero.effective_velocity;
    if (hero.on_slippery_floor != 0) {
        hero_set_state(hero, args, 47, true);
        return EnterOutcome::Abort;
    }
    if (hero_pit_pending(hero)) {
        hero_pit_redirect(hero, args);
        return EnterOutcome::Abort;
    }
    if (hero_item_pose_end(hero, args)) return EnterOutcome::Abort;
    // With one health left and no active body he skips the stop and stands at once. Animation 84
    // is started only if the state change was accepted.
    if (hero.active_body == 0 && hero.health == 1) {
        if (hero_set_state(hero, args, 0, false)) start(hero, args, 18.0f, 84);
        return EnterOutcome::Abort;
    }
    if (start_anim) {
        const HeroAnimQuery q = args.anim().anim_query();
        // The query is read before the new animation replaces the old one. A run animation at time
        // 10 picks sequence 5; at exactly 3 or 16, or outside that span, it picks 6.
        const bool mid_run = q.active_seq == 4 && f(3.0f) < q.time && q.time < f(16.0f);
        start(hero, args, 9.0f, mid_run ? 5 : 6, 4);
    }
    return EnterOutcome::Done;
}

void hero_stop_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t buttons = held(args);
    if ((buttons & (pad::kL1 | pad::kL2)) != 0) {
        hero_set_state(hero, args, 1, true);
        return;
    }
    // The lock holds back the jump and state 4, but not state 1 above. The jump here needs the
    // press in this tick, with no window for earlier presses as in the walk.
    if (hero.ground_input_lock == 0) {
        if (pad_of(args) && (pad_of(args)->pressed & pad::kCross) != 0) {
            hero_set_state(hero, args, 7, true);
            return;
        }
        if ((buttons & (pad::kR1 | pad::kR2)) != 0) {
            hero_set_state(hero, args, 4, true);
            return;
        }
    }
    // More patient than the walk, with 9 frames instead of 5, but a height of 0.3 is already
    // enough.
    if (hero.airborne_frames >= 9 && hero.ground_distance > f(0.3f)) {
        hero_set_state(hero, args, 6, true);
        return;
    }
    const HeroAnimQuery q = args.anim().anim_query();
    if ((q.flags & anim_flag::kEnded) != 0) {
        hero_set_state(hero, args, 0, true);
        return;
    }
    if (hero.grind_request != 0) {
        hero_set_state(hero, args, 40, true);
        return;
    }
    if (!(hero.stick_magnitude > f(0.2f))) return;
    // With one health left both steps may happen in one tick: standing is requested after time 10,
    // and a stick beyond half then asks for the walk on top of it.
    if (hero.health == 1) {
        if (q.time > f(10.0f)) {
            hero_set_state(hero, args, 0, false);
            start(hero, args, 17.0f, 84);
        }
        if (hero.stick_magnitude > ps2::kHalf) hero_set_state(hero, args, 2, true);
        return;
    }
    // A hero who has come to rest goes to standing first, even with the stick fully out. While he
    // still slides, a stick between 0.2 and 0.5 changes nothing and the stop plays on.
    if (hero.ground_speed.is_zero())
        hero_set_state(hero, args, 0, false);
    else if (hero.stick_magnitude > ps2::kHalf)
        hero_set_state(hero, args, 2, true);
}

EnterOutcome hero_crouch_enter(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim) {
    hero.state_kind = hero_kind::kCrouch;
    hero.activity_code = 0;
    const Ps2Float limit = f(7.0f / 60.0f);
    hero.ground_speed = cap(vec2_length(hero.effective_velocity.x, hero.effective_velocity.y), limit);
    if (hero_pit_pending(hero)) {
        hero_pit_redirect(hero, args);
        return EnterOutcome::Abort;
    }
    hero.state_fx_code = 104;
    // Like the stop, the crouch slides on with the speed he came in with, but here the push is
    // limited to the same 7 units per second.
    hero.push_velocity = hero.effective_velocity;
    hero_set_push_velocity(hero.push_velocity, limit);
    if (start_anim) {
        const HeroAnimQuery q = args.anim().anim_query();
        start(hero, args, q.active_seq != hero_idle_sequence(hero) ? 14.0f : 9.0f, 13, 2);
        args.anim().anim_set_loop(3, 18);
    }
    return EnterOutcome::Done;
}

// Returns true when the press has been dealt with, even if no state was entered; false lets
// hero_crouch_jump make the plain jump instead.
bool hero_crouch_pack_jump(HeroRecord& hero, const HeroFrameArgs& args) {
    // A pack counts only while its channel is in state 2; in other channel states it reads as 0
    // and the function returns false.
    const uint32_t pack = hero.pack_channel_state == 2 ? hero.pack_item : 0;
    const bool running = hero.stick_magnitude > f(0.7f) && hero.forward_speed > f(0.0150000006f);
    const bool wall = hero.wall_ahead_distance <= f(2.5f);
    if (pack == 3) {
        if (running && hero.pack_busy == 0) {
            // The comma drops the result of hero_set_state, so the press counts as used even if
            // the change is refused.
            if (wall && hero.wall_ahead_special == 0) return hero_set_state(hero, args, 13, true), true;
            // While the countdown runs the press is swallowed: neither the pack's jump nor the
            // plain one happens.
            if (hero.crouch_countdown != 0) return true;
            return hero_set_state(hero, args, 16, true), true;
        }
        if (running || hero.pack_busy != 0) return false;
        return hero_set_state(hero, args, 13, true), true;
    }
    if (pack == 2) {
        if (hero.glide_enabled == 0 || hero.pack_busy != 0) return false;
        // The long jump needs a run, and with a wall within 2.5 also a slope below 45 degrees.
        // Failing that he gets state 15.
        const bool long_jump = wall ? running && hero.wall_ahead_slope < f(0.785398185f) : running;
        hero_set_state(hero, args, long_jump ? 10 : 15, true);
        return true;
    }
    return false;
}

bool hero_crouch_jump(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.state == 14) return false;
    // The flip is tried before the wait of six frames, so it's open from the first frame of the
    // crouch, while the other jumps are not.
    if (hero_try_flip(hero, args, 17)) return true;
    if (hero.state_frames <= 6) return false;
    if (!pressed(args, pad::kCross, 9)) return false;
    if (!hero_crouch_pack_jump(hero, args)) hero_set_state(hero, args, 7, true);
    return true;
}

void hero_crouch_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t buttons = held(args);
    if ((buttons & (pad::kL1 | pad::kL2)) != 0) {
        hero_set_state(hero, args, 1, true);
        return;
    }
    // The crouch lasts at least 12 frames, even if the button is let go sooner.
    if ((buttons & (pad::kR1 | pad::kR2)) == 0 && hero.state_frames >= 12) {
        hero_set_state(hero, args, 0, false);
        start(hero, args, -2.0f, hero_idle_sequence(hero));
        return;
    }
    if (hero_pit_pending(hero)) {
        hero_set_state(hero, args, 121, true);
        return;
    }
    // Under this gravity request the jump button leads to state 113, and the flip and pack jumps
    // aren't tried at all.
    if (hero.gravity_mode_request == 1) {
        if (pressed(args, pad::kCross, 7)) {
            hero_set_state(hero, args, 113, true);
            return;
        }
    } else if (hero_crouch_jump(hero, args)) {
        return;
    }
    if (pressed(args, pad::kSquare, 15) && hero.held_item_id == 8) {
        hero_set_state(hero, args, 21, true);
        return;
    }
    // After state 8 the fall is held back for the first 15 frames of the crouch.
    if (hero.airborne_frames > 8 && !(hero.prev_state == 8 && hero.state_frames < 15))
        hero_set_state(hero, args, 6, true);
}

namespace {

void look_face_camera(HeroRecord& hero, const HeroTickContext& ctx) {
    // Replaces the stick's direction and heading with the camera's, so it has to run after
    // hero_stick_heading, as it does in hero_ground_move_step.
    hero.input_direction = ctx.camera_rows[0];
    hero.target_heading = ctx.camera_yaw();
    hero_turn_fixed(hero, ps2::kOne, ps2::kZero, f(2.90888214f));
    // The help event fires once, as the timer goes from 1 to 0. It is then set to -1, which this
    // test no longer counts down.
    if (hero.look_help_timer > 0) {
        hero.look_help_timer = hero.look_help_timer - 1;
        if (hero.look_help_timer == 0) {
            hero.help_events.push_back({1, 18});
            hero.look_help_timer = -1;
            hero.look_help_count = strict_add(hero.look_help_count, 1);
        }
    }
}

}  // namespace

void hero_look_face_camera(HeroRecord& hero, const HeroTickContext& ctx) { look_face_camera(hero, ctx); }

bool hero_ground_move_step(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroTickContext& ctx = args.ctx();
    HeroAnimServices& anim = args.anim();
    // Moves a hero who is standing, stopping or crouching. ground_speed is only worn down here; on
    // the ordinary path the velocity is rebuilt from push_velocity, so that field carries the
    // slide.
    if (hero.on_slippery_floor != 0)
        hero_external_push(hero, f(0.7f), ps2::kZero);
    else
        hero_external_push(hero, ps2::kHalf, f(1.0f / 60.0f) + f(1.0f / 60.0f));
    hero_ledge_stop(hero, ctx, f(3.7f), ps2::kZero);
    hero_stick_heading(hero, ctx, ps2::kOne);
    if ((hero.state == 1 || hero.state == 30) && hero.help_tracking != 0) look_face_camera(hero, ctx);
    if (hero.state == 3 && hero.item_pose_active != 0 && hero.item_pose_release != 0) {
        if (hero_item_pose_end(hero, args)) return true;
    }
    if (hero.state == 4) {
        // A turn in progress (14 or 15) is carried on after the stick is released, so he can come
        // to rest before the pose changes.
        const uint8_t current = anim.anim_query().target_seq;
        if (current == 14 || current == 15 || hero.stick_magnitude >= f(0.200000018f))
            hero_turn_fixed(hero, f(0.002f), f(0.07f), f(0.116355285f));
        // He shuffles round while turning faster than a third of a degree per tick, and goes back
        // to sequence 13 only at exactly zero. Between the two the current animation stays, which
        // avoids flicker.
        if (ps2_abs(hero.yaw_speed) > f(0.00581776397f)) {
            const uint8_t seq = hero.yaw_speed.negative() ? 15 : 14;
            // Started only when it isn't the target already; otherwise the animation would begin
            // again in each tick of the turn.
            if (anim.anim_query().target_seq != seq) start(hero, args, 5.0f, seq);
            Ps2Float speed = ps2_abs(hero.yaw_speed) / f(0.0552687608f);
            if (speed < f(0.550000072f)) speed = f(0.55f);
            hero.anim_speed = cap(speed, f(2.5f));
        } else if (hero.yaw_speed.is_zero()) {
            if (anim.anim_query().target_seq != 13) start(hero, args, 7.0f, 13);
        }
    }
    hero.target_speed = ps2::kZero;
    // r is the speed lost per tick, used below for both ground_speed and the push. State 4 loses
    // less than the default, and on a slippery floor less again, so he slides further.
    Ps2Float r = f(0.0035f);
    if (hero.state == 4) {
        r = hero.on_slippery_floor != 0 ? f(0.000472222222f) : f(0.0018f);
    } else if (hero.state == 3) {
        // The slope can lengthen the skid but not shorten it: a factor of -0.5 halves the braking,
        // while a positive one is cut back to the plain 1/300.
        r = cap(ps2::kOne + hero.slope_factor, ps2::kOne) * f(1.0f / 300.0f);
        hero.skid_decel = r;
        const HeroAnimQuery q = anim.anim_query();
        if (q.active_seq != 20 && q.active_seq == q.target_seq) {
            // t is the number of ticks until he stands still, for instance 0.1 / (1/300) = 30. The
            // early frames are paced by it so the animation fits the skid, and past frame 6.5 it
            // plays at normal speed.
            const Ps2Float t = hero.along_speed_xy / r;
            const Ps2Float to_frame = ps2_int_to_float(q.to_frame);
            if (t > f(5.0f) && to_frame < f(5.5f)) {
                hero_anim_speed_from_motion(hero, f(13.0f), t, ps2::kHalf, -ps2::kOne, q);
                hero.anim_speed = cap(hero.anim_speed, f(1.1f));
            } else if (to_frame > f(6.5f)) {
                hero.anim_speed = ps2::kOne;
            }
        }
    }
    if (!(hero.ground_speed < hero.target_speed)) {
        Ps2Float next = hero.ground_speed - r;
        if (next < hero.target_speed) next = hero.target_speed;
        hero.ground_speed = next;
    }
    hero.velocity = {};
    const Ps2Float push = vec2_length(hero.push_velocity.x, hero.push_velocity.y);
    if (push > f(0.001f)) {
        // The length was measured on x and y alone, so z is cleared before the vector is set to
        // its new length.
        hero.push_velocity.z = ps2::kZero;
        Ps2Float shorter = push - r;
        if (shorter < ps2::kZero) shorter = ps2::kZero;
        hero.push_velocity = vec2_set_length(hero.push_velocity, shorter);
        hero.velocity.x = hero.velocity.x + hero.push_velocity.x;
        hero.velocity.y = hero.velocity.y + hero.push_velocity.y;
        hero.velocity.z = hero.velocity.z + hero.push_velocity.z;
    } else {
        hero.push_velocity = {};
    }
    // On magnetic ground the velocity follows its own rule, and this path returns before the wall
    // block and the vertical part.
    if (hero.magnet_ground != 0 && hero.has_reradazozi != 0) {
        if (hero.ground_distance > f(0.2f)) {
            hero.velocity = hero_move_vector(hero, hero.effective_velocity, f(1.0f / 150.0f));
        } else {
            hero.velocity = hero_move_vector(hero, hero.velocity, f(0.015f));
            // Close to the ground he is put exactly on the hit point, and the airborne count and
            // distance are reset with it so the falling checks see him as standing.
            if (hero.ground_hit_kind == 1) {
                hero.position = hero.ground_point;
                hero.airborne_frames = 0;
                hero.ground_distance = ps2::kZero;
            }
        }
        return true;
    }
    hero_wall_block(hero, ctx, false);
    hero_walk_vertical_part(hero);
    return true;
}

}  // namespace qz::game
