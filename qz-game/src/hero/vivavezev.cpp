// The hero on the Vivavezev's rope: aiming and firing (36), reeled toward a
// pull target (37), held at it on a shortening rope (38), swinging under a
// swing target (44) and the fall after a swing (45). The item chooses the
// targets and enters 36 and 44; the rope, pull and swing geometry is native
// single precision with sanitised reads and flushed stores, the turns go
// through the console's turn step.
#include "qz-game/src/hero/vivavezev.hpp"

#include <algorithm>
#include <cmath>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero_state/hero_anim_state.hpp"
#include "qz-game/src/hero/fx/joint_points.hpp"
#include "qz-game/src/hero/jump/ledges.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

namespace {

using host_words::f;
using native::in;
using native::in3;
using native::out;
using native::V3;
using step_helpers::enter;
using step_helpers::start;

constexpr float kVivaPi = 3.14159265f;
constexpr float kVivaTwoPi = 6.28318531f;

float viva_length(V3 v) { return host::sqrt_f32(native::dot(v, v)); }
float viva_flat_length(float x, float y) { return host::sqrt_f32(x * x + y * y); }
V3 viva_position(const HeroRecord& hero) { return in3(hero.position); }
float viva_yaw(const HeroRecord& hero) { return in(hero.rotation.z); }

// v at the length `length`; zero when v is zero.
V3 viva_set_length(V3 v, float length) {
    const float l = viva_length(v);
    // Written as a negated test so that a NaN length also gives zero, and the division below
    // cannot be by zero.
    if (!(l > 0.0f)) return {};
    return v * (length / l);
}

float viva_toward(float value, float target, float step) {
    // The step must not be negative, because clamp needs its lower bound at or below its upper
    // one. From 0 toward 0.45 with step 0.0222 the goal is reached on the 21st call.
    return value + std::clamp(target - value, -step, step);
}

// The entry of the level's swing targets with this handle, if any.
const SwingTarget* viva_target(const HeroFrameArgs& args, uint64_t handle) {
    // The pointer returned leads into the tick context's list, so it is looked up again by handle
    // on each use and not kept in the hero record.
    if (!args.ctx().view) return nullptr;
    for (const SwingTarget& t : args.ctx().view->swing_targets())
        if (t.handle == handle) return &t;
    return nullptr;
}

// The pull target's point: its entry when the item chose a listed target
// that is still there, else the point the item stored.
V3 viva_pull_point(const HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.pull_target_kind != 0)
        if (const SwingTarget* t = viva_target(args, hero.pull_target_handle)) return in3(t->point);
    return in3(hero.vivavezev_state.pull_point);
}

// The swing anchor's entry, when it is listed and usable.
const SwingTarget* viva_anchor(const HeroRecord& hero, const HeroFrameArgs& args) {
    // Without a usable entry the swing goes on around swing_pivot, the point stored when the state
    // was entered, and the anchor's speed limit does not apply.
    if (hero.swing_anchor_kind == 0) return nullptr;
    const SwingTarget* t = viva_target(args, hero.swing_anchor_handle);
    return t && t->kind != 2 ? t : nullptr;
}

float viva_heading_to(const HeroRecord& hero, V3 p) {
    const V3 h = viva_position(hero);
    return host::atan2_f32(p.y - h.y, p.x - h.x);
}

bool viva_button_held(const HeroRecord& hero, const HeroFrameArgs& args) {
    return (hero.attack_button_mask & step_helpers::held(args)) != 0;
}

// Turns the yaw toward `target_heading` (through the gravity mode's own
// turn when one is active).
void viva_turn(HeroRecord& hero, Ps2Float rate, Ps2Float damping, Ps2Float max) {
    // Both branches depend on target_heading, so callers set it before the call.
    if (hero.gravity_mode != 0)
        hero_turn_to_input(hero, rate, damping, max);
    else
        hero.turn_remaining =
            formats::ps2_turn_toward(hero.target_heading, rate, damping, max, hero.rotation.z, hero.yaw_speed, 0);
}

