// The wrench attacks: the entries of the combo swing, the jump attack and the
// comet strike, and the motion of the swings, the jump attack with its slam,
// the comet strike with its throw, the Dodovovi lunge with its after-image
// trail, the rebound and the glove throw.
#include <cmath>

#include "qz-game/src/hero/afterimage.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/attack_input.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/hero/wrench_table.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

namespace {

using host_words::f;
using step_helpers::toward;
using host::kPi;
// Handed to hero_velocity_from_heading where a heading is expected but no aim heading is to be
// followed. It lies far outside -pi..pi, so it cannot be confused with a real yaw.
const Ps2Float kKeepYaw = f(99999.0f);

// Saturates at 65535 instead of wrapping, so a long-running counter does not fall back to 0.
uint16_t count_up(uint16_t n) { return n == 0xFFFF ? n : static_cast<uint16_t>(n + 1); }

// The pointer is tested first, so the class of the item is read only when there is one.
bool wrench_model_in_hand(const HeroRecord& hero) {
    return hero.held_item && hero.held_item_tag == 2 && hero.held_item->held_item_class == 71;
}

// Writes the request flag together with its three parameters, so a raised flag does not go with
// values left from an earlier swing. A negative blend would be stored as its wrapped unsigned
// value.
void held_model(HeroRecord& hero, uint32_t start_frame, uint8_t sequence, int32_t blend) {
    hero.held_model_anim_request = 1;
    hero.held_model_anim_start_frame = start_frame;
    hero.held_model_anim_seq = sequence;
    hero.held_model_anim_blend = wrapping_cast<uint32_t>(blend);
}

// The frame against a table value; a zero or denormal frame counts as 0.
Ps2Float frame_of(const HeroAnimQuery& q) { return formats::ps2_flush_zero(q.time); }
Ps2Float table(int32_t v) { return ps2_int_to_float(v); }
// False while the animation is still on its way to the target sequence. The motions mostly pair
// this with a frame limit, as in "not settled or frame below X", so that the blend counts as the
// opening of the swing whatever the frame says.
bool settled(const HeroAnimQuery& q) { return q.active_seq == q.target_seq; }
bool has_aim(const HeroRecord& hero) { return hero.aim_heading_valid != 0 || hero.aim_target_kind != 0; }

// Turns the hero toward aim_heading, so call it only once has_aim holds or a heading was set.
// target_heading is stored first because hero_turn_to_input gets no heading argument; the other
// branch passes the heading directly and keeps the result in turn_remaining.
void aim_turn(HeroRecord& hero, Ps2Float first_rate = f(0.05f)) {
    hero.target_heading = hero.aim_heading;
    if (hero.gravity_mode != 0)
        hero_turn_to_input(hero, first_rate, f(0.2f), f(0.250163853f));
    else
        hero.turn_remaining = formats::ps2_turn_toward(hero.aim_heading, first_rate, f(0.2f), f(0.250163853f),
                                                       hero.rotation.z, hero.yaw_speed, 0);
}

// In the air, z is rebuilt from effective_velocity_z on each call, so whatever velocity.z held
// before is dropped. On the ground the larger step is taken off velocity.z itself.
void attack_gravity(HeroRecord& hero) {
    if (hero.airborne_frames != 0)
        hero.velocity.z = hero.effective_velocity_z.z - f(0.0069444445f);
    else
        hero.velocity.z = hero.velocity.z - f(0.015f);
}

bool pressed_in(const HeroFrameArgs& args, int32_t n) {
    return args.ctx().pad && pad_history_any(*args.ctx().pad, pad::kCross, n);
}
bool shoulder_held(const HeroFrameArgs& args) {
    return args.ctx().pad && (args.ctx().pad->buttons & (pad::kR1 | pad::kR2)) != 0;
}

// Null means either that there is no view or that no listed target has this row, so the result
// must be checked before use.
const TargetRecord* listed_target(const HeroFrameArgs& args, uint64_t row) {
    if (!args.ctx().view) return nullptr;
    for (const TargetRecord& t : args.ctx().view->targets())
        if (t.row == row) return &t;
    return nullptr;
}

// Picks the next step from the step, frame and state kind that the last attack left behind. The
// frame therefore has to be read before hero_start_anim, and the old step before it is
// overwritten.
void combo_entry(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim, uint32_t previous_kind) {
    hero.wrench_swing_count = count_up(hero.wrench_swing_count);
    hero.equipment.swing_hit = 0;
    hero.item_return_id = 0;
    const int32_t p = hero.wrench_combo_step;
    const WrenchSwingRow& r = wrench_swing_row(p);
    const Ps2Float frame = frame_of(args.anim().anim_query());
    // Steps 3 and 4 are left by the comet strike and the jump attack, and neither continues a
    // combo. Otherwise an attack before its row's chain_end goes on to the next kind: 0 to 1, 1 to
    // 2, and 2 back to 0. Past chain_end the combo restarts at 0.
    const bool chained = p != 3 && p != 4 && previous_kind == hero_kind::kAttack && frame < table(r.chain_end);
    hero.wrench_combo_step = chained ? (r.kind + 1) % 3 : 0;
    const int32_t step = hero.wrench_combo_step;
    hero_attack_aim(hero, args.ctx(), f(5.0f), f(kPi / 4.0f), f(kPi / 4.0f));
    int32_t blend = step == 0 ? 5 : 7;
    // The first two steps blend longer the further the hero has to turn. With step 0 and an aim 2
    // rad away, 1.5 * 2 adds 3 to the base of 5, giving 8. The aim must already have run, because
    // hero_attack_entry_common cleared aim_heading_valid.
    if (step <= 1 && hero.aim_heading_valid != 0)
        blend += ps2_float_to_int(f(1.5f) * formats::angle_diff_abs(hero.aim_heading, hero.rotation.z));
    if (start_anim)
        hero_start_anim(hero, args, ps2_int_to_float(blend), static_cast<uint8_t>(23 + step), step);
    // Requested even when start_anim is false, unlike in jump_attack_entry. Steps 0 to 2 give the
    // model sequences 3 to 5, next to the hero's 23 to 25.
    if (wrench_model_in_hand(hero))
        held_model(hero, static_cast<uint32_t>(step), static_cast<uint8_t>(step + 3), blend);
}

void jump_attack_entry(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim) {
    hero.jump_attack_count = count_up(hero.jump_attack_count);
    hero.equipment.swing_hit = 0;  // a new swing may register its own hit
    // Besides selecting the table row, 4 keeps a following combo swing from chaining, see
    // combo_entry.
    hero.wrench_combo_step = 4;
    hero.activity_code = 80;
    hero.item_return_id = 0;
    hero_attack_aim(hero, args.ctx(), f(8.0f), f(kPi / 3.0f), f(-1.0f));
    // Stays zero through the rise; jump_attack_motion sets it to one when the vertical speed turns
    // negative.
    hero.jump_attack_falling = ps2::kZero;
    hero.item_switch_lockout = 10;
    if (!start_anim) return;
    // State 11 left before its 42nd frame gets the longer blend of 17. The held model blends 2
    // longer than the hero in both cases, so 19 or 13.
    const int32_t blend = hero.prev_state == 11 && hero.prev_state_frames < 42 ? 17 : 11;
    hero_start_anim(hero, args, ps2_int_to_float(blend), 43, 4);
    if (wrench_model_in_hand(hero)) held_model(hero, 4, 10, blend + 2);
}

void comet_strike_entry(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim) {
    hero.comet_strike_count = count_up(hero.comet_strike_count);
    hero.equipment.swing_hit = 0;
    hero.wrench_combo_step = 3;
    hero.item_return_id = 0;
    hero_attack_aim(hero, args.ctx(), f(14.0f), f(kPi / 6.0f), f(-1.0f));
    // Alternates between two values from one strike to the next, also when no animation is
    // started.
    hero.comet_strike_side ^= 1u;
    if (!start_anim) return;
    // Must be read before hero_start_anim changes the target sequence. A strike that follows
    // another one finds 26 already there and blends in 3, unless the hero came from state 1.
    const int32_t blend = hero.prev_state == 1 ? 17 : args.anim().anim_query().target_seq == 26 ? 3 : 10;
    hero_start_anim(hero, args, ps2_int_to_float(blend), 26, 0);
    args.anim().anim_set_loop(6, 21);
}

void combo_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.on_slippery_floor != 0) {
        slippery_motion(hero, args);
        return;
    }
    const HeroAnimQuery q = args.anim().anim_query();
    const Ps2Float frame = frame_of(q);
    const int32_t step = hero.wrench_combo_step;
    const WrenchSwingRow& row = wrench_swing_row(step);
    // Renewed on each call through the blend and up to hit_end; after that this motion no longer
    // renews it.
    if (!settled(q) || frame < table(row.hit_end)) hero.item_switch_lockout = 2;
    hero.target_speed = ps2::kZero;
    // The lunge is measured in the opening frames only. The last scale found is then kept for the
    // rest of the swing, or the 1 from hero_attack_entry_common if no scale above 1 was found.
    if (hero.aim_target_kind == 1 && hero.state_frames <= 3) {
        if (const TargetRecord* t = listed_target(args, hero.aim_target_moby)) {
            const float dx = native::in(t->position[0]) - native::in(hero.position.x);
            const float dy = native::in(t->position[1]) - native::in(hero.position.y);
            const float d = std::max(0.0f, host::sqrt_f32(dx * dx + dy * dy) - 0.5f);
            struct Lunge {
                float reach, window, cap;
            };
            constexpr std::array<Lunge, 3> kLunge{{{0.75f, 3.8f, 4.0f}, {0.6f, 4.7f, 4.0f}, {1.3f, 4.7f, 1.9f}}};
            const Lunge& l = kLunge[static_cast<size_t>(row.kind) % 3];
            // Stretches the lunge to cover the gap that is left beyond the swing's reach. For kind
            // 0 and a target 4 units away, d is 3.5, the gap 2.75 and the scale about 3.06. At 5.5
            // units the gap of 4.25 is outside the window and the scale stays as it was. A target
            // within reach gives a negative s, so the lunge is never shortened below its base.
            if (std::fabs(d - l.reach) < l.window) {
                const float s = std::min((d - l.reach) / 0.9f, l.cap);
                if (s > 1.0f) hero.wrench_lunge_scale = native::out(s);
            }
        }
    }
    // Kind 0 goes by the frame alone, while kinds 1 and 2 also push during the whole blend.
    // Outside these windows the target speed stays zero and the hero brakes.
    if (row.kind == 0 && frame < f(18.0f)) {
        hero.target_speed = hero.wrench_lunge_scale * f(0.0733333379f);
    } else if (row.kind == 1 && (!settled(q) || frame < f(9.0f))) {
        // The push fades in three stages, at scale 1 to target speeds of about 0.38, 0.3 and 0.2.
        const Ps2Float c = frame <= f(7.0f) ? f(5.7f) : frame <= f(8.0f) ? f(4.5f) : f(3.0f);
        hero.target_speed = hero.wrench_lunge_scale * (c * f(0.0666666701f));
    } else if (row.kind == 2 && (!settled(q) || frame < f(12.0f))) {
        hero.target_speed = hero.wrench_lunge_scale * f(0.0616666675f);
    }
    hero.anim_speed = toward(hero.anim_speed, ps2::kOne, f(0.2f));
    const bool second_swing = step == 1 || step >= 6;
    if (has_aim(hero)) {
        if (second_swing) {
            const Ps2Float delta = hero_wrap_angle(hero.aim_heading - hero.rotation.z);
            // With the aim on the positive side, the swing slows by the angle still to turn: 1 rad
            // plays at half speed, and the speed nears 1 as the turn closes. This replaces the
            // easing toward 1 done just above.
            if (ps2::kZero < delta) hero.anim_speed = ps2::kOne / (ps2::kOne + formats::ps2_abs(delta));
        }
        aim_turn(hero);
    } else if (!(settled(q) && f(7.0f) < frame && second_swing)) {
        // Without an aim the search is repeated on each call, so a target may still be picked up
        // mid-swing. Only the second swing gives up, once it has settled and passed frame 7.
        hero_attack_aim(hero, args.ctx(), f(5.0f), f(kPi / 4.0f), f(kPi / 4.0f));
    }
    // Magnitudes are compared so that gaining speed uses the faster step and braking the slower
    // one.
    const bool speeding = formats::ps2_abs(hero.ground_speed) < formats::ps2_abs(hero.target_speed);
    hero.ground_speed =
        toward(hero.ground_speed, hero.target_speed, speeding ? f(0.0102777779f) : f(0.00777777797f));
    hero_velocity_from_heading(hero, hero.aim_heading_valid != 0 ? hero.aim_heading : kKeepYaw);
    attack_gravity(hero);
    hero_ledge_stop(hero, args.ctx(), f(3.7f), ps2::kZero);
}

