// The states of the packs on the hero's back: the glide (8), the pack jumps
// (10, 13, 15, 16) with the after-image trail of the Radiveza-Vava jumps,
// the stomp (34), the wall rebound (122) and the hover (129). Console-exact
// arithmetic on the hero's fields.

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/hero/afterimage.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_anim_state.hpp"
#include "qz-game/src/hero/jump/jump_motion.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/sound_queue.hpp"
#include "qz-game/src/hero/step_helpers.hpp"

namespace qz::game {

namespace {

using host_words::f;
using step_helpers::enter;
using step_helpers::held;
using step_helpers::start;

// Buttons newly pressed in this tick; none without a pad.
uint32_t pressed_now(const HeroFrameArgs& args) { return args.ctx().pad ? args.ctx().pad->pressed : 0; }

// Dust at the feet after a landing; `walking` makes the puffs take the
// hero's orientation.
void landing_dust(HeroRecord& hero, bool walking) {
    hero.landing_dust.size = f(0.016f);
    hero.landing_dust.size_spread = f(0.002f);
    hero.landing_dust.ticks_left = 5;
    hero.landing_dust.puffs = 2;
    hero.landing_dust.flags = walking ? (hero.landing_dust.flags | 1u) : (hero.landing_dust.flags & ~1u);
}

// Into idle after a glide or a hover: the landing animation while still in
// the air, else the idle sequence.
void land_in_idle(HeroRecord& hero, const HeroFrameArgs& args) {
    // When enter returns false nothing more happens: no animation is started and no dust is laid.
    if (!enter(hero, args, 0, false)) return;
    if (hero.airborne_frames != 0)
        start(hero, args, 9.0f, 7, 23);
    else
        start(hero, args, -2.0f, hero_idle_sequence(hero));
    landing_dust(hero, false);
}

// Eases the yaw toward the target heading. Under a gravity mode the turn is left to
// hero_turn_to_input with the same rate, damping and limit; otherwise the result of
// ps2_turn_toward is kept in turn_remaining.
void turn_toward(HeroRecord& hero, Ps2Float rate, Ps2Float damping, Ps2Float max) {
    if (hero.gravity_mode != 0)
        hero_turn_to_input(hero, rate, damping, max);
    else
        hero.turn_remaining =
            formats::ps2_turn_toward(hero.target_heading, rate, damping, max, hero.rotation.z, hero.yaw_speed, 0);
}

// The tests stand in order of priority and the first that applies ends the tick: wall-jump window,
// release of cross, ledge, still in the air, then the ways of landing. Moving one changes which
// state wins when several hold at once.
void glide_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    // In frames 0 to 8 with the window open this returns whether or not the state changes, so
    // neither a ledge nor the ground is looked at yet.
    if (hero.wall_jump_window != 0 && hero.state_frames < 9) {
        const uint32_t p = hero.prev_state;
        if (p == 7 || p == 9 || p == 14 || p == 17) enter(hero, args, 17);
        return;
    }
    // Letting go of cross has no effect before frame 31; a ledge or the ground can end the glide
    // sooner.
    if (hero.state_frames > 30 && (held(args) & pad::kCross) == 0) {
        enter(hero, args, 6);
        return;
    }
    if (hero.ledge_found != 0) {
        enter(hero, args, 24);
        return;
    }
    // Landing is taken early: within 0.4 of the ground the glide ends even if airborne_frames is
    // not zero. At z 10.3 over ground at 10.0 the hero lands, at 10.5 he glides on.
    if (hero.airborne_frames != 0 && f(0.39999998f) < hero.position.z - hero.ground_height) return;
    // Landed.
    if (hero.state_frames <= 9) hero.jump_window_short = 12 - hero.state_frames;
    // The scale is one here, while glide_motion passes at most 5/60. The 0.82 threshold below is
    // meant for this scale, so the call has to come before it.
    hero_stick_heading(hero, args.ctx(), ps2::kOne);
    // Returns even when enter refuses, so a jump 16 that touches down in glide frames 0 to 3 does
    // not reach the choices below.
    if (hero.prev_state == 16 && hero.state_frames <= 3) {
        if (enter(hero, args, 3, false)) {
            start(hero, args, -1.0f, 5);
            hero.ground_input_lock = 34;
        }
        return;
    }
    if ((held(args) & step_helpers::kShoulder) != 0) {
        enter(hero, args, 4);
        landing_dust(hero, false);
        return;
    }
    // Written as a negated less-than, so a speed of exactly 0.82 still goes to idle.
    if (!(f(0.82f) < hero.target_speed)) {
        land_in_idle(hero, args);
        return;
    }
    const Ps2Float turn = formats::angle_diff_abs(hero.target_heading, hero.rotation.z);
    if (hero.in_shallow_water != 0 || hero.on_slippery_floor != 0) {
        enter(hero, args, 2);
        return;
    }
    // The state is checked afterwards because enter may leave it unchanged. Phase and animation
    // are then left alone, while the dust is laid either way.
    enter(hero, args, 2, false);
    if (hero.state == 2) {
        hero.state_phase = 1;
        // A quarter turn splits the starts: a heading 100 degrees off the yaw takes the first, one
        // 30 degrees off takes the second and sets landing_anim.
        if (!(turn < f(1.5707964f))) {
            start(hero, args, 12.0f, 4);
        } else {
            start(hero, args, 8.0f, 4, 2);
            hero.landing_anim = 1;
        }
    }
    landing_dust(hero, true);
}

void hover_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.pit_floor != 0 && hero.ground_distance < f(0.5f)) {
        enter(hero, args, 121);
        return;
    }
    const bool r1_now = (pressed_now(args) & pad::kR1) != 0;
    bool second_press = false;
    // The window counts down before it is tested. A press sets it to 30, so a second R1 press
    // counts up to 29 ticks later; on the 30th the count is zero and the press is a first one
    // again.
    if (hero.hover_exit_window != 0) {
        hero.hover_exit_window -= 1;
        second_press = hero.hover_exit_window != 0 && (held(args) & pad::kR1) != 0 && r1_now;
    }
    // Armed after the test above, or a first press would count as its own second. It also comes
    // before the frame check, so presses during the first 21 frames open the window although they
    // cannot end the hover.
    if (r1_now) hero.hover_exit_window = 30;
    if (hero.state_frames < 21) return;
    if ((pressed_now(args) & pad::kCross) == 0 && !second_press) return;
    hero.hover_request = 0;
    hero.ground_input_lock = 25;
    land_in_idle(hero, args);
}