// Sets up the swing in layers: defaults first, then the listed anchor's values over them, then the
// heading and rope length measured to whichever pivot resulted. The rope's rest length stays 0
// when no entry is found.
void viva_enter_swing(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim) {
    VivavezevState& v = hero.vivavezev_state;
    hero.state_kind = 14;
    hero.activity_code = 7;
    v.swing_first_half = 1;
    v.rope_length_speed = ps2::kZero;
    hero.attack_block = 1;
    // The choice is copied because the motion looks up the anchor fields. A later change of swing
    // target therefore does not move the pivot of a swing in progress.
    hero.swing_anchor_kind = hero.swing_target_kind;
    hero.swing_anchor_handle = hero.swing_target_handle;
    v.swing_pivot = v.swing_point;
    v.swing_control = 0;
    v.swing_anim_stage = 0;
    v.swing_kick = ps2::kZero;
    v.swing_heading_speed = ps2::kZero;
    v.rope_rest_length = ps2::kZero;
    v.rope_stiffness = f(0.025f);
    v.rope_damping = f(0.33f);
    v.rope_max_rate = f(0.18333334f);
    if (hero.swing_anchor_kind == 1) {
        if (const SwingTarget* t = viva_target(args, hero.swing_anchor_handle); t && t->kind != 2) {
            v.rope_rest_length = t->rest_length;
            v.swing_pivot = t->point;
            // Zero in the entry's stiffness, damping or rate means that the default above stays.
            // The rest length is taken as it is, even when zero.
            if (!t->stiffness.is_zero()) v.rope_stiffness = t->stiffness;
            if (!t->damping.is_zero()) v.rope_damping = t->damping;
            if (!t->max_rate.is_zero()) v.rope_max_rate = t->max_rate;
        }
    }
    hero.roll_speed = ps2::kZero;
    hero.pitch_speed = ps2::kZero;
    hero.vivavezev_countdown = 40;
    const V3 pivot = in3(v.swing_pivot);
    v.swing_heading = out(viva_heading_to(hero, pivot));
    // The rope starts at the true distance, so the first tick does not jerk the hero: a pivot 3
    // away and 4 above gives 5.
    v.rope_length = out(viva_length(pivot - viva_position(hero)));
    // In this code the value only times the swing animation through the half period. The downward
    // pull in viva_swing_motion is a separate constant.
    v.swing_gravity = hero.prev_state_kind == 2   ? hero.fall_gravity
                      : hero.prev_state_kind == 4 ? hero.jump_gravity
                                                  : f(0.0075f);
    if (start_anim) {
        start(hero, args, 11.0f, 52);
        hero.anim_speed = f(0.7f);
    }
}

// ---- Logic ----------------------------------------------------------------

void viva_pull_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    VivavezevState& v = hero.vivavezev_state;
    // pull_frames_left is the estimate last stored by viva_pull_motion, so the animation's pace
    // follows the remaining flight.
    hero_anim_speed_from_motion(hero, f(10.0f), v.pull_frames_left, ps2::kHalf, f(-1.0f), args.anim().anim_query());
    if (in(v.pull_frames_left) < 22.0f) start(hero, args, 16.0f, 10);
    // With the button held, the pull ends only after braking has begun and the speed has dropped
    // below 0.0667. Letting go ends it at once, and more than 25 frames before arrival it also
    // sets vivavezev_released.
    if (viva_button_held(hero, args)) {
        if (hero.state_phase != 1 || !(in(v.pull_speed) < 0.06666667f)) return;
    } else if (in(v.pull_frames_left) > 25.0f) {
        v.vivavezev_released = 1;
    }
    // The pull can run at 0.45, but at most 0.1167 is carried over as ground speed.
    hero.ground_speed = out(std::min(in(v.pull_speed), 0.11666667f));
    if (in(hero.ground_distance) < 0.3f) {
        enter(hero, args, 0, false);
        start(hero, args, 30.0f, hero_idle_sequence(hero));
        return;
    }
    enter(hero, args, 6, false);
    // The check near the top may have requested sequence 10 already, and a second start would
    // begin it again.
    if (args.anim().anim_query().target_seq != 10) start(hero, args, 17.0f, 10);
    hero.activity_code = 0;
    hero.fall_gravity = f(0.00805555563f);
    hero.air_brake = f(0.0116666667f);
}

// ---- Motion ---------------------------------------------------------------

