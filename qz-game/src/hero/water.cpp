// The hero in the water: the states under water (stroke, drift, Doviv-Oviv
// thrust), at the surface (surface swim, tread water) and drowned, and the
// bob spring that floats him at the surface.
#include "qz-game/src/hero/water.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/step_helpers.hpp"

namespace qz::game {

using formats::ps2_flush_zero;
using formats::ps2_to_ieee;

namespace {

using host_words::f;
using step_helpers::held;
using step_helpers::kShoulder;
using step_helpers::pressed;

// The pull of a floating hero back down to the rest depth in surface swim.
constexpr Ps2Float kSurfacePull = f(0.011666667f);

void surface_pull(Ps2Float& c, Ps2Float& d) {
    // Acts only while he is above the rest depth: upward speed is dropped and the height shrinks,
    // for instance from 0.02 to 0.0083 and then to 0, without passing below it.
    if (ps2::kZero < c) {
        if (ps2::kZero < d) d = ps2::kZero;
        c = c - kSurfacePull;
        if (c < ps2::kZero) c = ps2::kZero;
    }
}

// Masking with both buttons lets one comparison tell Square alone from the two held together, as
// swim_pitch_target needs.
constexpr uint32_t kCrossSquare = pad::kCross | pad::kSquare;
using host::kPi;
constexpr uint8_t kDriftSequence = 60;

// Without a pad the pressure reads as zero, which the pitch code takes as the lightest touch.
Ps2Float pressure(const HeroFrameArgs& args, pad::Pressure which) {
    return args.ctx().pad ? ps2_to_ieee(args.ctx().pad->pressures[which]) : ps2::kZero;
}
Ps2Float max_of(Ps2Float a, Ps2Float b) { return a < b ? b : a; }
Ps2Float min_of(Ps2Float a, Ps2Float b) { return b < a ? b : a; }

// The value moved toward the target by at most `up` while below it and
// `down` otherwise (console subtract, clamp, console add).
Ps2Float speed_toward(Ps2Float value, Ps2Float target, Ps2Float up, Ps2Float down) {
    const Ps2Float step = value < target ? up : down;
    Ps2Float d = target - value;
    // A difference smaller than the step is taken whole: from 0.05 toward 0.0495 with a step of
    // 0.0011 the value lands on 0.0495.
    if (step < d) d = step;
    const Ps2Float low = formats::ps2_neg(step);
    if (d < low) d = low;
    return value + d;
}

// Passes true so that the new state starts its own animation. Places that choose the animation
// themselves call hero_set_state with false instead.
void request(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state) { hero_set_state(hero, args, state, true); }

// The Doviv-Oviv's looping sound in slot 5: started in the thrust, stopped
// in the stroke and the drift.
void hydro_loop_sound(HeroRecord& hero) {
    constexpr size_t kSlot = 5;
    if (hero.state == 53) {
        hero.loop_sound_slots[kSlot].stop_mode = 0;
        // A start is queued only if no voice is playing and none is already waiting in
        // sound_commands; without the second test the sound could be queued twice before a voice
        // is assigned.
        if (hero.loop_voices[kSlot] != -1) return;
        for (const HeroSoundCommand& c : hero.sound_commands)
            if (c.kind == sound_command::kStartLoop && c.slot == kSlot) return;
        HeroSoundCommand c;
        c.kind = sound_command::kStartLoop;
        c.sound = 19;
        c.slot = kSlot;
        hero.sound_commands.push_back(c);
        return;
    }
    if (hero.loop_voices[kSlot] == -1) return;
    const int32_t voice = hero.loop_voices[kSlot];
    // The slot is freed before the stop is queued, so the next tick finds no voice and doesn't
    // stop it again.
    hero.loop_voices[kSlot] = -1;
    HeroSoundCommand c;
    c.voice = voice;
    if (hero.loop_sound_slots[kSlot].stop_mode == 1) {
        c.kind = sound_command::kStopOwnedBy;
        c.owner = hero.loop_sound_slots[kSlot].owner;
    } else {
        c.kind = sound_command::kStopOwn;
    }
    hero.sound_commands.push_back(c);
}

CommandRecord command(uint8_t kind) {
    CommandRecord r;
    r.kind = kind;
    return r;
}

// The turn toward the stick's heading: with a gravity mode through the
// ground turn, else straight toward the target heading.
void swim_turn(HeroRecord& hero) {
    if (hero.gravity_mode != 0) {
        hero_turn_to_input(hero, f(0.007f), f(0.08f), f(0.08726647f));
    } else {
        // The call turns rotation.z and updates yaw_speed in place; what it returns is the angle
        // still left.
        hero.turn_remaining = formats::ps2_turn_toward(hero.target_heading, f(0.007f), f(0.08f), f(0.08726647f),
                                                       hero.rotation.z, hero.yaw_speed, 0);
    }
}

}  // namespace

// ---- The plain steps of the swim ----------------------------------------------------

float swim_stroke_blend(const HeroAnimQuery& q) {
    // Averages the stroke curve over the tick by weighting the current entry and the one before
    // it. At time 4.3 with a step of 1 this is 0.3 of entry 4 plus 0.7 of entry 3.
    const float t = native::in(q.time);
    const float whole = host::trunc_f32(t);
    const int32_t i = std::clamp(saturating_cast<int32_t>(whole), 0, 29);
    // Before time 1 the entry before is the last one, 29, because the stroke loops. From 1 on, i
    // is at least 1, so j can't become negative.
    int32_t j = t >= 1.0f ? i - 1 : 29;
    if ((q.flags & anim_flag::kEnded) != 0) j = 29;
    const float w = t - whole;
    return w * at(STROKE_CURVE, static_cast<size_t>(i)) +
           (native::in(q.time_delta) - w) * at(STROKE_CURVE, static_cast<size_t>(j));
}

float swim_negated_pitch(Ps2Float pitch) {
    // Gives the negated pitch wrapped into [-pi, pi): 0.5 becomes -0.5, and -4 becomes about
    // -2.283. The remainder of a negative number is negative, hence the added turn.
    float r = host::fmod_f32(kPi - native::in(pitch), 2.0f * kPi);
    if (r < 0.0f) r += 2.0f * kPi;
    float w = r - kPi;
    if (w < -kPi) w += 2.0f * kPi;
    return w;
}

Ps2Float swim_pitch_target(uint32_t state, uint32_t buttons, uint32_t phase, Ps2Float cross, Ps2Float square,
                           int32_t air_timer) {
    // A positive pitch points him down, as swim_velocity uses the negated angle. In the drift he
    // levels out whatever is held.
    if (state == 52) return ps2::kZero;
    const Ps2Float full = f(1.3613569f);
    if ((buttons & kCrossSquare) == pad::kSquare || phase == 1) {
        // The press is scaled by 1.5, so full pitch (78 degrees) is reached at two thirds of the
        // pressure. A pressure of 0.5 gives 0.75 of it, about 1.02 radians, and a light touch
        // still counts as 0.2. During the dive the pitch doesn't go below about 0.476.
        const Ps2Float h = min_of(max_of(f(0.2f), f(1.5f) * square), ps2::kOne);
        if (phase == 1 && h < f(0.35f)) return f(0.47647488f);
        return full * h;
    }
    // Cross also wins when both buttons are held, since the branch above asks for Square alone,
    // the dive aside.
    if ((buttons & pad::kCross) != 0) {
        const Ps2Float g = max_of(f(0.2f), f(1.5f) * cross);
        // With the air timer under 1500, a light press already points him up at the full angle.
        if (ps2::kOne < g || air_timer < 1500) return formats::ps2_neg(full);
        return formats::ps2_neg(full) * g;
    }
    return ps2::kZero;
}

Ps2Float swim_target_speed(uint32_t state, uint32_t buttons, uint32_t phase, Ps2Float stick) {
    const bool r_held = (buttons & kShoulder) != 0;
    const bool dive = phase == 1;
    // Rates per tick: 0.05 is 3 units per second, the dive makes 6, and the thrust 7 with the
    // shoulder button held or 2.8 without it. The dive takes precedence over the thrust.
    Ps2Float rate = f(0.05f);
    if (dive)
        rate = f(0.1f);
    else if (state == 53)
        rate = r_held ? f(0.11666667f) : f(0.046666671f);
    // A held button or the dive counts as a full stick. A stick above 0.15 is worth at least 0.35,
    // so 0.2 gives 0.05 * 0.35 = 0.0175, while 0.1 gives just 0.005.
    Ps2Float base = (buttons & kCrossSquare) != 0 || dive ? ps2::kOne : stick;
    if (f(0.15f) < stick) base = max_of(base, state == 53 ? f(0.4f) : f(0.35f));
    const Ps2Float factor = state == 53 && r_held ? ps2::kOne : base;
    return ps2_flush_zero(rate * factor);
}

Ps2Float swim_speed_step(uint32_t state, Ps2Float speed, Ps2Float target) {
    // The thrust responds faster both ways: from rest to its full 0.1167 takes 33 ticks, while the
    // plain swim needs 26 for its 0.05.
    if (state == 53) return speed_toward(speed, target, f(0.0036111111f), f(0.0022222223f));
    return speed_toward(speed, target, f(0.0019444445f), f(0.0011111111f));
}

Ps2Vec swim_velocity(uint32_t state, uint32_t prev_state, int32_t state_frames, Ps2Float speed, Ps2Float yaw,
                     Ps2Float pitch, const HeroAnimQuery& q) {
    const float p = swim_negated_pitch(pitch);
    float v = native::in(speed);
    // In the stroke the speed pulses with the animation. For the first 15 frames after the thrust
    // it isn't allowed below 0.075, so a weak part of the stroke doesn't brake him abruptly.
    if (state == 51) {
        v = v * swim_stroke_blend(q) * 5.0f;
        if (prev_state == 53 && v < 0.075f && state_frames < 15) v = 0.075f;
    }
    const float y = native::in(yaw);
    const float cp = host::cos_f32(p);
    // The horizontal part shrinks with the cosine of the pitch as the vertical one grows, so the
    // total speed stays v at any angle.
    return {native::out(v * (host::cos_f32(y) * cp)), native::out(v * (host::sin_f32(y) * cp)),
            native::out(v * host::sin_f32(p)), ps2::kZero};
}

// ---- Logic --------------------------------------------------------------------------

void hero_underwater_stroke_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const Ps2Float s = ps2_to_ieee(hero.stick_magnitude);
    const uint32_t b = held(args);
    if (hero.state == 51) {
        // The arms follow the speed within limits: 0.03 per tick plays at 0.45, and from 0.05 on
        // the rate stays at 0.75.
        const float speed = std::clamp(15.0f * native::in(hero.ground_speed), 0.25f, 0.75f);
        hero.anim_speed = native::out(speed);
        const HeroAnimQuery q = args.anim().anim_query();
        // The drift begins only in the middle of the stroke, between times 9 and 19, with nothing
        // held, no dive and less than 2 units per second.
        if ((b & kCrossSquare) == 0 && s < f(0.1f) && f(9.0f) < q.time && q.time < f(19.0f) &&
            hero.state_phase != 1 && hero.ground_speed < f(0.033333335f)) {
            request(hero, args, 52);
            return;
        }
    }
    // Holding the shoulder button with the pack returns in either case, so a running thrust isn't
    // ended below. From the stroke the thrust has to wait until more than 20 frames have passed.
    if ((b & kShoulder) != 0 && hero.has_hydro_pack != 0) {
        if (hero.state == 51 && hero.state_frames > 20) request(hero, args, 53);
        return;
    }
    if (hero.state != 53) return;
    // After the button is released, the stick decides: beyond half it leads to the stroke, and
    // with no button held and no dive to the drift.
    if (f(0.5f) < s) {
        request(hero, args, 51);
        return;
    }
    if ((b & kShoulder) == 0 && s < f(0.7f) && (b & kCrossSquare) == 0 && hero.state_phase != 1)
        request(hero, args, 52);
}