void glide_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.pack_channel_state == 2 && hero.pack_item == 2) {
        hero_loop_sound_stop(hero, 4);
        hero_loop_sound_start(hero, 3, 2);
    } else {
        hero_loop_sound_stop(hero, 3);
        hero_loop_sound_start(hero, 4, 18);
    }
    // Speed per tick: 5/60, about 0.083, with pack item 3, else 3/60, or 0.05. The sink rate below
    // is 0.72 of it, about 0.06 or 0.036, so both change together.
    const Ps2Float max = (hero.pack_item == 3 ? f(5.0f) : f(3.0f)) * kSixtiethWord;
    hero_stick_heading(hero, args.ctx(), max);
    turn_toward(hero, f(0.025f), f(0.3f), f(0.20943952f));
    hero_lean_step(hero);
    hero_speed_step(hero, f(0.0041666665f), f(0.0019444445f));
    // Takes the yaw and not the stick's heading: the hero flies the way he faces, so the turn
    // above has to come first.
    hero_velocity_from_heading(hero, hero.rotation.z);
    hero.velocity.z = formats::ps2_neg(max * f(0.72f));
    // Touched only while the hero is below it, so a rise does not lift the reference height.
    if (hero.position.z < hero.jump_ref_height)
        hero.jump_ref_height = step_helpers::toward(hero.jump_ref_height, hero.position.z, f(0.06666667f));
    air_ledge_and_wall_probe(hero, args);
}

