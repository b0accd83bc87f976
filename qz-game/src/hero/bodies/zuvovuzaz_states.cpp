/*
 * Moves the hero through seven states, 83 to 89, driven by the pad, ground contact and health.
 * Entry prepares the record for a state, the step decides whether to leave it, and the motion
 * turns stick, gravity or slope into velocity. They work together through fields of the hero
 * record: the landing in the step sets ground_input_lock, which then suspends air control in the
 * motion of 85. Standing 83 and walking 84 swap on the stick, both drop into 85 when the ground
 * goes, and 85 lands back in one of them, or in 87 without health.
 */
#include "qz-game/src/hero/bodies/zuvovuzaz_states.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/bodies/body_moves.hpp"
#include "qz-game/src/hero/bodies/body_step.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using host_words::f;
using step_helpers::enter;
using step_helpers::held;
using step_helpers::pressed;

namespace {


// Reads the pad's press bits directly; a tick without a pad counts as no press.
bool zuvovuzaz_pressed_now(const HeroFrameArgs& args, uint32_t mask) {
    const PadState* pad = step_helpers::pad_of(args);
    return pad != nullptr && (pad->pressed & mask) != 0;
}

// Takes the disguise off: the switch effect with sound 25 and the camera's record.
void zuvovuzaz_take_off(HeroRecord& hero) {
    hero_switch_effect(hero, 25);
    hero.camera_record_request = 1;
}

void zuvovuzaz_idle_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    // A finished sequence other than 0 goes back to 0. When 0 itself finishes, a draw below one
    // half starts 5, so the random generator advances only on that path.
    if (body_sequence_ended(q)) {
        if (q.target_seq != 0)
            hero_start_anim(hero, args, f(12.0f), 0);
        else if (ps2_rand_float(args.rng(), ps2::kZero, ps2::kOne) < ps2::kHalf)
            hero_start_anim(hero, args, f(8.0f), 5);
    }
    // The exits are tried in order and each returns, so a circle press is ignored while L1 or L2
    // is held or the hero is off the ground.
    if ((held(args) & (pad::kL1 | pad::kL2)) != 0) {
        enter(hero, args, 1);
        return;
    }
    if (hero.airborne_frames != 0) {
        enter(hero, args, 85);
        return;
    }
    if (zuvovuzaz_pressed_now(args, pad::kCircle)) {
        enter(hero, args, 89);
        return;
    }
    // Taking the disguise off does not return, so the stick can still start the walk in the same
    // call.
    if (pressed(args, pad::kSquare, 7)) zuvovuzaz_take_off(hero);
    hero_stick_heading(hero, args.ctx(), ps2::kOne);
    // The walk starts at 0.22 of stick but stops only at 0.17 or below, so a stick resting at 0.2
    // keeps whichever state it is in instead of flickering between them.
    if (!(hero.stick_magnitude < f(0.22f)) && ps2::kZero < hero.target_speed) enter(hero, args, 84);
}

void zuvovuzaz_walk_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    hero.anim_speed = f(54.0f) * hero.frame_speed;
    // More than four airborne frames are needed, plus either a gap over 0.8 or a slope over
    // 0.87266457 (50 degrees), so small steps and bumps do not break the walk.
    if (hero.airborne_frames > 4 && (f(0.8f) < hero.ground_distance || f(0.87266457f) < hero.ground_slope)) {
        enter(hero, args, 85);
        return;
    }
    if (pressed(args, pad::kSquare, 8)) zuvovuzaz_take_off(hero);
    if (zuvovuzaz_pressed_now(args, pad::kCircle)) {
        enter(hero, args, 89);
        return;
    }
    if (hero.airborne_frames == 0 && !(f(0.17f) < hero.stick_magnitude)) enter(hero, args, 83);
}

void zuvovuzaz_fall_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.airborne_frames != 0) return;
    body_landing_floor(hero);
    // Death comes before both landings. The hero walks on only with the stick above 0.5, at most
    // 39 frames in the fall and no input lock; a fall of 40 frames ends standing even at full
    // stick.
    if (hero.health < 1) {
        enter(hero, args, 87);
    } else if (!(ps2::kHalf < hero.stick_magnitude) || hero.state_frames > 39 || hero.ground_input_lock != 0) {
        // The entry starts no animation here because the landing sequence 7 takes the place of the
        // standing sequence 0.
        enter(hero, args, 83, false);
        hero_start_anim(hero, args, f(-1.0f), 7);
        hero.anim_speed = f(0.35f);
        hero.ground_input_lock = 20;
    } else {
        enter(hero, args, 84);
    }
}

}  // namespace

