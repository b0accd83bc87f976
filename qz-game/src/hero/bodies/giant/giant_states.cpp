/*
 * Runs the Giant's states 90 to 98: stand, walk, fall, hurt, jump, missiles, punch, beam and
 * death. giant_enter sets up a new state, giant_step decides when to leave the current one from
 * the pad, the animation and the ground, and giant_motion turns and moves the body. They work
 * together through the hero record, where the state number, its frame count and the punch step are
 * kept. Strikes, missiles and beam aims are not carried out here but queued in hero.body_hits and
 * hero.giant_requests. Most timing is read from the animation's time, so changing a sequence or
 * its speed also shifts hits and exits.
 */
#include "qz-game/src/hero/bodies/giant/giant_states.hpp"

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/bodies/body_moves.hpp"
#include "qz-game/src/hero/fx/joint_points.hpp"
#include "qz-game/src/hero/jump/falls_jumps.hpp"
#include "qz-game/src/hero/jump/jump_motion.hpp"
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

// The animation time after which another punch may follow: entry 0 for sequences 9 and 10, entry 1
// for sequence 11, the third punch.
const std::array<float, 2> GIANT_PUNCH_TIMES = {21.0f, 25.5f};

namespace {


// With start_anim false the running animation is left alone, while giant_enter still sets the
// other fields of the new state.
void giant_anim(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim, float blend, uint8_t sequence,
                int32_t frame = 0) {
    if (start_anim) hero_start_anim(hero, args, f(blend), sequence, frame);
}

// A stomp strike below him (radius 3.5, push 1.0, options 0 and 1).
void giant_stomp(HeroRecord& hero, Ps2Float amount) {
    BodyStrike s;
    s.option_a = 0;
    s.option_b = 1;
    s.radius = f(3.5f);
    s.amount = amount;
    s.push = ps2::kOne;
    s.centre = {hero.position.x, hero.position.y, hero.position.z - ps2::kOne};
    s.damage_word = 0x30000;
    hero.body_hits.push_back(s);
}

// A directed fist hit at the joint group along the yaw.
void giant_fist_hit(HeroRecord& hero, const HeroFrameArgs& args, size_t joint) {
    // The hit sits at the joint's point, not at the hero's position, and its direction is the unit
    // vector of the yaw: yaw 0 gives (1, 0).
    const Ps2Vec p = hero_joint_point(hero, args.animation, hero.moby_snapshot, joint);
    const formats::Ps2SinCos k = formats::ps2_sincos(hero.rotation.z);
    BodyDirectedHit d;
    d.radius = ps2::kTwo;
    d.amount = f(4.0f);
    d.centre = {p.x, p.y, p.z};
    d.dir_x = k.cos;
    d.dir_y = k.sin;
    d.push = ps2::kOne;
    d.damage_word = 0xB0000;
    hero.body_hits.push_back(d);
}

// The time passed `mark` this frame.
bool giant_passed(const HeroAnimQuery& q, float mark) {
    // True on the one frame that crosses the mark. With mark 4 and steps of 0.5, time 4.3 passes
    // (0.3 is within the step) and 4.8 does not. A time of exactly 4.0 does not count yet; the
    // next frame at 4.5 does.
    return f(mark) < q.time && !(q.time_delta < q.time - f(mark));
}

void giant_idle_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    if (body_sequence_ended(q)) {
        if (q.target_seq != 0) {
            hero_start_anim(hero, args, f(12.0f), 0);
        } else if (hero.state_frames > 50) {
            // One draw decides both cases: below 0.1 plays sequence 1, from 0.1 up to 0.5 sequence
            // 2, and otherwise sequence 0 is left as it is. Drawing twice would change the odds
            // and the random numbers that later callers get.
            const Ps2Float r = ps2_rand_float(args.rng(), ps2::kZero, ps2::kOne);
            if (r < f(0.1f))
                hero_start_anim(hero, args, f(8.0f), 1);
            else if (r < ps2::kHalf)
                hero_start_anim(hero, args, f(8.0f), 2);
        }
    }
    if ((held(args) & (pad::kL1 | pad::kL2)) != 0) {
        enter(hero, args, 1);
        return;
    }
    // The order of these checks is the priority when several buttons are down, and the returns
    // keep it to one state change per step. Attacks and the jump therefore win over falling and
    // walking.
    if (pressed(args, pad::kCross, 8)) {
        enter(hero, args, 94);
        return;
    }
    if (pressed(args, pad::kSquare, 15)) {
        enter(hero, args, 96);
        return;
    }
    if (pressed(args, pad::kTriangle, 8) && hero.giant_beam_cooldown == 0) {
        enter(hero, args, 97);
        return;
    }
    if (pressed(args, pad::kCircle, 8)) {
        enter(hero, args, 95);
        return;
    }
    if (hero.airborne_frames != 0 && ps2::kTwo < hero.ground_distance) {
        enter(hero, args, 92);
        return;
    }
    hero_stick_heading(hero, args.ctx(), ps2::kOne);
    // Walking starts at a stick of 0.22 but stops at 0.17 or less, and then only after 20 frames.
    // A stick resting at 0.2 thus keeps whichever state is running instead of flickering between
    // the two.
    if (!(hero.stick_magnitude < f(0.22f)) && ps2::kZero < hero.target_speed) enter(hero, args, 91);
}