void viva_fire_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    hero_ledge_stop(hero, args.ctx(), f(3.7f), ps2::kZero);
    hero.target_speed = ps2::kZero;
    hero_speed_step(hero, f(0.0035f), f(0.0035f));
    hero.velocity = {};
    hero_apply_push_velocity(hero, f(0.0035f));
    // In the air the fall builds on the effective vertical speed of before. On the ground the
    // velocity was cleared above, so the 0.015 presses the hero down without adding up from tick
    // to tick.
    if (hero.airborne_frames != 0) {
        hero.velocity.z = out(in(hero.effective_velocity_z.z) - 0.0066666668f);
        hero_air_wall_deflect(hero);
    } else {
        hero.velocity.z = out(in(hero.velocity.z) - 0.015f);
    }
    if (hero.pull_target_kind == 0) return;
    hero.target_heading = out(viva_heading_to(hero, viva_pull_point(hero, args)));
    viva_turn(hero, f(0.02f), f(0.15f), f(0.10471977f));
}

// Speeds up toward 0.45 in phase 0 and slows down in phase 1, estimates the frames left, and from
// that estimate picks the body's pitch and the sag of the path. The estimate must be settled
// before the pitch and velocity code reads it.
void viva_pull_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    VivavezevState& v = hero.vivavezev_state;
    const V3 t = viva_pull_point(hero, args);
    const V3 p = viva_position(hero);
    v.pull_distance = out(viva_length(p - t));
    // Entering the state clears pull_speed. The 60 stands in until there is a speed, and it lies
    // above all the frame limits tested here and in viva_pull_logic.
    v.pull_frames_left =
        in(v.pull_speed) > 0.0f ? out(in(v.pull_distance) / in(hero.frame_speed)) : f(60.0f);
    if (hero.state_phase == 0) {
        v.pull_speed = out(viva_toward(in(v.pull_speed), 0.45000002f, 0.022222223f));
        hero.target_heading = out(viva_heading_to(hero, t));
        viva_turn(hero, f(0.03f), f(0.15f), f(0.122173056f));
    } else if (hero.state_phase == 1) {
        v.pull_speed = out(viva_toward(in(v.pull_speed), 0.0f, 0.011666667f));
    }
    // The braking point: when a constant braking from the current speed
    // stops the hero 1.9 before the target.
    const formats::Ps2Roots roots =
        formats::ps2_solve_quadratic(f(-0.0058333334f), v.pull_speed, formats::ps2_neg(v.pull_distance - f(1.9f)));
    // The quadratic's 0.00583 is half the phase 1 braking of 0.01167 per tick. Having no root
    // means that braking now would stop the hero short, so he keeps accelerating. At speed 0.45
    // braking covers 0.2025 / 0.02333, about 8.7, so phase 1 begins at a distance of roughly 10.6.
    if (roots.count != 0) {
        // A root with a zero exponent becomes the largest finite float, so it passes the test
        // below as a positive number of frames.
        const Ps2Float root = roots.root.exponent() == 0 ? Ps2Float::from_bits(0x7F7FFFFFu) : roots.root;
        if (!root.negative() && !root.is_zero()) {
            hero.state_phase = 1;
            v.pull_frames_left = root;
        }
    }
    const float m = in(v.pull_frames_left);
    // This latches, so a later rise of the estimate above 20 does not tip the body forward again.
    if (m < 20.0f) v.pull_lean_done = 1;
    const float pitch = in(hero.rotation.y);
    if (m >= 20.0f && v.pull_lean_done == 0) {
        const float flat = viva_flat_length(t.x - p.x, t.y - p.y);
        // The lean is measured from upright: a target level with the hero gives a quarter turn,
        // one straight overhead gives 0. At 0.1076 a tick the full quarter turn takes 15 ticks.
        const float lean = vivavezev_wrap(kVivaPi / 2.0f - host::atan2_f32(t.z - p.z, flat));
        hero.rotation.y = out(viva_toward(pitch, lean, 0.10762864f));
    } else {
        hero.rotation.y = out(viva_toward(pitch, 0.0f, 0.063995406f));
    }
    const float side = viva_yaw(hero) - kVivaPi / 2.0f;
    // The velocity is aimed from a point 0.57 to the side, so that this point and not the hero's
    // position heads for the target. At yaw 0 it lies at y + 0.57.
    const V3 hand{p.x + -0.57f * host::cos_f32(side), p.y + -0.57f * host::sin_f32(side), p.z};
    V3 vel = viva_set_length(t - hand, in(v.pull_speed));
    // The direction is rebuilt each tick, so this sag does not accumulate. With 10 frames left it
    // takes 20 * 0.00806, about 0.161, off the vertical speed.
    if (m < 30.0f) vel.z = vel.z + (30.0f - m) * -0.0080555556f;
    hero.velocity = {out(vel.x), out(vel.y), out(vel.z), hero.velocity.w};
}