void hero_underwater_drift_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    // Waits for the entry animation to finish before starting the drift's own, and the check on
    // the target keeps that one from being restarted.
    if ((q.flags & anim_flag::kEnded) != 0 && q.target_seq != kDriftSequence)
        hero_start_anim(hero, args, f(11.0f), kDriftSequence, 0);
    const uint32_t b = held(args);
    const bool slow = (b & kCrossSquare) == 0 && !(f(0.2f) < ps2_to_ieee(hero.stick_magnitude));
    const bool thrust = (b & kShoulder) != 0 && hero.has_hydro_pack != 0;
    // The thrust is tested first, so it is chosen even if the stick or another button would ask
    // for the stroke.
    if (thrust)
        request(hero, args, 53);
    else if (!slow)
        request(hero, args, 51);
}

void hero_surface_swim_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t b = held(args);
    if (hero.tread_countdown_a == 0 && pressed(args, pad::kCross, 8)) {
        request(hero, args, 18);
        return;
    }
    if (hero.tread_countdown_b == 0 && pressed(args, pad::kSquare, 7)) {
        request(hero, args, hero.has_hydro_pack != 0 && (b & kShoulder) != 0 ? 53 : 51);
        return;
    }
    if (hero.in_shallow_water != 0 && hero.water_depth < f(0.7f)) {
        // The state is entered without its own animation, which is started here with a longer
        // blend. Clearing the vertical motion keeps the float's movement out of the wading.
        hero_set_state(hero, args, 115, false);
        hero_start_anim(hero, args, f(17.0f), 96, 0);
        hero.frame_displacement.z = ps2::kZero;
        hero.velocity.z = ps2::kZero;
    }
    if (!(ps2_to_ieee(hero.stick_magnitude) < f(0.1f))) return;
    // He treads water only after the glide is over: the stick is nearly centred, the speed has
    // reached exactly zero and surface_frames has run out.
    if (!hero.ground_speed.is_zero() || hero.surface_frames != 0) return;
    request(hero, args, 55);
}