void giant_walk_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    // Eight times the frame speed (the console multiply raises the exponent
    // by 3 and stops at the largest magnitude), at least 0.75.
    Ps2Float speed = f(8.0f) * hero.frame_speed;
    if (speed < f(0.75f)) speed = f(0.75f);
    hero.anim_speed = speed;
    if (pressed(args, pad::kCross, 8)) {
        enter(hero, args, 94);
    } else if (pressed(args, pad::kSquare, 8)) {
        enter(hero, args, 96);
    } else if (pressed(args, pad::kTriangle, 8) && hero.giant_beam_cooldown == 0) {
        enter(hero, args, 97);
    } else if (pressed(args, pad::kCircle, 8)) {
        enter(hero, args, 95);
    } else if (hero.airborne_frames > 4) {
        // Small bumps do not break the walk: it takes more than 4 airborne frames and at least 1.5
        // of height to fall. While airborne the walk cannot end in standing either, since that
        // branch needs airborne_frames to be 0.
        if (!(hero.ground_distance < f(1.5f))) enter(hero, args, 92);
    } else if (hero.airborne_frames == 0 && !(f(0.17f) < hero.stick_magnitude) && hero.state_frames > 20) {
        enter(hero, args, 90);
    }
}

void giant_punch_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    const float gate = q.target_seq == 11 ? GIANT_PUNCH_TIMES[1] : GIANT_PUNCH_TIMES[0];
    // Tested before the exit below, so a press can still chain at the last moment. The first two
    // punches accept it from 21 to about 28.5, the third from 25.5. Entering 96 from 96 is what
    // makes giant_enter advance the punch step.
    if (body_settled(q) && f(gate) < q.time && hero.state_frames > 20 && pressed(args, pad::kSquare, 17)) {
        enter(hero, args, 96);
        return;
    }
    if ((f(28.5f) < q.time && body_settled(q)) || body_sequence_ended(q)) enter(hero, args, 90, false);
}

}  // namespace