void jump_attack_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    const Ps2Float frame = frame_of(q);
    const WrenchSwingRow& row = wrench_swing_row(hero.wrench_combo_step);
    if (!settled(q) || frame < table(row.end)) hero.item_switch_lockout = 2;
    hero.target_speed = ps2::kZero;
    hero.ground_speed = toward(hero.ground_speed, ps2::kZero, f(0.00416666642f));
    // Only the length of the horizontal velocity is reset, so the jump keeps its direction while
    // it loses speed.
    hero.velocity = vec2_set_length(hero.velocity, hero.ground_speed);
    if (has_aim(hero))
        aim_turn(hero);
    else if (frame < f(25.0f))
        hero_attack_aim(hero, args.ctx(), f(8.0f), f(kPi / 3.0f), f(kPi / 3.0f));
    const Ps2Float height = formats::ps2_abs(hero.ground_distance);
    // The closer the ground, the stronger the rise.
    const Ps2Float rise = height < f(1.8000001f) ? f(0.12833333f) : height < f(2.2500002f) ? f(0.0898333266f)
                                                                                        : f(0.0641666651f);
    const Ps2Float dz = hero.frame_displacement.z;
    // Past frame 23.5, the slam is requested on each call while the hero is airborne and moving
    // down. The exponent test rejects negative zero and denormals, which carry a sign but are no
    // real descent.
    if (settled(q) && f(23.5f) < frame && dz.negative() && dz.exponent() != 0 && hero.airborne_frames != 0) {
        const formats::Ps2SinCos k = formats::ps2_sincos(hero.rotation.z);
        WrenchSlam& s = hero.wrench_slam;
        hero.wrench_slam_request = 1;
        s.values = {hero.position.x, hero.position.y, hero.position.z - ps2::kHalf, hero.position.w,
                    ps2::kTwo * k.cos, ps2::kTwo * k.sin, ps2::kZero, Ps2Float::from_host(5627.9248046875f)};
    }
    // Three phases: up to frame 8 the speed climbs toward the rise, from 9 to 14 it is left alone,
    // and from 15 it falls to a limit of about -0.617. From a speed of 0.128, the fourth falling
    // step is the first below zero and marks the fall.
    if (hero.state_frames < 9) {
        hero.velocity.z = toward(hero.velocity.z, rise, f(0.0416666642f));
    } else if (hero.state_frames >= 15) {
        Ps2Float vz = hero.velocity.z - f(0.036111109f);
        if (vz.negative() && vz.exponent() != 0) hero.jump_attack_falling = ps2::kOne;
        if (vz <= f(-0.616666734f)) vz = f(-0.616666675f);
        hero.velocity.z = vz;
    }
}