// Moves the hero as a damped pendulum on a sphere around the target. The radius closes in on
// arrive_target_distance by 0.1667 a tick, so going from 3 to 2 takes about six ticks.
void viva_arrive_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    VivavezevState& v = hero.vivavezev_state;
    v.arrive_distance =
        out(viva_toward(in(v.arrive_distance), in(v.arrive_target_distance), 0.16666667f));
    const V3 t = viva_pull_point(hero, args);
    const V3 p = viva_position(hero);
    v.pull_distance = out(viva_length(p - t));
    V3 ahead = p + in3(hero.frame_displacement) * 0.9f;
    ahead.z = ahead.z - 0.0041666669f;
    // The predicted point is pulled back onto the sphere, and the velocity is whatever step leads
    // there from the present position.
    const V3 q = t + viva_set_length(ahead - t, in(v.arrive_distance));
    const V3 vel = q - p;
    hero.velocity = {out(vel.x), out(vel.y), out(vel.z), hero.velocity.w};
}

// Builds one tick of the pendulum in a local velocity and stores it near the end. Forces must be
// added before the rope step, which turns the result into a move that stays on the rope; the kick
// comes after it and is not corrected until the next tick.
void viva_swing_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    VivavezevState& v = hero.vivavezev_state;
    // 1. The swing's loop once the start is over.
    const HeroAnimQuery q = args.anim().anim_query();
    if ((q.flags & anim_flag::kEnded) != 0 && q.target_seq == 52) {
        start(hero, args, 12.0f, 53, 10);
        hero.anim_speed = f(0.3f);
    }
    // Taken from the last stored velocity, before it is overwritten. Step 10 compares it with the
    // new vertical speed to notice the lowest point of the swing.
    const bool falling = in(hero.velocity.z) < 0.0f;
    // 2. The pivot, and the anchor turning the hero with it.
    const SwingTarget* anchor = viva_anchor(hero, args);
    V3 pivot = in3(v.swing_pivot);
    if (anchor) {
        // Reading the anchor's point again each tick lets a moving anchor carry the rope along.
        pivot = in3(anchor->point);
        if (anchor->turns != 0) {
            Ps2Float a = anchor->facing;
            // The anchor's line can be swung along both ways. With facing 0 and yaw 3 the
            // difference exceeds a quarter turn, so the goal becomes pi and the hero is not turned
            // around.
            if (ps2::kHalfPi < formats::angle_diff_abs(a, hero.rotation.z)) a = out(in(a) + kVivaPi);
            formats::ps2_turn_toward(a, f(0.02f), f(0.3f), ps2::kZero, v.swing_heading, v.swing_heading_speed, 0);
        }
    }
    // 3. Face along the swing.
    hero.target_heading = v.swing_heading;
    viva_turn(hero, f(0.02f), f(0.3f), f(0.07853982f));
    // 4. The body hangs toward the pivot.
    const V3 p = viva_position(hero);
    V3 u = viva_set_length(pivot - p, 1.0f);
    if (!(viva_length(pivot - p) > 0.0f)) u = {0.0f, 0.0f, 0.23f};
    // The floor keeps the upward part positive, so the body cannot tip to the horizontal, even
    // above the pivot. A level direction straight ahead gives atan2(1, 0.23), about 77 degrees.
    u.z = std::max(u.z, 0.23f);
    const float yaw = viva_yaw(hero);
    const float cy = host::cos_f32(yaw), sy = host::sin_f32(yaw);
    // The direction is split into a part along the yaw and a part across it. The first sets the
    // pitch, the second the roll against what the pitch leaves over.
    const float fw = u.x * cy + u.y * sy;
    const float sd = u.y * cy - u.x * sy;
    formats::ps2_turn_toward(out(host::atan2_f32(fw, u.z)), f(0.04f), f(0.2f), f(0.15998852f), hero.rotation.y,
                             hero.pitch_speed, 0);
    formats::ps2_turn_toward(out(-host::atan2_f32(sd, host::sqrt_f32(u.z * u.z + fw * fw))), f(0.04f), f(0.2f),
                             f(0.15998852f), hero.rotation.x, hero.roll_speed, 0);
    // 5. The player's push, the rope's own pull and the drag.
    const bool above = pivot.z > p.z;
    V3 vel = in3(hero.velocity);
    // Entry clears swing_control and nothing in this function sets it. Until it is nonzero, the
    // stick, the downward pull and the drag are skipped.
    if (v.swing_control != 0) {
        const float stick = in(hero.stick_magnitude);
        if (above && hero.state_frames > 40 && stick > 0.25f) {
            hero_stick_heading(hero, args.ctx(), ps2::kOne);
            const float push = std::min(stick * 0.0035f, 0.083333336f);
            // target_heading now holds the stick's direction. Step 3 has already turned the hero
            // by the swing heading, so this push does not change where he faces this tick.
            const float h = in(hero.target_heading);
            vel.x = vel.x + push * host::cos_f32(h);
            vel.y = vel.y + push * host::sin_f32(h);
        }
        if (in(v.rope_rest_length) * 1.57f > viva_flat_length(pivot.x - p.x, pivot.y - p.y) ||
            in(hero.ground_distance) > 1.5f) {
            // The vertical speed restarts from the distance really moved last frame, not from the
            // velocity asked for. While rising in the first half it loses a further 0.0158.
            vel.z = in(hero.frame_displacement.z) - 0.011111111f;
            if (vel.z > 0.0f && v.swing_first_half != 0) vel.z = vel.z - 0.015833333f;
        }
        const float speed = viva_length(vel);
        if (speed > 0.0f) {
            // Speed cancels out, so the drag is a constant 0.00025 of the velocity per tick. The
            // guard above avoids dividing zero by zero.
            const float k = 0.016666668f * speed * 0.015f / speed;
            vel = vel - vel * k;
        }
    }
    // 6. The anchor's largest speed.
    if (anchor) {
        const float speed = viva_length(vel);
        const float top = in(anchor->max_speed);
        // Excess speed is eased off, not cut: 0.3 against a limit of 0.28 becomes about 0.2958
        // this tick.
        if (speed > top) vel = viva_set_length(vel, viva_toward(speed, top, 0.004166667f));
    }
    // 7. The rope: the hand's next point held on the rope, its length
    // sprung toward the rest length.
    const float side = yaw - kVivaPi / 2.0f;
    const V3 hand{p.x + 0.15f * host::cos_f32(side), p.y + 0.15f * host::sin_f32(side), p.z};
    const float w = in(v.rope_length);
    // This uses the length from before the spring step, because the shortening is applied to the
    // position below. A lengthening instead takes effect next tick through the stored rope_length.
    const V3 r = viva_set_length(hand + vel - pivot, w);
    const RopeSpring s = rope_spring_step(in(v.rope_rest_length), w, in(v.rope_length_speed), in(v.rope_stiffness),
                                          in(v.rope_damping), in(v.rope_max_rate));
    v.rope_length = out(s.length);
    v.rope_length_speed = out(s.speed);
    if (s.length < w) {
        // r has length w, so a rope going from 5 to 4.9 shifts the hero 0.1 toward the pivot. The
        // hand was computed earlier, so the velocity below does not undo this shift.
        const V3 moved = p + r * ((s.length - w) / w);
        hero.position = {out(moved.x), out(moved.y), out(moved.z), hero.position.w};
    }
    // 8. The velocity that keeps the hand on the rope.
    vel = pivot + r - hand;
    // 9. A kick along the swing while it is slow in its first half.
    if (above && v.swing_first_half != 0) {
        const float k = viva_flat_length(vel.x, vel.y);
        if (k < 0.23333335f) {
            const float d = 0.23333335f - k;
            const float kick = in(v.swing_kick);
            // The kick keeps 0.7 of its old value and gains 0.047 of the shortfall: a flat speed
            // of 0.1333 is 0.1 short, so the first kick is 0.0047. The clamp stops it from
            // exceeding the shortfall.
            v.swing_kick = out(std::clamp(kick - 0.3f * kick + 0.047f * d, -d, d));
            const float h = in(v.swing_heading);
            vel.x = vel.x + in(v.swing_kick) * host::cos_f32(h);
            vel.y = vel.y + in(v.swing_kick) * host::sin_f32(h);
        }
    }
    hero.velocity = {out(vel.x), out(vel.y), out(vel.z), hero.velocity.w};
    // 10. The swing's animation follows the pendulum.
    if (v.swing_control != 1 || hero.airborne_frames == 0) return;
    // Past this point the hero has just gone from falling to rising, or an animation change begun
    // on an earlier tick is still pending.
    if (!((falling && vel.z > 0.0f) || v.swing_anim_stage != 0)) return;
    v.swing_first_half = 0;
    const V3 fd = in3(hero.frame_displacement);
    // Stage 1 is a pending forward change and stage 2 a pending backward one, so the direction
    // stays fixed until it is done. Stage 0 decides by the last displacement along the yaw.
    const bool forward = v.swing_anim_stage == 1 || (v.swing_anim_stage == 0 && cy * fd.x + sy * fd.y > 0.0f);
    const HeroAnimQuery now = args.anim().anim_query();
    // The half period of a pendulum, pi * sqrt(length / gravity): a length of 3 with 0.0075 gives
    // pi * 20, about 63 frames.
    const Ps2Float half_period =
        out(kVivaPi * host::sqrt_f32(in(v.rope_rest_length) / in(v.swing_gravity)));
    if (forward) {
        // The speed is matched only once sequence 53 is active as well as requested. Until then
        // the stage stays pending and later ticks try again.
        if (now.target_seq == 53 && now.active_seq == 53) {
            hero_anim_speed_from_motion(hero, f(42.0f), half_period, ps2::kHalf, f(-1.0f), now);
            v.swing_anim_stage = 0;
        } else if (now.target_seq != 53) {
            start(hero, args, 17.0f, 53, 6);
            v.swing_anim_stage = 1;
        }
    } else if (now.target_seq != 53) {
        start(hero, args, 9.0f, 53, 21);
        v.swing_anim_stage = 2;
    } else if (now.active_seq == 53) {
        hero_anim_speed_from_motion(hero, f(12.0f), half_period, ps2::kHalf, f(-1.0f), now);
        v.swing_anim_stage = 0;
    }
}