void giant_sweep_hits(HeroRecord& hero, Ps2Float radius) {
    const Ps2Float quarter = f(0.7853982f);
    const std::array<Ps2Vec, 3> rows{hero.rotation_matrix[0], hero.rotation_matrix[1], hero.rotation_matrix[2]};
    for (int i = 0; i < 3; ++i) {
        const Ps2Float a = hero_wrap_angle(formats::ps2_neg(quarter) + ps2_int_to_float(i) * quarter);
        const formats::Ps2SinCos k = formats::ps2_sincos(a);
        const Ps2Vec local{f(1.8f) * k.cos, f(1.8f) * k.sin, f(1.4f), ps2::kZero};
        const Ps2Vec turned = mat4_apply_ps2(rows, local);
        BodyStrike s;
        s.option_a = 0;
        s.option_b = 1;
        s.radius = radius;
        s.amount = f(40.0f);
        s.push = ps2::kOne;
        s.centre = {body_finite(hero.position.x + turned.x), body_finite(hero.position.y + turned.y),
                    body_finite(hero.position.z + turned.z)};
        s.damage_word = 0x30000;
        hero.body_hits.push_back(s);
    }
}

// The prev_state fields must already describe the state being left, since the punch chain reads
// them. A refused jump returns Abort before the jump's own setup, though activity_code is cleared
// by then. A number outside 90 to 98 changes nothing else and still returns Done.
EnterOutcome giant_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t new_state, bool start_anim,
                         uint32_t previous_phase) {
    hero.activity_code = 0;
    switch (new_state) {
        case 90:
            hero.state_kind = 0;
            giant_anim(hero, args, start_anim, 15.0f, 0);
            break;
        case 91:
            hero.state_kind = 1;
            // The walk starts from the real horizontal speed, so landing on the move does not
            // begin again from rest: velocity (0.03, 0.04) gives 0.05.
            hero.ground_speed = formats::vec2_length(hero.effective_velocity.x, hero.effective_velocity.y);
            hero.start_turn = 0;
            giant_anim(hero, args, start_anim, 8.0f, 3, 18);
            break;
        case 92:
            hero.fall_gravity = f(0.0066666668f);
            hero.air_brake = f(0.0019444445f);
            hero.state_kind = 2;
            hero.velocity = hero.effective_velocity;
            // A drop of 2.5 or less keeps the standing sequence 0; the falling sequence 5 is for
            // greater heights. Short drops do get here, as the walk already falls from 1.5.
            if (!(f(2.5f) < hero.ground_distance))
                giant_anim(hero, args, start_anim, 11.0f, 0);
            else
                giant_anim(hero, args, start_anim, 8.0f, 5);
            break;
        case 93:
            hero.state_kind = 7;
            hero_scale_motion(hero, ps2::kHalf);
            hero.velocity = body_shortened(hero.effective_velocity, f(0.11666667f));
            hero.hurt_countdown = 77;
            if (start_anim) {
                hero_start_anim(hero, args, f(-3.0f), 6, 3);
                args.anim().anim_curve_step();
            }
            break;
        case 94:
            if (body_jump_refused(hero, previous_phase)) return EnterOutcome::Abort;
            hero_jump_common_entry(hero, args.rng());
            // These values are written after the common jump entry so that the Giant's own numbers
            // stand, whatever that entry has set.
            hero.jump_height = f(4.2f);
            hero.jump_low_capsule_frame = 19;
            hero.jump_low_capsule_bottom = f(0.6f);
            hero.jump_apex_anim_time = f(17.0f);
            hero.jump_land_anim_time = f(22.0f);
            hero.jump_land_anim_frame = f(40.0f);
            hero.jump_base_height = f(4.2f);
            hero.jump_max_height = f(4.3f);
            hero.jump_hold_steps = 15;
            hero.jump_gravity = f(0.008333333f);
            hero.air_turn_max = f(0.072722055f);
            hero.jump_descent_gravity = f(0.013888889f);
            hero.jump_air_speed = f(0.06666667f);
            hero.jump_anim_factor = ps2::kTwo;
            giant_anim(hero, args, start_anim, 8.0f, 4);
            break;
        case 95:
            hero.state_kind = 6;
            giant_anim(hero, args, start_anim, 8.0f, 8);
            break;
        case 96: {
            hero.state_kind = 6;
            // A punch continues the chain when it follows a punch directly, or with one state of
            // at most 9 frames in between. The step then runs 0, 1, 2 and back to 0, playing
            // sequences 9, 10 and 11; otherwise it restarts at 0.
            const bool chained = hero.prev_state == 96 || (hero.prev_prev_state == 96 && hero.prev_state_frames <= 9);
            const int32_t punch = chained ? (hero.wrench_combo_step + 1) % 3 : 0;
            hero.wrench_combo_step = punch;
            giant_anim(hero, args, start_anim, hero.prev_state == 96 ? 13.0f : 7.0f,
                       narrow<uint8_t>(9 + punch), 1);
            break;
        }
        case 97:
            hero.state_kind = 6;
            giant_anim(hero, args, start_anim, 8.0f, 12);
            break;
        case 98:
            hero.state_kind = 20;
            hero.push_velocity = hero.effective_velocity;
            giant_anim(hero, args, start_anim, 12.0f, 7);
            break;
        default: break;
    }
    return EnterOutcome::Done;
}

