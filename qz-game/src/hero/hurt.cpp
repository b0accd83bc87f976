// The hurt and death states of the hero: their enter action (the damage, the
// halved motion, the invulnerability and flash countdowns, the burn bounce
// that may turn into the burn death), their logic (the way back to control
// or the death event) and their motion.
#include <utility>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/fx/burn_fx.hpp"
#include "qz-game/src/hero/fx/joint_points.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/jump/falls_jumps.hpp"
#include "qz-game/src/hero/jump/jump_motion.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/step_helpers.hpp"

namespace qz::game {

using formats::ps2_flush_zero;
using formats::ps2_to_ieee;

namespace {

using host_words::f;
using step_helpers::toward;

void anim(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim, uint8_t sequence, float blend,
          int32_t start_frame = 0) {
    // With start_anim false the running animation is left alone; the state's other fields are
    // still set by the caller.
    if (start_anim) hero_start_anim(hero, args, f(blend), sequence, start_frame);
}

// Must run before an entry copies effective_velocity or frame_displacement into the velocity,
// since it is those halved values that the hurt states carry on with.
void halve_motion(HeroRecord& hero) {
    hero.frame_displacement = formats::ps2_vec_scale(hero.frame_displacement, ps2::kHalf);
    hero.effective_velocity = formats::ps2_vec_scale(hero.effective_velocity, ps2::kHalf);
    hero.velocity = formats::ps2_vec_scale(hero.velocity, ps2::kHalf);
    hero.push_velocity = formats::ps2_vec_scale(hero.push_velocity, ps2::kHalf);
    hero.ground_speed = ps2_scale_down<1>(hero.ground_speed);
}

// The vector with its 3D length capped at `cap` from `from` up.
Ps2Vec capped(const Ps2Vec& v, Ps2Float from, Ps2Float cap) {
    // The two limits that callers pass differ only in their last digits, so the length in effect
    // tops out at `cap` and shorter vectors keep their exact value.
    if (from <= formats::vec3_length(v)) return formats::vec3_set_length(v, cap);
    return v;
}

// One point of health for a hit (none for a damage of 0). A pending hit with
// tag 2 is no hit, so its damage value is not read.
void take_damage(HeroRecord& hero) {
    // Without a hit, or with one whose explicit flag is clear, the damage stays 1, so entering the
    // state still costs a point. An explicit damage of 5 is cut to 1 as well, and health stops at
    // 0.
    int32_t d = 1;
    if (hero.pending_hit && hero.pending_hit->tag != 2 && (hero.pending_hit->explicit_flag & 1u) != 0)
        d = saturating_cast<int32_t>(hero.pending_hit->damage.to_host());
    if (d == 0) return;
    hero.health = std::max(strict_sub(hero.health, std::min(d, 1)), 0);
}

// The horizontal velocity shortened by `factor` times its length.
void horizontal_drag(HeroRecord& hero, Ps2Float factor) {
    const Ps2Float l = formats::vec2_length(hero.velocity.x, hero.velocity.y);
    // The factor is negative for a slowdown: -0.08 turns a speed of 0.1 into 0.092. The vertical
    // speed is not part of the length.
    vec2_clamp_length(hero.velocity, l + factor * l);
}

}  // namespace

// Reports the death with the last hit as its cause, or a default record when there was none; a
// source byte of 255 marks the source as not valid. Calls are not merged, so a state whose end
// condition stays true queues another event on each tick.
void hero_death_event(HeroRecord& hero) {
    const HitRecord hit = hero.last_hit.value_or(HitRecord{});
    HeroEvent e;
    e.kind = hit.tag == 1 ? 1 : 0;
    e.class_id = hit.source_class;
    e.valid = hit.source_byte != 255 ? 1 : 0;
    e.source = hit.source_byte;
    hero.hero_events.push_back(e);
    hero.position_invalid = 1;
}

// Sets up the state's timers, motion and animation. Abort means that a nested hero_set_state has
// already entered another state, so nothing more of this entry may be applied on top of it; Done
// means that the entry ran to its end or that the state has no case here.
EnterOutcome hero_hurt_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                             uint32_t previous_phase) {
    switch (state) {
        case 22:
            hero.state_kind = 7;
            hero.activity_code = 0;
            halve_motion(hero);
            hero.hurt_flash_countdown = 45;
            // Uses the effective velocity that was just halved: a speed of 0.4 becomes 0.2 and is
            // capped to about 0.1167, while 0.2 becomes 0.1 and is kept.
            hero.velocity = capped(hero.effective_velocity, f(0.116666675f), f(0.11666667f));
            take_damage(hero);
            hero.hurt_countdown = 77;
            if (start_anim) {
                hero_start_anim(hero, args, f(-3.0f), 16, 3);
                args.anim().anim_curve_step();
            }
            return EnterOutcome::Done;
        case 117:
        case 118:
            hero.state_kind = 7;
            hero.activity_code = 0;
            halve_motion(hero);
            hero.item_stowed = 1;
            // Unlike state 22, the motion comes from the halved displacement of the frame and has
            // no cap.
            hero.velocity = hero.frame_displacement;
            take_damage(hero);
            hero.hurt_countdown = 77;
            if (start_anim) {
                hero_start_anim(hero, args, f(-3.0f), state == 117 ? 112 : 111, 3);
                args.anim().anim_curve_step();
            }
            return EnterOutcome::Done;
        case 60: {
            // The refusal comes before anything is changed, so a blocked bounce costs no health
            // and does not count.
            if (hero.jump_block != 0) return step_helpers::enter_refused(hero, previous_phase);
            hero_jump_common_entry(hero, args.rng());
            // The bounce is a jump with its own numbers; they are written after the common entry
            // so that they are the ones that remain.
            hero.jump_height = f(5.5f);
            hero.jump_base_height = f(5.5f);
            hero.jump_max_height = f(5.55f);
            hero.jump_hold_steps = 2;
            hero.jump_fall_timeout = 120;
            hero.jump_low_capsule_frame = 5;
            hero.jump_low_capsule_bottom = f(0.6f);
            hero.jump_apex_anim_time = f(18.0f);
            hero.jump_land_anim_time = f(26.0f);
            hero.jump_land_anim_frame = f(13.0f);
            // The pending hit is not looked at here, so a bounce costs one point whatever damage
            // the hit carries.
            hero.health = std::max(strict_sub(hero.health, 1), 0);
            // On level 10 the first burn goes straight to the burn death, whatever health is left.
            if (hero.level == 10) {
                hero_set_state(hero, args, 124, true);
                return EnterOutcome::Abort;
            }
            // Level 6 skips the count, so the bounce goes ahead there even with no health left.
            if (hero.level != 6) {
                // The count restarts unless one of the last two recorded states was also a bounce.
                // With health to spare, a first bounce leaves 0, the next makes it 1 and still
                // bounces, and the third makes it 2 and turns into the burn death. Running out of
                // health does so at once.
                if (hero.health > 0 && hero.prev_state != 60 && hero.prev_prev_state != 60) {
                    hero.burn_bounce_count = 0;
                } else {
                    hero.burn_bounce_count = strict_add(hero.burn_bounce_count, 1u);
                    if (hero.burn_bounce_count >= 2 || hero.health == 0) {
                        hero_set_state(hero, args, 124, true);
                        return EnterOutcome::Abort;
                    }
                }
            }
            // Set only now that the bounce is certain, past both ways into state 124.
            hero.jump_fall_check_frame = 150;
            hero.jump_gravity = f(0.0041666664f);
            hero.burn_smoke_countdown = 4;
            hero.burn_flame_countdown = 5;
            anim(hero, args, start_anim, 67, 4.0f);
            return EnterOutcome::Done;
        }
        case 61:
            hero.state_kind = 20;
            hero.activity_code = 0;
            // The momentum is handed over as push velocity; hero_hurt_motion then moves the hero
            // with the ground step.
            hero.push_velocity = hero.effective_velocity;
            anim(hero, args, start_anim, 69, 12.0f);
            return EnterOutcome::Done;
        case 119:
            if (hero.active_body == 0) hero.voice_requests.push_back({23, 32});
            // The look angles serve as the tumble's target rates in hero_hurt_motion, so new ones
            // give this fall its own spin.
            hero.reroll_look_angles = 1;
            hero.fall_gravity = f(0.006666667f);
            hero.air_brake = f(0.0019444445f);
            hero.activity_code = 0;
            hero.state_phase = 0;
            hero.state_kind = 2;
            hero.velocity = hero.effective_velocity;
            hero.state_fx_code = 104;
            // High above the ground the fall begins with animation 11 and phase 1; at 1.75 or less
            // it begins with animation 10 and stays in phase 0.
            if (f(1.75f) < hero.ground_distance) {
                anim(hero, args, start_anim, 11, 12.0f);
                hero.state_phase = 1;
            } else {
                anim(hero, args, start_anim, 10, 10.0f);
            }
            return EnterOutcome::Done;
        case 121:
            hero.state_kind = 2;
            hero.activity_code = 0;
            hero.velocity = hero.effective_velocity;
            anim(hero, args, start_anim, 11, 12.0f);
            return EnterOutcome::Done;
        case 124:
            // Level 6 has no burn death of this kind: the entry is handed to state 61 before any
            // field is written.
            if (hero.level == 6) {
                hero_set_state(hero, args, 61, true);
                return EnterOutcome::Abort;
            }
            hero.state_kind = 20;
            // Remembered once on entry: the logic measures how far he has sunk from it, and the
            // flames are placed by it while the ground under him may change.
            hero.burn_floor_height = ps2_to_ieee(hero.ground_height);
            // Far longer than the state needs, as its death event comes after about 100 ticks at
            // the latest.
            hero.no_collide_frames = 10000;
            hero.activity_code = 0;
            hero.health = 0;
            hero.voice_requests.push_back({9, 0});
            anim(hero, args, start_anim, 113, 8.0f);
            return EnterOutcome::Done;
        case 127: {
            hero.tread_bob_speed = f(-0.11666667f);
            hero.state_kind = 20;
            // The bob's rest height lies 0.37 under the water's surface.
            const Ps2Float level = ps2_flush_zero(ps2_to_ieee(hero.water_level) - f(0.37f));
            hero.tread_water_level = level;
            hero.activity_code = 0;
            hero.health = 0;
            // A fifth of the vertical motion starts the bob, with the downward speed limited. A
            // displacement of -0.3 gives -0.06, which is used; -1 gives -0.2, which is too fast,
            // so the -0.11666667 set above stays.
            const float e = 0.2f * ps2_to_ieee(hero.frame_displacement.z).to_host();
            if (e >= 0.0f || e > -0.116666675f) hero.tread_bob_speed = ps2_flush_zero(Ps2Float::from_host(e));
            hero.item_stowed = 1;
            // The offset from the rest height at this moment, so the bob begins where he is: water
            // at 10 puts the rest height at 9.63, and a hero at 9.5 starts at -0.13.
            hero.tread_bob_depth = hero.position.z - level;
            hero.tread_bob_phase = ps2::kZero;
            anim(hero, args, start_anim, 116, 11.0f);
            return EnterOutcome::Done;
        }
        case 128:
            hero.state_kind = 20;
            hero.activity_code = 0;
            hero.health = 0;
            // Half the cap of state 22, and without halving the motion first.
            hero.push_velocity = capped(hero.effective_velocity, f(0.0583333373f), f(0.058333334f));
            anim(hero, args, start_anim, 124, 12.0f);
            return EnterOutcome::Done;
        case 130:
            hero.item_stowed = 1;
            hero.state_kind = 20;
            hero.activity_code = 0;
            hero.health = 0;
            hero.push_velocity = hero.effective_velocity;
            anim(hero, args, start_anim, 128, 10.0f);
            return EnterOutcome::Done;
        default: return EnterOutcome::Done;
    }
}