EnterOutcome zuvovuzaz_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t new_state, bool start_anim) {
    hero.activity_code = 0;
    auto anim = [&](float blend, uint8_t sequence, int32_t frame = 0) {
        if (start_anim) hero_start_anim(hero, args, f(blend), sequence, frame);
    };
    switch (new_state) {
        case 83:
            hero.state_kind = 0;
            anim(14.0f, 0);
            break;
        case 84: {
            hero.state_kind = 1;
            // The walk takes over the horizontal speed up to 0.025: 0.04 becomes 0.025, while 0.01
            // stays.
            Ps2Float speed = formats::vec2_length(hero.effective_velocity.x, hero.effective_velocity.y);
            if (f(0.025f) < speed) speed = f(0.025f);
            hero.ground_speed = speed;
            hero.start_turn = 0;
            anim(8.0f, 1);
            break;
        }
        case 85:
            hero.fall_gravity = f(0.0066666668f);
            hero.air_brake = f(0.0019444445f);
            hero.state_kind = 2;
            // Starting from the effective velocity lets the fall carry on the motion the hero had.
            hero.velocity = hero.effective_velocity;
            anim(7.0f, 6);
            break;
        case 86:
            hero.state_kind = 7;
            hero_scale_motion(hero, ps2::kHalf);
            hero.velocity = body_shortened(hero.effective_velocity, f(0.083333336f));
            // Each hit costs one point and the result is never below zero: 2 gives 1, while 1 or
            // less gives 0.
            hero.health = hero.health >= 2 ? static_cast<int16_t>(hero.health - 1) : int16_t{0};
            hero.hurt_countdown = 77;
            if (start_anim) {
                hero_start_anim(hero, args, f(-3.0f), 2, 3);
                args.anim().anim_curve_step();
            }
            break;
        case 87:
            hero.state_kind = 20;
            hero.push_velocity = hero.effective_velocity;
            anim(12.0f, 3);
            break;
        case 88:
            hero.state_kind = 2;
            hero.velocity = hero.effective_velocity;
            anim(12.0f, 6);
            break;
        case 89:
            hero.state_kind = 0;
            if (start_anim) {
                hero_start_anim(hero, args, f(7.0f), 4);
                // The loop over frames 14 to 34 belongs to sequence 4, so it is set only when that
                // sequence was started just before.
                args.anim().anim_set_loop(14, 34);
            }
            break;
        default: break;
    }
    return EnterOutcome::Done;
}

void zuvovuzaz_step(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    switch (hero.state) {
        case 83: zuvovuzaz_idle_logic(hero, args); break;
        case 84: zuvovuzaz_walk_logic(hero, args); break;
        case 85: zuvovuzaz_fall_logic(hero, args); break;
        case 86:
            // Exits in order: after 31 frames a hero well above the ground falls, otherwise the
            // end of the sequence leads to standing, and frame 46 is the latest way out, where
            // health picks 83 or 87.
            if (hero.state_frames > 31 && hero.airborne_frames != 0 && ps2::kOne < hero.ground_distance)
                enter(hero, args, 85);
            else if (body_sequence_ended(q))
                enter(hero, args, 83);
            else if (hero.state_frames >= 46)
                enter(hero, args, hero.health > 0 ? 83u : 87u, hero.health <= 0);
            break;
        case 87:
            if (body_sequence_ended(q)) hero_death_event(hero);
            break;
        case 88:
            // The pit allows 300 frames before the death event. Until then, losing the pit floor
            // returns the hero to falling or standing, depending on ground contact.
            if (hero.state_frames > 300) {
                hero_death_event(hero);
            } else if (hero.pit_floor == 0) {
                enter(hero, args, hero.airborne_frames != 0 ? 85u : 83u);
            }
            break;
        case 89:
            // The state lasts at least 46 frames and then for as long as circle is held; a tap
            // released at frame 10 still ends at 46.
            if (hero.state_frames > 45 && (held(args) & pad::kCircle) == 0) {
                enter(hero, args, 83, false);
                hero_start_anim(hero, args, f(20.0f), 0);
            }
            break;
        default: break;
    }
}

bool zuvovuzaz_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroTickContext& ctx = args.ctx();
    switch (hero.state) {
        case 84: {
            // Taken before the heading and turn steps below, so the speed step works with the
            // difference from before this turn.
            const Ps2Float d = body_turn_difference(hero);
            hero_stick_heading(hero, ctx, f(0.025f));
            if (hero.target_speed < f(0.01375f)) hero.target_speed = f(0.01375f);
            // Turning scales with the stick plus a base of 0.35: full stick gives 1.35 and a first
            // turn value of 0.04725, a stick of 0.2 gives 0.55 and 0.01925.
            const Ps2Float s = hero.stick_magnitude + f(0.35f);
            body_turn(hero, f(0.035f) * s, f(0.1f), f(0.0378125f) * s);
            body_walk_speed_step(hero, d);
            body_walk_velocity(hero);
            hero_wall_block(hero, ctx, true);
            body_common_tail(hero);
            return true;
        }
        case 85:
            hero_stick_heading(hero, ctx, f(0.025f));
            if (hero.ground_input_lock == 0) hero_air_control(hero, args);
            body_gravity(hero, f(0.0058333334f));
            // Capped after gravity is applied, so the downward speed leaving this state never
            // exceeds 0.25.
            if (hero.velocity.z < f(-0.25f)) hero.velocity.z = f(-0.25f);
            return true;
        case 86: body_hurt_motion(hero, f(0.0066666668f)); return true;
        case 88:
            hero.target_speed = f(0.09166667f);
            hero.target_heading = hero.ground_slope_heading;
            hero_air_accelerate(hero, f(0.0069444445f));
            // Rebuilt from the effective vertical speed, not from the last velocity.z, so the
            // 0.005 does not pile up in velocity.z by itself.
            hero.velocity.z = hero.effective_velocity_z.z - f(0.005f);
            return true;
        case 83:
        case 87:
        case 89: body_stand_motion(hero, args, true); return true;
        default: return false;
    }
}

}  // namespace qz::game