void giant_step(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    switch (hero.state) {
        case 90: giant_idle_logic(hero, args); break;
        case 91: giant_walk_logic(hero, args); break;
        case 92:
            // giant_motion queues a stomp of 40 for this state as well, so this one of 1.0 comes
            // on top of it.
            if (hero.jump_capsule_hold != 0) giant_stomp(hero, ps2::kOne);
            if (hero.airborne_frames != 0) break;
            body_landing_floor(hero);
            // Energy is tested before the stick, so a Giant that lands with none left goes to the
            // death state even while the stick is pushed.
            if (hero.giant_energy < 1)
                enter(hero, args, 98);
            else if (!(ps2::kHalf < hero.stick_magnitude) || hero.ground_input_lock != 0)
                enter(hero, args, 90);
            else
                enter(hero, args, 91);
            break;
        case 93:
            // Still high in the air after 31 frames, the hurt state turns into a fall without
            // looking at the energy; the landing in state 92 makes that test. Otherwise it ends at
            // 40 frames or with its sequence.
            if (hero.state_frames > 31 && hero.airborne_frames != 0 && f(1.5f) < hero.ground_distance) {
                enter(hero, args, 92);
            } else if (hero.state_frames >= 40 || body_sequence_ended(q)) {
                if (hero.giant_energy > 0)
                    enter(hero, args, 90, false);
                else
                    enter(hero, args, 98);
            }
            break;
        case 94:
            if (hero.jump_capsule_hold != 0) giant_stomp(hero, f(40.0f));
            body_jump_timing(hero, args, BodyJumpTiming{94, 91, 90, true});
            break;
        case 95:
            // Holding Circle keeps the state going past the end of the sequence; if the animation
            // time crosses 4 again, giant_motion queues another pair of missiles.
            if ((held(args) & pad::kCircle) == 0 && body_sequence_ended(q)) enter(hero, args, 90);
            break;
        case 96: giant_punch_logic(hero, args); break;
        case 97:
            if (body_sequence_ended(q)) {
                // The cooldown is set when the sequence has run out, so a beam cut short by
                // another state does not set it here. Standing and walking both refuse Triangle
                // until it is back at 0.
                hero.giant_beam_cooldown = 301;
                enter(hero, args, 90);
            }
            break;
        case 98:
            if (body_sequence_ended(q)) hero_death_event(hero);
            break;
        default: break;
    }
}