// Decides each tick whether the state ends, either by a change to another state or by the death
// event. Health is judged here and not on entry for states 22, 117 and 118, so the hit's animation
// gets started before a death takes over.
void hero_hurt_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    const bool finished = (q.flags & anim_flag::kEnded) != 0;
    const Ps2Float z = ps2_to_ieee(hero.position.z);
    switch (hero.state) {
        case 22: {
            const HeroAnimQuery again = args.anim().anim_query();
            // Past animation time 12.5, a hero in the air with more than 1 unit beneath him
            // changes to falling state 6. This comes before the wait and the health test below, so
            // it can cut both short.
            if (f(12.5f) < again.time && hero.airborne_frames != 0 && ps2::kOne < hero.ground_distance) {
                hero_set_state(hero, args, 6, true);
                return;
            }
            // The outcome is decided from tick 28 on. Death comes first, then the return to state
            // 129 if he was hurt out of it, and otherwise state 0.
            if (hero.state_frames <= 27) return;
            if (hero.health <= 0)
                hero_set_state(hero, args, 61, true);
            else if (hero.prev_state == 129)
                hero_set_state(hero, args, 129, true);
            else
                hero_set_state(hero, args, 0, false);
            return;
        }
        case 60: hero_jump_logic(hero, args); return;
        case 61:
        case 128:
        case 130:
            if (finished) hero_death_event(hero);
            return;
        case 117:
            // There is no waiting here: with no health left the state changes on the first logic
            // tick. The animation is started after the change so that it is the last one asked
            // for, entering at frame 37.
            if (hero.health <= 0) {
                hero_set_state(hero, args, 106, true);
                hero_start_anim(hero, args, f(18.0f), 95, 37);
            } else if (hero.state_frames > 50) {
                hero_set_state(hero, args, 55, false);
            }
            return;
        case 118:
            if (hero.health <= 0) {
                // These two levels have their own death, state 130; elsewhere it is state 106 with
                // the animation entered at frame 40.
                if (hero.level == 15 || hero.level == 17) {
                    hero_set_state(hero, args, 130, true);
                } else {
                    hero_set_state(hero, args, 106, true);
                    hero_start_anim(hero, args, f(18.0f), 95, 40);
                }
            } else if (finished) {
                // Whichever comes first ends the state: the animation's end or tick 51.
                hero_set_state(hero, args, 52, true);
            } else if (hero.state_frames > 50) {
                hero_set_state(hero, args, 52, false);
            }
            return;
        case 119: {
            // On these levels the fall counts as fatal below a fixed height; on others only the
            // time limit further down ends it.
            if ((hero.level == 3 && z < f(5.0f)) || (hero.level == 6 && z < f(50.0f)) ||
                (hero.level == 16 && z < f(77.0f)))
                hero_death_event(hero);
            const Ps2Float dz = hero.frame_displacement.z;
            // A zero exponent counts as zero whatever its sign, so a tiny or negative zero
            // displacement is not taken for falling.
            const bool not_descending = !dz.negative() || dz.exponent() == 0;
            // On level 16, touching something while no longer moving down also ends the fall, but
            // only from tick 21.
            if (hero.level == 16 && hero.state_frames >= 21 && hero.collided != 0 && not_descending)
                hero_death_event(hero);
            if (hero.state_frames >= 121) hero_death_event(hero);
            return;
        }
        case 121:
            if (hero.state_frames >= 301) hero_death_event(hero);
            // Once the pit floor is gone he gets control back, in the air through state 6 and on
            // the ground through state 0.
            if (hero.pit_floor == 0) hero_set_state(hero, args, hero.airborne_frames != 0 ? 6 : 0, true);
            return;
        case 124:
            // He sinks 0.016666668 a tick, so 1.2 takes about 72 ticks from the floor height; the
            // limit of 100 covers a start from higher up.
            if (z < hero.burn_floor_height - f(1.2f) || hero.state_frames > 100) hero_death_event(hero);
            return;
        case 127:
            if (hero.state_frames > 220) hero_death_event(hero);
            return;
        default: return;
    }
}