// Adds to the velocity instead of replacing it. An amount of 3 gives 0.2. The copy lets both
// velocities carry the push when slippery_motion runs afterwards.
void hero_push_along_heading(HeroRecord& hero, Ps2Float heading, Ps2Float amount) {
    const Ps2Float k = amount * f(0.0666666701f);
    const formats::Ps2SinCos c = formats::ps2_sincos(heading);
    hero.velocity.x = hero.velocity.x + k * c.cos;
    hero.velocity.y = hero.velocity.y + k * c.sin;
    hero.effective_velocity_xy = hero.velocity;
}

void comet_strike_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    const float frame = native::in(frame_of(q)), advance = native::in(q.time_delta);
    hero.target_speed = ps2::kZero;
    if (!settled(q) || frame < 91.0f) hero.item_switch_lockout = 2;
    // After more than 20 frames in state 1 the strike keeps its direction: it neither turns nor
    // looks for a target.
    const bool held_look = hero.prev_state == 1 && hero.prev_state_frames > 20;
    if (held_look) {
        // no turning this frame
    } else if (has_aim(hero)) {
        if (hero.gravity_mode_request != 0) {
            aim_turn(hero);
        } else {
            float e = native::in(hero.aim_heading) - native::in(hero.rotation.z);
            // Brings the angle into 0..2pi, so a target on the negative side shows up as a large
            // value: 1 rad to that side becomes about 5.28.
            e = e - 2.0f * kPi * std::floor(e / (2.0f * kPi));
            if (ps2::kZero < hero_wrap_angle(hero.aim_heading - hero.rotation.z))
                hero.anim_speed = native::out(1.0f / (1.0f + e));
            hero.target_heading = hero.aim_heading;
            // Offsets below about 250 degrees pass 1 as the last argument of the turn. The rest,
            // meaning targets less than about 110 degrees to the negative side, go through
            // aim_turn, which passes 0.
            if (e < 4.36332369f && hero.gravity_mode == 0)
                hero.turn_remaining = formats::ps2_turn_toward(hero.aim_heading, f(0.05f), f(0.2f), f(0.250163853f),
                                                               hero.rotation.z, hero.yaw_speed, 1);
            else
                aim_turn(hero);
        }
    } else if (!(settled(q) && frame > 6.0f) && hero.gravity_mode == 0) {
        hero_attack_aim(hero, args.ctx(), f(14.0f), f(kPi / 6.0f), f(kPi / 4.0f));
    }
    // Fires on the one call in which the frame crosses 33, even if the step skips the exact value.
    // With an advance of 0.8, frame 33.4 came from 32.6 and fires; the next, 34.2, came from 33.4
    // and does not.
    if (settled(q) && frame > 33.0f && frame - advance <= 33.0f) {
        if (hero.on_slippery_floor != 0 && formats::ps2_abs(hero.frame_speed) < f(0.0333333351f))
            hero_push_along_heading(hero, hero.rotation.z, f(1.3f));
        hero_wrench_throw_aim(hero, args);
    }
    // The same crossing test at frame 84, here pushing the hero backward. It has to come before
    // slippery_motion, which ends the function on such a floor.
    if (hero.on_slippery_floor != 0 && frame > 84.0f && frame - advance <= 84.0f)
        hero_push_along_heading(hero, hero_wrap_angle(hero.rotation.z + ps2::kPi),
                                shoulder_held(args) ? f(3.0f) : f(2.5f));
    if (hero.on_slippery_floor != 0) {
        slippery_motion(hero, args);
        return;
    }
    hero_speed_step(hero, f(0.0102777779f), f(0.00777777797f));
    hero_velocity_from_heading(hero, kKeepYaw);
    const bool airborne = hero.airborne_frames != 0;
    // Uses the same two gravity steps and the same airborne choice as attack_gravity, but hands
    // them to hero_move_vector, whose result replaces the whole velocity.
    hero.velocity = hero_move_vector(hero, airborne ? hero.effective_velocity_z : hero.velocity,
                                     airborne ? f(0.0069444445f) : f(0.015f));
}