// Returns true when the state's motion was handled here and false for a state it does not know;
// for the jump the answer is that of hero_jump_motion.
bool giant_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroTickContext& ctx = args.ctx();
    HeroAnimServices& anim = args.anim();
    switch (hero.state) {
        case 91: {
            const HeroAnimQuery q = anim.anim_query();
            giant_sweep_hits(hero, f(2.7f));
            const Ps2Float t = q.time, dt = q.time_delta;
            // The camera shakes twice per walk cycle, as the time passes 30 and just after it
            // starts over from 0. At time 0.4 with a step of 0.75 the second test holds; at 1.15
            // it no longer does.
            if ((f(30.0f) < t && !(dt < t - f(30.0f))) || (ps2::kZero < t && !(dt < t)))
                hero.camera_shake_requests.push_back({f(0.1f), 20, 0});
            // Taken before the heading and the turn are updated, so the speed step below works
            // with the difference as it stood at the start of this step.
            const Ps2Float d = body_turn_difference(hero);
            hero_stick_heading(hero, ctx, f(0.1f));
            // The turn gets stronger with the stick: a full stick of 1.0 gives 1.35 and a first
            // turn value of about 0.028, while 0.17 gives 0.52 and about 0.011.
            const Ps2Float s = hero.stick_magnitude + f(0.35f);
            body_turn(hero, f(0.021f) * s, f(0.3f), f(0.0378125f) * s);
            body_walk_speed_step(hero, d);
            Ps2Float j = hero.turn_remaining;
            // An exponent of 255 is an ordinary huge number on the console but infinity or NaN on
            // the host, so it is replaced by the bound of its sign before the comparisons.
            if (j.exponent() == 255) j = j.negative() ? f(-1.7f) : f(1.7f);
            if (f(1.7f) < j) j = f(1.7f);
            if (j < f(-1.7f)) j = f(-1.7f);
            std::array<JointSpring, 7>& bank = hero.body_spring_bank;
            // The remaining turn drives the springs in proportion, so the body sways with the
            // turn. At the cap of 1.7 the impulse on bank 4 is about 0.97. Bank 5 gets stiffness
            // and damping but no impulse here.
            bank[3].offset_impulse[0] = f(-0.14f) * j;
            bank[3].offset_impulse[1] = f(0.25f) * j;
            bank[4].offset_impulse[0] = f(0.57f) * j;
            bank[3].stiffness = f(0.015f);
            bank[3].damping = f(0.3f);
            bank[4].stiffness = f(0.02f);
            bank[4].damping = f(0.3f);
            bank[5].stiffness = f(0.01f);
            bank[5].damping = f(0.3f);
            body_walk_velocity(hero);
            hero_wall_block(hero, ctx, true);
            body_common_tail(hero);
            return true;
        }
        case 92:
            hero_stick_heading(hero, ctx, f(0.1f));
            giant_stomp(hero, f(40.0f));
            if (hero.ground_input_lock == 0) hero_air_control(hero, args);
            body_gravity(hero, f(0.0033333334f));
            // Capped after gravity has been added, so the last gravity step cannot push the fall
            // past the limit.
            if (hero.velocity.z < f(-0.16666667f)) hero.velocity.z = f(-0.16666667f);
            return true;
        case 93: body_hurt_motion(hero, f(0.0066666668f)); return true;
        case 94: return hero_jump_motion(hero, args, anim.anim_query().time);
        case 95: {
            hero.target_speed = ps2::kZero;
            hero_speed_step(hero, ps2::kZero, f(0.0035f));
            hero_stick_heading(hero, ctx, ps2::kOne);
            body_turn(hero, f(0.01f), f(0.2f), f(0.020362174f));
            hero.velocity = Ps2Vec{};
            hero_apply_push_velocity(hero, f(0.0035f));
            const HeroAnimQuery q = anim.anim_query();
            if (giant_passed(q, 4.0f)) {
                const formats::Ps2SinCos k = formats::ps2_sincos(hero.rotation.z);
                // Both missiles leave on the same frame, one from joint 3 and one from joint 4,
                // each moved 1.4 ahead along the yaw.
                for (size_t joint : {size_t{3}, size_t{4}}) {
                    const Ps2Vec p = hero_joint_point(hero, args.animation, hero.moby_snapshot, joint);
                    hero.giant_requests.push_back(GiantMissileRequest{
                        {p.x + f(1.4f) * k.cos, p.y + f(1.4f) * k.sin, p.z}, hero.rotation.z});
                }
            }
            body_common_tail(hero);
            return true;
        }
        case 96: {
            hero_stick_heading(hero, ctx, ps2::kOne);
            body_turn(hero, f(0.02f), f(0.2f), f(0.031997703f));
            // Reset on every step, so the lunge lasts just as long as the time windows below set
            // the target again: 7 to 15 for punches 0 and 1, 11 to 20 for punch 2.
            hero.target_speed = ps2::kZero;
            hero.velocity = Ps2Vec{};
            hero_apply_push_velocity(hero, f(0.0035f));
            const HeroAnimQuery q = anim.anim_query();
            const Ps2Float t = q.time;
            const int32_t p = hero.wrench_combo_step;
            auto speed_and_velocity = [&] {
                if (p == 2)
                    hero_speed_step(hero, f(0.041666664f), f(0.033333331f));
                else if (p == 0 || p == 1)
                    hero_speed_step(hero, f(0.05f), f(0.038888887f));
                else
                    return;
                hero_velocity_from_heading(hero, hero.rotation.z);
            };
            if (body_settled(q)) {
                if (p == 0 || p == 1) {
                    // A fist hit is queued on every frame inside the window, from joint 3 for the
                    // first punch and joint 4 for the second; the third uses both.
                    if (f(7.0f) < t && t < f(14.0f)) giant_fist_hit(hero, args, p == 0 ? 3 : 4);
                    giant_sweep_hits(hero, f(2.2f));
                    if (!(t < f(7.0f)) && t < f(15.0f)) hero.target_speed = f(0.35f);
                } else if (p == 2) {
                    if (f(14.0f) < t && t < f(21.0f)) {
                        giant_fist_hit(hero, args, 3);
                        giant_fist_hit(hero, args, 4);
                    }
                    giant_sweep_hits(hero, f(2.2f));
                    if (!(t < f(11.0f)) && t < f(20.0f)) hero.target_speed = ps2::kHalf;
                } else {
                    giant_sweep_hits(hero, f(2.2f));
                }
            }
            // Called after the windows have set target_speed, so a lunge takes effect on the same
            // step. For a punch step other than 0, 1 or 2 it changes nothing.
            speed_and_velocity();
            hero_wall_block(hero, ctx, true);
            // The velocity was cleared above, so in the air the vertical speed is taken up from
            // effective_velocity_z; otherwise the fall would start afresh on each step.
            if (hero.airborne_frames != 0)
                hero.velocity.z = hero.effective_velocity_z.z - f(0.0069444445f);
            else
                body_gravity(hero, f(0.015f));
            hero_ledge_stop(hero, ctx, f(3.7f), ps2::kZero);
            return true;
        }
        case 97: {
            hero.target_speed = ps2::kZero;
            hero_speed_step(hero, ps2::kZero, f(0.0035f));
            hero.velocity = Ps2Vec{};
            hero_apply_push_velocity(hero, f(0.0035f));
            const HeroAnimQuery q = anim.anim_query();
            if (body_settled(q)) {
                // Up to time 22 the aim point is renewed on each step, 3 ahead and 5 up: from (10,
                // 20, 3) facing +x it is (13, 20, 8). Half speed doubles the time spent aiming.
                // From 22 to 55 the speed is 1, and after that it is left as it was.
                if (q.time < f(22.0f)) {
                    const Ps2Vec& fwd = hero.rotation_matrix[0];
                    const Ps2Vec ahead = formats::vec3_set_length(fwd, f(3.0f));
                    hero.giant_requests.push_back(GiantBeamAimRequest{
                        {hero.position.x + ahead.x, hero.position.y + ahead.y, hero.position.z + ahead.z + f(5.0f)}});
                    hero.anim_speed = ps2::kHalf;
                } else if (!(f(55.0f) < q.time)) {
                    hero.anim_speed = ps2::kOne;
                }
            }
            body_common_tail(hero);
            return true;
        }
        case 90:
        case 98: body_stand_motion(hero, args, true); return true;
        default: return false;
    }
}

}  // namespace qz::game