// Sets the tick's velocity for the current state. The result tells whether the state has a motion
// here; false leaves the velocity untouched.
bool hero_hurt_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    switch (hero.state) {
        case 22: {
            const Ps2Float l = formats::vec2_length(hero.velocity.x, hero.velocity.y);
            // The slide loses speed gently for the first ten ticks and in the air, then two and a
            // half times as fast on the ground: at tick 20, 0.1 becomes about 0.0972.
            const Ps2Float loss =
                hero.state_frames < 11 || hero.airborne_frames != 0 ? f(0.0011111111f) : f(0.0027777778f);
            Ps2Float shorter = l - loss;
            // A speed smaller than the loss stops at 0 instead of becoming a negative length.
            if (shorter < ps2::kZero) shorter = ps2::kZero;
            if (hero.magnet_ground != 0) hero_ledge_stop(hero, args.ctx(), f(3.7f), ps2::kZero);
            hero.velocity = vec2_set_length(hero.velocity, shorter);
            hero.velocity.z = hero.velocity.z - f(0.004f);
            return true;
        }
        case 60:
            // A burn bounce moves as a jump at animation time 0.
            hero_jump_motion(hero, args, ps2::kZero);
            // The jump motion may have changed the state, so it is tested again. The effect shows
            // only while he still rises faster than 0.025.
            if (hero.state == 60 && hero.jump_capsule_hold == 0 && f(0.025f) < hero.velocity.z)
                hero_burn_bounce_fx(hero, args.rng());
            return true;
        case 61:
        case 128: hero_ground_move_step(hero, args); return true;
        case 117:
        case 118:
        case 127: {
            if (hero.state == 127) {
                EngineEvent e;
                e.kind = 3;
                hero.engine_events.push_back(e);
            }
            if (hero.state == 117) hero_standing_ripple(hero, args.rng(), 15, 30);
            if (hero.state == 118) {
                // Frames 0 to 8 give 8 bubbles, frame 15 gives 5, and from frame 30 the count is 0
                // or less.
                const int32_t count = 10 - std::max(hero.state_frames / 3, 2);
                hero_bubbles(hero, args.rng(), nullptr, count, 0);
            }
            // Vertical motion is cleared before the spring step below, so the bob does not build
            // on leftover fall speed. The drag keeps 92 percent of the horizontal speed each tick,
            // which leaves about 43 percent after ten.
            hero.velocity.z = ps2::kZero;
            horizontal_drag(hero, f(-0.079999983f));
            // State 117 gets both the wall check and the bob, 118 only the wall check and 127 only
            // the bob.
            if (hero.state == 117) {
                hero_wall_block(hero, args.ctx(), false);
                hero_bob_spring_step(hero);
            } else if (hero.state == 118) {
                hero_wall_block(hero, args.ctx(), false);
            } else {
                hero_bob_spring_step(hero);
            }
            return true;
        }
        case 119: {
            hero.attack_block = 1;
            const Ps2Float step = f(0.0024240685f);
            // The spin rates approach their targets by a small step a tick, so the tumble builds
            // up smoothly. He turns about a point 0.6 up his own axis, not about his feet.
            hero.tumble_roll_rate = toward(hero.tumble_roll_rate, hero.look_angle_a, step);
            hero.tumble_pitch_rate = toward(hero.tumble_pitch_rate, hero.look_angle_b, step);
            hero_pivot_rotate(hero, {hero.tumble_roll_rate, hero.tumble_pitch_rate, ps2::kZero},
                              {ps2::kZero, ps2::kZero, f(0.6f)});
            horizontal_drag(hero, f(-0.10000002f));
            Ps2Float vz = hero.velocity.z - hero.fall_gravity;
            // The fall speed is limited to 0.8333333: -0.83 less the gravity of 0.006666667 would
            // be about -0.8367 and is set to the limit. Upward speed is not limited.
            if (vz.negative() && f(0.8333334f) <= formats::ps2_abs(vz)) vz = f(-0.8333333f);
            hero.velocity.z = vz;
            return true;
        }
        case 121:
            hero.target_speed = f(0.09166667f);
            // Steers along the heading of the ground's slope, not by the stick, so he slides where
            // the slope leads.
            hero.target_heading = hero.ground_slope_heading;
            hero_air_accelerate(hero, f(0.0069444445f));
            hero.velocity.z = hero.effective_velocity_z.z - f(0.005f);
            return true;
        case 124:
            hero_burn_flames(hero, args.rng(), hero.burn_floor_height);
            // Replaces all earlier motion: he sinks straight down at a steady speed, which the
            // sinking depth tested in hero_hurt_logic relies on.
            hero.velocity = {ps2::kZero, ps2::kZero, f(-0.016666668f), ps2::kZero};
            return true;
        case 130: hero_drowned_motion(hero, args); return true;
        default: return false;
    }
}

}  // namespace qz::game