void hero_tread_water_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t b = held(args);
    // Unlike in the surface swim, the jump out also needs more than 10 frames in this state.
    if (hero.tread_countdown_a == 0 && pressed(args, pad::kCross, 8) && hero.state_frames > 10) {
        request(hero, args, 18);
        return;
    }
    hero.item_stowed = 1;
    if (hero.tread_countdown_b == 0) {
        if (pressed(args, pad::kSquare, 7)) {
            request(hero, args, hero.has_hydro_pack != 0 && (b & kShoulder) != 0 ? 53 : 51);
            return;
        }
        if (hero.has_hydro_pack != 0 && pressed(args, kShoulder, 7)) {
            // The press may lie a few ticks back: if the button is still down he thrusts, and if
            // it was let go he makes a plain stroke.
            request(hero, args, (b & kShoulder) != 0 ? 53 : 51);
            return;
        }
    }
    if (hero.in_shallow_water != 0 && hero.water_depth < f(0.4f)) {
        // The standing animation is started only if the state change was accepted.
        if (hero_set_state(hero, args, 0, false)) hero_start_anim(hero, args, f(18.0f), hero_idle_sequence(hero), 0);
    }
    // Swimming starts above 0.2 but ends below 0.1, and not before 11 frames; the gap keeps a
    // stick near the border from switching between the two states.
    if (!(f(0.2f) < ps2_to_ieee(hero.stick_magnitude)) || hero.state_frames < 11) return;
    request(hero, args, 54);
}