// Runs on a frame schedule: aim up to frame 3, trail from 8, drive from 11 to 17, then braking,
// with strike points up to 21 and a changed trail argument from 19.
void dodovovi_lunge_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const int32_t t = hero.state_frames;
    bool lunge = t >= 11;
    if (has_aim(hero)) {
        aim_turn(hero);
    } else if (t <= 3) {
        hero_attack_aim(hero, args.ctx(), f(11.0f), f(0.87266463f), f(-1.0f));
        lunge = false;
    }
    hero.target_speed = t >= 11 && t <= 17 ? f(0.3f) : ps2::kZero;
    if (t == 8) afterimage_start(hero);
    const Ps2Mat4 pose{hero.rotation_matrix[0], hero.rotation_matrix[1], hero.rotation_matrix[2], hero.position};
    afterimage_step(hero, pose, args.anim().anim_query(), t >= 19 ? 5 : 0);
    if (lunge) {
        hero_speed_step(hero, f(0.0527777784f), f(0.0250000004f));
        hero_velocity_from_heading(hero, hero.aim_heading_valid != 0 ? hero.aim_heading : kKeepYaw);
        // Each of these frames appends three points and nothing here empties the list, so its
        // consumer has to.
        if (hero.state == 32 && t <= 21 && hero.held_item) {
            const float yaw = native::in(hero.rotation.z);
            const native::V3 p = native::in3(hero.position);
            // One point straight ahead and one 50 degrees to either side, 0.8 from the hero. All
            // three share the forward direction of length 2; only their positions fan out.
            const std::array<float, 3> angles{yaw, yaw - 0.87266463f, yaw + 0.87266463f};
            for (size_t i = 0; i < 3; ++i) {
                float a = angles[i];
                // A single correction is enough as long as the yaw lies in -pi..pi, since the
                // offset is less than pi.
                if (a > kPi) a -= 2.0f * kPi;
                if (a < -kPi) a += 2.0f * kPi;
                StrikePoint s;
                s.x = native::out(p.x + 0.8f * host::cos_f32(a));
                s.y = native::out(p.y + 0.8f * host::sin_f32(a));
                s.z = native::out(p.z + 0.55f);
                s.dir_x = native::out(2.0f * host::cos_f32(yaw));
                s.dir_y = native::out(2.0f * host::sin_f32(yaw));
                s.flag = i == 1 ? 1 : 0;
                hero.dodovovi_strike_points.push_back(s);
            }
        }
        hero_ledge_stop(hero, args.ctx(), f(3.7f), ps2::kZero);
    }
    hero_wall_block(hero, args.ctx(), true);
    if (hero.airborne_frames != 0) {
        hero.velocity.z = hero.effective_velocity.z - f(0.00666666683f);
        hero_air_wall_deflect(hero);
    } else {
        hero.velocity.z = hero.velocity.z - f(0.015f);
    }
}

}  // namespace