void hover_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroTickContext& ctx = args.ctx();
    hero_loop_sound_start(hero, 4, 18);
    const bool low = !(f(0.7f) < hero.ground_distance);
    // Half stick close to the ground asks for about 0.048 per tick, and about 0.033 higher up.
    hero_stick_heading(hero, ctx, hero.stick_magnitude * (low ? f(0.095833331f) : f(0.06666667f)));
    const bool strafe = (held(args) & (pad::kL2 | pad::kR2)) != 0;
    if (f(0.2f) < hero.stick_magnitude && !strafe) {
        turn_toward(hero, f(0.027f), f(0.3f), hero.stick_magnitude * f(0.098902f));
    } else if (strafe) {
        // While strafing the body turns to the camera but the movement still follows the stick.
        // The target heading is swapped just for the turn and put back, because
        // hero_air_accelerate below steers by it.
        const Ps2Float heading = hero.target_heading;
        hero.target_heading = ctx.camera_yaw();
        turn_toward(hero, f(0.017f), f(0.3f), f(0.07853982f));
        hero.target_heading = heading;
    }
    hero_lean_step(hero);
    const bool pushing = !(hero.stick_magnitude < f(0.2f));
    // Accelerations per second squared; dividing by 3600 makes them per tick squared. With the
    // stick pushed on normal floor, 7 becomes about 0.0019.
    const float k = hero.on_slippery_floor != 0 ? (pushing ? 3.7f : 1.2f) : (pushing ? 7.0f : 3.5f);
    hero_air_accelerate(hero, f(k) / f(3600.0f));
    // Runs after the acceleration because it trims the velocity that was just built.
    hero_wall_block(hero, ctx, true);
    if (!low) {
        // The snap speed copies the sink speed, so the damped step starts from the motion the hero
        // already has when he comes within 0.7 of the ground.
        hero.velocity.z = f(-0.048f);
        hero.ground_snap_speed = f(-0.048f);
        return;
    }
    // Near the ground the height is moved directly, not through velocity.z. The damped step works
    // on ground_snap_speed, which therefore carries over from tick to tick.
    const Ps2Float target = hero.ground_height + f(0.17f);
    formats::ps2_damped_step(target - hero.position.z, f(0.02f), f(0.35f), f(0.041666668f), hero.ground_snap_speed);
    Ps2Float z = hero.position.z + hero.ground_snap_speed;
    // Close enough counts as arrived: height and speed are set exactly, so no tiny swing around
    // the target remains.
    if (formats::ps2_abs(target - z) < f(0.00041666665f)) {
        z = target;
        hero.ground_snap_speed = ps2::kZero;
    }
    hero.position.z = z;
}


// ---- The stomp (34) -------------------------------------------------------

// States after which the stomp cannot turn into a Radiveza-Vava long jump.
bool stomp_keeps_its_course(const HeroRecord& hero) {
    const uint32_t p = hero.prev_state;
    if (p == 10 || p == 14 || p == 16 || p == 18 || p == 60) return true;
    // A 16 that went through 6 or 8 first still counts: 16, 8, 34 keeps its course, while 13, 8,
    // 34 can be turned into the jump.
    return (p == 6 || p == 8) && hero.prev_prev_state == 16;
}

void stomp_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.state_frames <= 11 && !stomp_keeps_its_course(hero) && (pressed_now(args) & pad::kCross) != 0)
        enter(hero, args, 16);
    // The height of -1 asks hero_fall_ticks to look for the ground along the predicted fall; 60
    // comes back when it finds none.
    hero.stomp_land_ticks = formats::ps2_float_to_int(
        hero_fall_ticks(hero, args, f(60.0f), hero.pack_fall_accel, formats::ps2_neg(ps2::kOne)));
    // The animation is fitted to the ticks left only in the descent with a nonzero count;
    // otherwise it runs at normal speed.
    if (hero.stomp_descending != 0 && hero.stomp_land_ticks != 0 && hero.contact_frames != 0)
        hero_anim_speed_from_motion(hero, hero.stomp_anim_target, formats::ps2_int_to_float(hero.stomp_land_ticks),
                                    ps2::kHalf, formats::ps2_neg(ps2::kOne), args.anim().anim_query());
    else
        hero.anim_speed = ps2::kOne;
    if ((args.anim().anim_query().flags & anim_flag::kEnded) != 0) enter(hero, args, 0);
}