void hero_drowned_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    // Nothing happens until the animation has ended, and while position_invalid is set the death
    // event and its command are held back.
    if ((q.flags & anim_flag::kEnded) == 0 || hero.position_invalid != 0) return;
    hero_death_event(hero);
    hero.command_records.push_back(command(5));
}

void hero_water_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    switch (hero.state) {
        case 51:
        case 53: hero_underwater_stroke_logic(hero, args); break;
        case 52: hero_underwater_drift_logic(hero, args); break;
        case 54: hero_surface_swim_logic(hero, args); break;
        case 55: hero_tread_water_logic(hero, args); break;
        case 106: hero_drowned_logic(hero, args); break;
        default: break;
    }
}

// ---- Motion -------------------------------------------------------------------------

void hero_underwater_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    // The seed is a reference shared by the effects below, which draw from it in turn; changing
    // their order changes the random numbers the later ones get.
    uint32_t& seed = args.rng();
    const uint32_t state = hero.state;
    const uint32_t b = held(args);
    // 1-3. The jet's sound and the bubbles.
    hydro_loop_sound(hero);
    if (hero.splash_cooldown != 0) {
        hero.splash_cooldown = static_cast<uint16_t>(hero.splash_cooldown - 1);
        // The trail thins out with the countdown: 8 bubbles down to a count of 32, then 3 at 12
        // and none below 4.
        hero_bubbles(hero, seed, nullptr, std::min(hero.splash_cooldown / 4, 8), 0);
    }
    {
        const HeroAnimQuery q = args.anim().anim_query();
        if (state == 51 && q.active_seq == q.target_seq && ps2::kZero < q.time && q.time < f(10.0f))
            hero_bubbles(hero, seed, args.animation, 4, 1);
        // Bubbles fade out after the thrust, from 7 at frame 0 down to 3 at frame 14.
        if (state == 52 && hero.prev_state == 53 && hero.state_frames <= 14)
            hero_bubbles(hero, seed, args.animation, (20 - hero.state_frames) / 3 + 1, 1);
    }
    // 4. The dive from the surface.
    if (hero.state_phase == 1) {
        // The splash, its sound and the ripple belong to the first frame of the dive alone. The
        // cooldown of 70 set here feeds the bubble trail above in the following ticks.
        if (hero.state_frames == 1) {
            hero_splash(hero, seed, 3, 16, false);
            CommandRecord splash = command(1);
            splash.sound = 3;
            splash.count = 16;
            hero.command_records.push_back(splash);
            CommandRecord ripple = command(0);
            ripple.values = {ps2_to_ieee(hero.position.x), ps2_to_ieee(hero.position.y), f(0.4f), f(-0.3f)};
            hero.command_records.push_back(ripple);
            hero.splash_cooldown = 70;
        }
        hero.underwater_counter = strict_add(hero.underwater_counter, 1);
        // The dive ends when the counter is exactly 41, so it has to enter the dive below that
        // value.
        if (hero.underwater_counter == 41) hero.state_phase = 0;
    }
    // 5. The pitch.
    const Ps2Float cross = pressure(args, pad::kPressCross), square = pressure(args, pad::kPressSquare);
    // The harder the press, the faster he pitches: from two thirds of a degree per tick without
    // pressure to seven sixths at full pressure.
    const Ps2Float limit = max_of(cross, square) * f(0.008726647f) + f(0.011635529f);
    const Ps2Float target =
        swim_pitch_target(state, b, hero.state_phase, cross, square, hero.air_timer);
    // Kept because the call below changes rotation.y in place; the difference d drives the lean of
    // the body further down.
    const Ps2Float old_pitch = hero.rotation.y;
    formats::ps2_turn_toward(target, f(0.015f), f(0.2f), limit, hero.rotation.y, hero.swim_pitch_speed, 0);
    Ps2Float d = hero.rotation.y - old_pitch;
    // Brings the difference back into half a turn, so crossing the border of the angle range
    // doesn't look like a full rotation to the springs.
    if (ps2::kPi < d) d = (d - ps2::kPi) - ps2::kPi;
    if (d < formats::ps2_neg(ps2::kPi)) d = (d + ps2::kPi) + ps2::kPi;
    // 6. The heading.
    hero_stick_heading(hero, args.ctx(), ps2::kOne);
    swim_turn(hero);
    hero.swim_turn_speed = hero.yaw_speed;
    if (hero.dive_frames != 0) hero.dive_frames = strict_sub(hero.dive_frames, 1);
    // 7-9. The target speed, the breath bubbles and the jets.
    hero.target_speed = swim_target_speed(state, b, hero.state_phase, ps2_to_ieee(hero.stick_magnitude));
    bool breathe = hero.drown_fx_timer == 0;
    // A bubble comes out when the timer is already zero or reaches it in this tick; both cases
    // draw a new waiting time.
    if (!breathe) {
        hero.drown_fx_timer = strict_sub(hero.drown_fx_timer, 1);
        breathe = hero.drown_fx_timer == 0;
    }
    if (breathe) {
        hero_breath_bubble(hero, seed, args.animation);
        hero.drown_fx_timer = hero_breath_bubble_timer(seed);
    }
    if (state == 53) hero_hydro_jet_bubbles(hero, seed);
    // 10-11. The speed and the velocity.
    hero.ground_speed = swim_speed_step(state, hero.ground_speed, hero.target_speed);
    // The drift ignores ground_speed and coasts on push_velocity. Its length shrinks by a fixed
    // loss while the direction is kept: 0.05 becomes about 0.0489. After the thrust the loss is
    // doubled. The test for a positive length prevents a division by zero.
    if (state == 52) {
        const float loss = hero.prev_state == 53 ? 0.0022222223f : 0.0011111111f;
        const native::V3 p = native::in3(hero.push_velocity);
        const float length = host::sqrt_f32(p.x * p.x + p.y * p.y + p.z * p.z);
        if (length > 0.0f) {
            const float k = std::max(length - loss, 0.0f) / length;
            hero.push_velocity.x = native::out(p.x * k);
            hero.push_velocity.y = native::out(p.y * k);
            hero.push_velocity.z = native::out(p.z * k);
        }
        hero.velocity = hero.push_velocity;
    } else {
        const HeroAnimQuery q = args.anim().anim_query();
        hero.velocity = swim_velocity(state, hero.prev_state, hero.state_frames, hero.ground_speed, hero.rotation.z,
                                      hero.rotation.y, q);
    }
    // 12-14. The walls, the roll and the body's lean.
    hero_wall_block(hero, args.ctx(), false);
    // Uses the pitch after this tick's change. The steeper he swims, the less a turn rolls him;
    // level, a turn speed of 0.05 gives a roll of -0.35.
    const Ps2Float cos_p = native::out(host::cos_f32(swim_negated_pitch(hero.rotation.y)));
    const Ps2Float roll = (f(-7.0f) * hero.swim_turn_speed) * cos_p;
    formats::ps2_turn_toward(roll, f(0.007f), f(0.17f), f(0.020362176f), hero.rotation.x, hero.swim_roll_speed, 0);
    auto& bank = hero.spring_bank;
    // The body bends with the change of pitch, not the pitch itself. A change of 0.01 gives 0.47,
    // and at the fastest pitching the 0.957 is held to 50 degrees.
    const Ps2Float lean = f(47.0f) * d;
    bank[1].stiffness = f(0.009f);
    bank[1].damping = f(0.22f);
    bank[1].angle_impulse = {f(1.4f) * roll, min_of(max_of(lean, f(-0.87266463f)), f(0.87266463f)), f(1.5f) * roll};
    bank[2].stiffness = f(0.04f);
    bank[2].damping = f(0.2f);
    bank[3].stiffness = f(0.02f);
    bank[3].damping = f(0.2f);
    // The last two springs get the same values, and unlike the first one their pitch impulse isn't
    // limited.
    for (size_t i : {size_t{4}, size_t{5}}) {
        bank[i].angle_impulse[1] = f(40.0f) * d;
        bank[i].angle_impulse[2] = f(1.1f) * roll;
        bank[i].stiffness = f(0.03f);
        bank[i].damping = f(0.22f);
    }
}