// Tilts the body 25 degrees while it is more than 4 above the ground, brings it upright below
// that, and leaves the travel to the ordinary fall. The turns run first because the pivot rotation
// uses the speeds they update.
void viva_after_swing_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const Ps2Float pitch = in(hero.ground_distance) > 4.0f ? f(0.43633228f) : ps2::kZero;
    formats::ps2_turn_toward(pitch, f(0.02f), f(0.3f), f(0.04363324f), hero.rotation.y, hero.pitch_speed, 0);
    formats::ps2_turn_toward(ps2::kZero, f(0.02f), f(0.3f), f(0.04363324f), hero.rotation.x, hero.roll_speed, 0);
    hero_pivot_rotate(hero, {hero.roll_speed, hero.pitch_speed, ps2::kZero}, {ps2::kZero, ps2::kZero, f(0.6f)});
    // Phase 1 also keeps vivavezev_step from starting sequence 11 a second time.
    if (in(hero.ground_distance) > 1.0f) hero.state_phase = 1;
    hero_fall_motion(hero, args);
}

}  // namespace

// Brings an angle into -pi up to but not including pi, so 4.0 becomes about -2.283.
float vivavezev_wrap(float a) {
    while (a >= kVivaPi || a < -kVivaPi) {
        const float next = a >= kVivaPi ? a - kVivaTwoPi : a + kVivaTwoPi;
        // For a huge angle one turn is smaller than the float's spacing and the loop would never
        // end, so ledge_wrap takes over.
        if (next == a) return ledge_wrap(a);
        a = next;
    }
    return a;
}