// Moves the hero along rebound_heading while turning him to face the opposite way, so he slides
// backward as the speed runs out. Vertical speed is zero unless ground_distance is above zero.
void hero_rebound_motion(HeroRecord& hero) {
    hero.ground_speed = toward(hero.ground_speed, ps2::kZero, f(0.00666666683f));
    const formats::Ps2SinCos c = formats::ps2_sincos(hero.rebound_heading);
    hero.velocity.x = hero.ground_speed * c.cos;
    hero.velocity.y = hero.ground_speed * c.sin;
    hero.velocity.z =
        ps2::kZero < hero.ground_distance ? hero.effective_velocity.z - f(0.0069444445f) : ps2::kZero;
    hero.target_heading = hero_wrap_angle(hero.rebound_heading + ps2::kPi);
    if (hero.gravity_mode != 0)
        hero_turn_to_input(hero, f(0.05f), f(0.2f), f(0.250163853f));
    else
        hero.turn_remaining = formats::ps2_turn_toward(hero.target_heading, f(0.05f), f(0.2f), f(0.250163853f),
                                                       hero.rotation.z, hero.yaw_speed, 0);
}

// Has to run before the entry of the single attack. Run afterwards, it would erase the aim just
// found and the activity code 80 of the jump attack.
void hero_attack_entry_common(HeroRecord& hero, const HeroFrameArgs&) {
    hero.state_kind = hero_kind::kAttack;
    hero.activity_code = 0;
    hero.aim_heading_valid = 0;
    hero.aim_target_kind = 0;
    hero.attack_reserved = ps2::kZero;
    hero.wrench_lunge_scale = ps2::kOne;
}