void hero_water_surface_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    uint32_t& seed = args.rng();
    const uint32_t state = hero.state;
    const Ps2Float along = ps2_to_ieee(hero.along_speed_xy);
    // 1-2. The surface effects and the bubbles.
    if (state == 55) hero_standing_ripple(hero, seed, 15, 30);
    if (f(0.025f) < along) hero_wake_ripple(hero, seed, 4, 12);
    if (f(0.016666668f) < along && state == 54) hero_moving_splash(hero, seed, 0, 1);
    if (hero.splash_cooldown != 0) {
        hero.splash_cooldown = static_cast<uint16_t>(hero.splash_cooldown - 1);
        hero_bubbles(hero, seed, nullptr, std::min(hero.splash_cooldown / 8, 6), 0);
    }
    // 3-5. The stick, the turn and the glide count.
    hero.anim_speed = f(0.6f);
    hero_stick_heading(hero, args.ctx(), f(0.05f));
    const bool centred = (held(args) & pad::kDirections) == 0;
    // Any held direction asks for at least 1.5 units per second, so a light touch still moves him.
    if (!centred && hero.target_speed < f(0.025f)) hero.target_speed = f(0.025f);
    swim_turn(hero);
    if (hero.surface_frames != 0) hero.surface_frames = strict_sub(hero.surface_frames, 1);
    // 6. The speed.
    if (state == 54) {
        // With the stick released he goes on gliding toward 3 units per second until
        // surface_frames runs out.
        if (centred && hero.surface_frames != 0) hero.target_speed = f(0.05f);
        // Comes after the glide and overrides it: with more than 45 degrees left to turn he slows
        // down and turns first.
        if (f(0.7853982f) < ps2_abs(hero.turn_remaining)) hero.target_speed = ps2::kZero;
        hero.ground_speed = speed_toward(hero.ground_speed, hero.target_speed, f(0.0011111111f), f(0.0013888889f));
        const HeroAnimQuery q = args.anim().anim_query();
        // The stroke's pulse goes into the velocity alone; ground_speed stays smooth, so the next
        // tick builds on an unpulsed value.
        const float v = native::in(hero.ground_speed) * swim_stroke_blend(q) * 5.5f;
        const float yaw = native::in(hero.rotation.z);
        hero.velocity.x = native::out(v * host::cos_f32(yaw));
        hero.velocity.y = native::out(v * host::sin_f32(yaw));
        hero.velocity.z = ps2::kZero;
    } else {
        // Treading water he has no speed of his own, and just the push added below can move him
        // sideways.
        hero.ground_speed = ps2::kZero;
        hero.velocity = {};
    }
    // 7. The hand bubbles of the stroke.
    {
        const HeroAnimQuery q = args.anim().anim_query();
        if (state == 54 && q.active_seq == q.target_seq && ps2::kZero < q.time && q.time < f(10.0f))
            hero_bubbles(hero, seed, args.animation, 4, 1);
    }
    // 8. The push.
    const Ps2Float l = formats::vec2_length(hero.push_velocity.x, hero.push_velocity.y);
    // What is left of an earlier push fades by 0.07 units per second in each tick and is cleared
    // once it is negligible. A push of 0.1 lasts about 85 ticks.
    if (f(0.001f) < l) {
        hero.push_velocity.z = ps2::kZero;
        const Ps2Float shorter = max_of(l - f(0.0011666667f), ps2::kZero);
        const Ps2Vec p = vec2_set_length(hero.push_velocity, shorter);
        hero.push_velocity.x = p.x;
        hero.push_velocity.y = p.y;
        hero.velocity.x = hero.velocity.x + hero.push_velocity.x;
        hero.velocity.y = hero.velocity.y + hero.push_velocity.y;
        hero.velocity.z = hero.velocity.z + hero.push_velocity.z;
    } else {
        hero.push_velocity = {};
    }
    // 9. The walls and the float.
    hero_wall_block(hero, args.ctx(), false);
    // Comes last because it sets position.z directly from the water level instead of going through
    // the velocity.
    hero_bob_spring_step(hero);
}

