/*
 * Supplies the motion steps that body states combine, each working directly on the hero record.
 * Horizontal velocity is settled first and the vertical part last, because several steps overwrite
 * the whole velocity. body_jump_timing is the one with a course of its own: it follows a jump from
 * launch through rise, approach and landing to the next state, with jump_landed_frames at 0 until
 * the landing and counting from 1 after it.
 */
#include "qz-game/src/hero/bodies/body_moves.hpp"

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game {

using host_words::f;
using step_helpers::enter;
using step_helpers::pressed;

// Exponent 255 covers infinities and NaNs. Negative infinity, 0xFF800000, becomes 0xFF7FFFFF;
// other values pass unchanged.
Ps2Float body_finite(Ps2Float v) {
    return v.exponent() == 255 ? Ps2Float::from_bits((v.bits & ps2::kSign) | 0x7F7FFFFFu) : v;
}

void body_turn(HeroRecord& hero, Ps2Float rate, Ps2Float damping, Ps2Float limit) {
    if (hero.gravity_mode != 0) {
        hero_turn_to_input(hero, rate, damping, limit);
        return;
    }
    hero.turn_remaining =
        formats::ps2_turn_toward(hero.target_heading, rate, damping, limit, hero.rotation.z, hero.yaw_speed, 0);
}

void body_gravity(HeroRecord& hero, Ps2Float g) { hero.velocity.z = hero.velocity.z - g; }

void body_common_tail(HeroRecord& hero) {
    if (hero.airborne_frames != 0) {
        hero.velocity.z = hero.effective_velocity_z.z - f(0.0069444445f);
        hero_air_wall_deflect(hero);
    } else {
        body_gravity(hero, f(0.015f));
    }
}

void body_stand_motion(HeroRecord& hero, const HeroFrameArgs& args, bool with_push) {
    const HeroTickContext& ctx = args.ctx();
    hero_ledge_stop(hero, ctx, f(3.7f), ps2::kZero);
    hero_stick_heading(hero, ctx, ps2::kOne);
    hero.target_speed = ps2::kZero;
    hero_speed_step(hero, ps2::kZero, f(0.0035f));
    // The reset must precede the push, which is then the whole horizontal motion that the wall
    // block sees. The tail comes last because the reset would erase its gravity.
    hero.velocity = Ps2Vec{};
    if (with_push) hero_apply_push_velocity(hero, f(0.0035f));
    hero_wall_block(hero, ctx, false);
    body_common_tail(hero);
}

void body_hurt_motion(HeroRecord& hero, Ps2Float air_fall) {
    const Ps2Float h = formats::vec2_length(hero.velocity.x, hero.velocity.y);
    // A horizontal speed of 0.5 becomes 0.46 on the ground and 0.495 in the air.
    const Ps2Float loss = hero.airborne_frames != 0 ? f(0.01f) : f(0.08f);
    vec2_clamp_length(hero.velocity, h - loss * h);
    hero.velocity.z = ps2::kZero;
    hero.velocity.z = hero.airborne_frames != 0 ? hero.effective_velocity.z - air_fall : f(-0.004f);
}

Ps2Float body_turn_difference(const HeroRecord& hero) {
    return ps2_abs(hero_wrap_angle(hero.rotation.z - hero.target_heading));
}

void body_walk_speed_step(HeroRecord& hero, Ps2Float difference) {
    // Turning hard slows the speeding up but not the slowing down. A difference of 1 radian gives
    // k = 0.7, and pi still leaves about 0.06, so the clamp matters only for differences above
    // 3.33.
    Ps2Float k = ps2::kOne - f(0.3f) * difference;
    if (k < ps2::kZero) k = ps2::kZero;
    hero_speed_step(hero, f(0.0020833333f) * k, f(0.0023611111f));
}

void body_walk_velocity(HeroRecord& hero) {
    const bool along_target = hero.start_turn != 0 && hero.gravity_mode_request == 0;
    hero_velocity_from_heading(hero, along_target ? hero.target_heading : hero.rotation.z);
}

// Limits the downward part only: -0.4 becomes -0.15, while -0.1 and upward values stay.
void body_landing_floor(HeroRecord& hero) {
    const Ps2Float floor = f(-0.15f);
    if (hero.frame_displacement.z < floor) hero.frame_displacement.z = floor;
    if (hero.velocity.z < floor) hero.velocity.z = floor;
}

Ps2Vec body_shortened(const Ps2Vec& v, Ps2Float limit) {
    if (limit < formats::vec3_length(v)) {
        const Ps2Vec s = formats::vec3_set_length(v, limit);
        // w is taken from the input, so shortening affects x, y and z alone.
        return {s.x, s.y, s.z, v.w};
    }
    return v;
}

// Undoes a state entry already written to the record. Only these three fields are put back, and
// the old phase has to come from the caller.
bool body_jump_refused(HeroRecord& hero, uint32_t previous_phase) {
    if (hero.jump_block == 0) return false;
    hero.state = hero.prev_state;
    hero.state_frames = hero.prev_state_frames;
    hero.state_phase = previous_phase;
    return true;
}

bool body_jump_timing(HeroRecord& hero, const HeroFrameArgs& args, const BodyJumpTiming& timing) {
    HeroAnimServices& anim = args.anim();
    // 1. Nothing before the launch frame.
    if (hero.state_frames <= hero.jump_low_capsule_frame) return false;
    const Ps2Float factor = timing.giant ? hero.jump_anim_factor : ps2::kHalf;
    const Ps2Float minus_one = formats::ps2_neg(ps2::kOne);
    // 2. The rise toward the apex pose.
    if (hero.state_frames == strict_add(hero.jump_low_capsule_frame, 1)) {
        // Runs on the single frame after the launch frame. Velocity over gravity gives the ticks
        // until the upward speed is spent, for example 0.25 / 0.0078125 = 32, and the animation
        // speed is chosen to reach the apex pose in that time.
        const int32_t n = ps2_float_to_int(hero.velocity.z / hero.jump_gravity);
        hero_anim_speed_from_motion(hero, hero.jump_apex_anim_time, ps2_int_to_float(n), factor, minus_one,
                                    anim.anim_query());
    }
    // 3. The landing. The approach aims at the landing time and holds the
    // pose there; only the Giant's landing start and skip ahead take their
    // frames from his landing frame.
    const int32_t land_time = ps2_float_to_int(hero.jump_land_anim_time);
    const int32_t land_frame = timing.giant ? ps2_float_to_int(hero.jump_land_anim_frame) : land_time;
    const HeroAnimQuery q = anim.anim_query();
    // The counting branch stands first so that the landing below happens once per jump. Speed 1
    // also releases a pose that the approach had frozen at 0.
    if (hero.jump_landed_frames != 0) {
        hero.jump_landed_frames = strict_add(hero.jump_landed_frames, 1);
        hero.anim_speed = ps2::kOne;
    } else if (hero.airborne_frames == 0 && hero.jump_capsule_hold != 0) {
        hero.jump_landed_frames = 1;
        if (timing.giant) {
            hero.camera_shake_requests.push_back({f(0.15f), 30, 0});
            hero.giant_requests.push_back(
                GiantShockwaveRequest{{hero.position.x, hero.position.y, hero.ground_height + f(0.2f)}});
        }
        // If the animation is still short of the landing pose when the ground is met, it is
        // restarted a little past the landing frame.
        if (q.time < hero.jump_land_anim_time)
            hero_start_anim(hero, args, f(6.0f), q.target_seq, strict_add(land_frame, 3));
    } else if (hero.jump_capsule_hold != 0 && int32_t{q.to_frame} < land_time) {
        // The remaining fall is estimated again on each pass, so the animation speed follows
        // changes in the ground below.
        const Ps2Float ticks = hero_fall_ticks(hero, args, f(60.0f), hero.jump_gravity, minus_one);
        const int32_t w = ps2_float_to_int(ticks);
        hero.jump_variant = w;
        hero_anim_speed_from_motion(hero, hero.jump_land_anim_time, ps2_int_to_float(w), ps2::kHalf, minus_one, q);
        if (f(1.8f) < hero.anim_speed)
            hero_start_anim(hero, args, ps2_int_to_float(strict_add(w, 2)), q.target_seq, strict_add(land_frame, 1));
        if (hero.anim_speed < f(0.2f)) hero.anim_speed = f(0.2f);
        if (f(2.7f) < hero.anim_speed) hero.anim_speed = f(2.7f);
        // Holds the landing pose until the body touches down. It must follow the clamp, whose
        // lower bound of 0.2 would otherwise set the pose moving again.
        if (ps2_float_to_int(anim.anim_query().time) == land_time) hero.anim_speed = ps2::kZero;
    }
    // 4. After the landing.
    if (hero.jump_landed_frames == 0) return false;
    // Tested before the walk and idle exits, so a buffered jump wins over both. Up to 3 airborne
    // frames are tolerated.
    if (hero.ground_input_lock == 0 && pressed(args, pad::kCross, 4) && hero.airborne_frames <= 3) {
        hero_stick_heading(hero, args.ctx(), ps2::kOne);
        enter(hero, args, timing.jump_state);
        return true;
    }
    if (hero.jump_landed_frames >= 2) {
        hero.activity_code = 0;
        hero_stick_heading(hero, args.ctx(), ps2::kOne);
        const bool facing = !(f(1.5707963f) < body_turn_difference(hero));
        // The walk exit opens on the second landed frame and needs speed, stick and a heading
        // within 90 degrees. Otherwise the landing plays on until frame 13 enters idle.
        if (!(hero.target_speed < f(0.82f)) && f(0.5f) < hero.stick_magnitude && hero.ground_input_lock == 0 &&
            (timing.giant || hero.pit_floor == 0) && facing) {
            enter(hero, args, timing.walk_state);
            return true;
        }
        if (hero.jump_landed_frames > 12) {
            enter(hero, args, timing.idle_state);
            return true;
        }
    }
    return false;
}

}  // namespace qz::game