// States other than 19, 20 and 21 get the common reset and nothing more, and still report Done.
EnterOutcome hero_attack_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim) {
    const uint32_t previous_kind = hero.prev_state_kind;
    hero_attack_entry_common(hero, args);
    if (state == 19) combo_entry(hero, args, start_anim, previous_kind);
    if (state == 20) jump_attack_entry(hero, args, start_anim);
    if (state == 21) comet_strike_entry(hero, args, start_anim);
    return EnterOutcome::Done;
}

// False tells the caller that the state has no motion here and nothing was changed.
bool hero_attack_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    switch (hero.state) {
        case 19: combo_motion(hero, args); return true;
        case 20: jump_attack_motion(hero, args); return true;
        case 21: comet_strike_motion(hero, args); return true;
        case 32: dodovovi_lunge_motion(hero, args); return true;
        case 33: hero_rebound_motion(hero); return true;
        default: return false;
    }
}

void hero_glove_throw_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const Ps2Float frame = frame_of(args.anim().anim_query());
    // The press may lie up to 11 history entries back, so a jump pressed shortly before frame 19
    // still counts.
    if (f(19.0f) < frame && pressed_in(args, 11)) {
        if (shoulder_held(args)) {
            // If the crouch jump is refused, control goes on to the end test below, and the throw
            // can still finish in this call.
            if (hero_crouch_jump(hero, args)) return;
        } else {
            hero_set_state(hero, args, 7, true);
            return;
        }
    }
    if (f(21.0f) <= frame) hero_set_state(hero, args, 0, false);
}

bool hero_glove_throw_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    hero.target_speed = ps2::kZero;
    if (hero.aim_heading_valid != 0) {
        aim_turn(hero, f(0.04f));
    } else if (f(0.50000006f) <= hero.stick_magnitude) {
        hero_stick_heading(hero, args.ctx(), ps2::kOne);
        // Freezes the stick's heading as the aim. With the valid flag set, later calls take the
        // first branch and ignore the stick.
        hero.aim_heading = hero.target_heading;
        hero.aim_heading_valid = 1;
        hero.aim_target_kind = 0;
    } else {
        // Follows the current yaw without setting the valid flag, so the stick can still choose a
        // direction on a later frame.
        hero.aim_heading = hero.rotation.z;
    }
    hero_speed_step(hero, f(0.00833333284f), f(0.00972222164f));
    hero_velocity_from_heading(hero, kKeepYaw);
    if (hero.airborne_frames != 0) {
        hero.velocity.z = hero.effective_velocity_z.z - f(0.0069444445f);
        hero_air_wall_deflect(hero);
    } else {
        hero.velocity.z = hero.velocity.z - f(0.015f);
    }
    return true;
}

}  // namespace qz::game