bool hero_water_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.state >= 51 && hero.state <= 53) {
        hero_underwater_motion(hero, args);
        return true;
    }
    if (hero.state == 54 || hero.state == 55) {
        hero_water_surface_motion(hero, args);
        return true;
    }
    // False tells the caller that nothing was moved, as for the drowned state 106, which has logic
    // here but no motion.
    return false;
}

void hero_bob_spring_step(HeroRecord& hero) {
    // c is his height relative to the rest depth, positive above it, and d is its change per tick.
    Ps2Float c = ps2_to_ieee(hero.tread_bob_depth);
    Ps2Float d = ps2_to_ieee(hero.tread_bob_speed);
    const bool from_below =
        hero.prev_state_kind == hero_kind::kUnderwater || hero.prev_prev_state_kind == hero_kind::kUnderwater;
    // For the first 10 frames after coming in from above, the height just follows his speed. A
    // hero who surfaces from below, or is already under the rest depth, goes straight to the
    // springs.
    if (hero.state_frames <= 10 && !(c < ps2::kZero) && !from_below) {
        // The hero keeps the speed he came in with.
        c = c + d;
        if (hero.state == 54) surface_pull(c, d);
    } else if (hero.state == 54) {
        // Surface swim uses its own spring with drown_sink_speed as the speed. Close to the rest
        // depth both are set to zero so he doesn't tremble there, and surface_pull then brings
        // down what is still above it.
        formats::ps2_damped_step(ps2::kZero - c, f(0.03f), f(0.3f), f(0.025f), hero.drown_sink_speed);
        c = c + hero.drown_sink_speed;
        if (ps2_abs(ps2::kZero - c) < f(0.00025f)) {
            c = ps2::kZero;
            hero.drown_sink_speed = ps2::kZero;
        }
        d = ps2::kZero;
        c = c + d;
        surface_pull(c, d);
    } else {
        // The damped spring, in host floats.
        const float cc = c.to_host();
        float dd = d.to_host();
        // Each tick takes 4.5 percent of the speed and half a percent of the offset. At 0.1 below
        // the rest depth and at rest, the speed becomes 0.0005 and the offset -0.0995, so he rises
        // slowly.
        dd = dd - (0.045f * dd + 0.005f * cc);
        if (dd < 0.0001f && std::fabs(cc) < 0.001f) dd = 0.0f;
        c = Ps2Float::from_host(cc + dd);
        d = Ps2Float::from_host(dd);
    }
    hero.tread_bob_depth = ps2_flush_zero(c);
    hero.tread_bob_speed = ps2_flush_zero(d);
    // He follows a smoothed water level, with tread_bob_phase as the speed of that smoothing, so a
    // sudden change of the water doesn't jerk him. In state 127 the smoothed level is held.
    if (hero.state != 127) {
        formats::ps2_damped_step(hero.water_level - hero.tread_water_level, f(0.027f), f(0.3f), ps2::kZero,
                                 hero.tread_bob_phase);
        hero.tread_water_level = hero.tread_water_level + hero.tread_bob_phase;
    }
    // The rest position lies 0.12 below the smoothed level: with the level at 10 and no offset he
    // floats at 9.88.
    hero.position.z = ps2_flush_zero((hero.tread_water_level - f(0.12f)) + hero.tread_bob_depth);
}

}  // namespace qz::game