// The stomp's area query around the hero's feet: the hit description names
// the tick's world and moby table, faces along the yaw, and carries the
// stomp's strength words; the query point is 0.5 below the position.
MobyRequest stomp_area_query(const HeroRecord& hero, const HeroTickContext& ctx) {
    MobyRequest r;
    r.kind = 0;
    r.source = MobyQuerySource{ctx.world, ctx.mobys};
    const formats::Ps2SinCos yaw = formats::ps2_sincos(hero.rotation.z);
    // Writes the low byte first, so the payload's layout does not depend on the host.
    const auto put32 = [&](size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) r.payload[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(8, yaw.cos.bits);
    put32(12, yaw.sin.bits);
    put32(24, 196608u);
    put32(28, ps2::kOne.bits);
    put32(32, 1u);
    const auto pair = [](Ps2Float lo, Ps2Float hi) { return uint64_t{lo.bits} | uint64_t{hi.bits} << 32; };
    r.word_a = pair(hero.position.x, hero.position.y);
    r.word_b = pair(hero.position.z - ps2::kHalf, hero.position.w);
    r.value_a = 16;                 // the query flags
    r.value_b = f(0.8f).bits;       // the radius
    return r;
}

void stomp_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    hero.target_speed = ps2::kZero;
    const Ps2Float rate = f(1.0f / 120.0f);
    hero_speed_step(hero, rate, rate);
    hero.velocity = vec2_set_length(hero.velocity, hero.ground_speed);
    // Up to frame 11 the rise speed moves toward 0.095 by at most about 0.0194 a tick: from rest
    // it gets there on the fifth. Frames 12 to 33 add no vertical change here, and from frame 34
    // the fall acceleration applies.
    if (hero.state_frames < 12) {
        const Ps2Float limit = f(0.019444443f);
        Ps2Float d = f(0.095f) - hero.velocity.z;
        if (limit < d) d = limit;
        if (d < formats::ps2_neg(limit)) d = formats::ps2_neg(limit);
        hero.velocity.z = hero.velocity.z + d;
    } else if (hero.state_frames > 33) {
        hero.velocity.z = hero.velocity.z - hero.pack_fall_accel;
        if (hero.velocity.z < ps2::kZero) hero.stomp_descending = 1;
    }
    // Hits and shake wait for the descent. In the air a new area query is queued each tick; on the
    // ground the counter lets the shake through on the first tick alone.
    if (hero.stomp_descending == 0) return;
    if (hero.airborne_frames != 0) {
        hero.moby_requests.push_back(stomp_area_query(hero, args.ctx()));
        return;
    }
    if (hero.stomp_shake_count == 0) hero.camera_shake_requests.push_back({f(0.2f), 40, 0});
    hero.stomp_shake_count = strict_add(hero.stomp_shake_count, 1);
}

// Shared by the logic and the motion below, so that both treat the same states as jumps.
bool pack_jump(uint32_t state) { return state == 10 || state == 13 || state == 15 || state == 16; }

void pack_jump_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    hero_jump_motion(hero, args, args.anim().anim_query().time);
    const HeroAnimQuery q = args.anim().anim_query();
    // The Radiveza-Vava jumps leave a trail of the frame-start pose, which
    // fades from frame 13 on.
    if (hero.state == 13 || hero.state == 16) {
        const Ps2Mat34& r = hero.moby_snapshot.rows;
        afterimage_step(hero, {r[0], r[1], r[2], hero.moby_snapshot.position}, q, hero.state_frames > 12 ? 2 : 0);
    }
}

}  // namespace

// One branch runs per call. A handler that enters another state is not followed by that state's
// logic in the same call.
void pack_states_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    if (pack_jump(hero.state))
        hero_jump_logic(hero, args);
    else if (hero.state == 8)
        glide_logic(hero, args);
    else if (hero.state == 34)
        stomp_logic(hero, args);
    else if (hero.state == 122 && (args.anim().anim_query().flags & anim_flag::kEnded) != 0)
        enter(hero, args, 0);
    else if (hero.state == 129)
        hover_logic(hero, args);
}

// False means that the state is not handled here and that nothing was changed.
bool pack_states_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    if (pack_jump(hero.state)) {
        pack_jump_motion(hero, args);
        return true;
    }
    if (hero.state == 8) {
        glide_motion(hero, args);
        return true;
    }
    if (hero.state == 34) {
        stomp_motion(hero, args);
        return true;
    }
    if (hero.state == 122) {
        hero_rebound_motion(hero);
        return true;
    }
    if (hero.state == 129) {
        hover_motion(hero, args);
        return true;
    }
    return false;
}

}  // namespace qz::game