// One tick of a damped spring on the rope's length. With rest 3, length 5, speed 0 and stiffness
// 0.025 the force is -2, the speed -0.05 and the new length 4.95.
RopeSpring rope_spring_step(float rest, float w, float speed, float stiffness, float damping, float max_rate) {
    const float force = rest - w;
    float s = stiffness * force - damping * speed + speed;
    // A rate of zero or less means no limit, and it also switches off the snap to rest below.
    if (max_rate > 0.0f) s = std::clamp(s, -max_rate, max_rate);
    const float reach = std::fabs(force);
    // Limiting the step to the remaining difference keeps the rope from passing its rest length
    // within one tick.
    s = std::clamp(s, -reach, reach);
    RopeSpring r{w + s, s};
    // Within one hundredth of the rate, about 0.0018 by default, the rope settles exactly at rest
    // with no speed left.
    if (max_rate * 0.01f > std::fabs(rest - r.length)) r = {rest, 0.0f};
    return r;
}

// Prepares the record for one of the rope states but does not write hero.state itself. Other
// states change nothing and still return Done.
EnterOutcome vivavezev_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim) {
    VivavezevState& v = hero.vivavezev_state;
    switch (state) {
        case 36:
            hero.state_kind = 13;
            hero.activity_code = 7;
            hero.target_heading = out(viva_heading_to(hero, viva_pull_point(hero, args)));
            if (start_anim) {
                start(hero, args, 5.0f, 47, 2);
                args.anim().anim_set_loop(10, 14);
            }
            break;
        case 37:
        case 38:
            hero.attack_block = 1;
            hero.state_kind = 13;
            hero.activity_code = 7;
            v.pull_speed = ps2::kZero;
            v.pull_lean_done = 0;
            // Starting from the true distance lets viva_arrive_motion shorten the rope without a
            // jump on its first tick.
            if (state == 38) v.arrive_distance = out(viva_length(viva_position(hero) - viva_pull_point(hero, args)));
            if (start_anim) start(hero, args, state == 37 ? 10.0f : 5.0f, 48, 1);
            break;
        case 44: viva_enter_swing(hero, args, start_anim); break;
        case 45:
            hero.activity_code = 7;
            hero.state_kind = 2;
            hero.roll_speed = ps2::kZero;
            hero.pitch_speed = ps2::kZero;
            // Carries the swing's effective velocity into the fall as its starting speed.
            hero.velocity = hero.effective_velocity;
            if (start_anim) start(hero, args, 15.0f, 11);
            break;
        default: break;
    }
    return EnterOutcome::Done;
}

// Decides when each rope state ends, while vivavezev_motion moves the hero within it.
void vivavezev_step(HeroRecord& hero, const HeroFrameArgs& args) {
    VivavezevState& v = hero.vivavezev_state;
    switch (hero.state) {
        case 36:
            if (hero.held_item_id != 12) enter(hero, args, 0);
            break;
        case 37: viva_pull_logic(hero, args); break;
        case 38:
            if (viva_button_held(hero, args)) break;
            hero.ground_speed = out(std::min(in(v.pull_speed), 0.11666667f));
            if (in(hero.ground_distance) < 0.4f) {
                enter(hero, args, 0);
            } else {
                enter(hero, args, 6);
                hero.activity_code = 0;
            }
            break;
        case 44:
            // This tests whether the button is up, not the moment of release, so letting go on
            // frame 3 takes effect on frame 11. Up to frame 39 the release is also recorded in
            // vivavezev_released.
            if (viva_button_held(hero, args) || hero.state_frames <= 10) break;
            if (hero.state_frames <= 39) v.vivavezev_released = 1;
            enter(hero, args, 45);
            // Set after state 45 is entered, so that these values stand over any stored on entry.
            hero.fall_gravity = f(0.0075f);
            hero.air_brake = f(0.00194444f);
            break;
        case 45:
            if (hero.state_phase == 0 && (hero.state_frames > 17 || in(hero.ground_distance) > 1.75f)) {
                start(hero, args, 16.0f, 11);
                hero.state_phase = 1;
                hero.activity_code = 7;
            }
            hero_fall_logic(hero, args);
            break;
        default: break;
    }
}

// Returns true for states it does not handle too, so the result does not tell whether the hero was
// moved.
bool vivavezev_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    switch (hero.state) {
        case 36: viva_fire_motion(hero, args); break;
        case 37: viva_pull_motion(hero, args); break;
        case 38: viva_arrive_motion(hero, args); break;
        case 44: viva_swing_motion(hero, args); break;
        case 45: viva_after_swing_motion(hero, args); break;
        default: break;
    }
    return true;
}

}  // namespace qz::game
