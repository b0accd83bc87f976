/*
 * Runs the hero's fall, jumps and pack moves as per-frame state logic, and emits the splash and
 * dust effects that go with them. An entry function sets up a state by filling the shared hero
 * record with gravity, timing limits and permissions, and may start a clip. The logic functions
 * then read those fields each frame, together with the pad history and ground probes, and leave
 * through `enter`. Checks run in priority order and mostly return once one has changed the state,
 * so moving a check changes which move wins. Random draws go through one shared seed, so their
 * number and order matter too.
 */
#include "qz-game/src/hero/jump/falls_jumps.hpp"

#include <algorithm>

#include "core/src/checked.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/idle/idle.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using formats::ps2_abs;
using formats::ps2_float_to_int;
using formats::ps2_int_to_float;
using formats::vec2_length;
using formats::vec3_length;

namespace {

using host_words::f;
// Builds a float from its exact bits. It is used where a limit sits one step beside a rounded
// decimal: 0x3F000001 is the next float above 0.5, so "less than" it means "at most 0.5".
Ps2Float fb(uint32_t bits) { return Ps2Float::from_bits(bits); }

using step_helpers::kShoulder;
constexpr uint32_t kDirectionsOrFlick = pad::kDirections | pad::kFlick;

using step_helpers::held;
using step_helpers::pad_of;
using step_helpers::pressed;
using step_helpers::raw_held;
// Looks up the newest press of `mask` within `n` entries of the pad history. A frame without a pad
// gives an empty result, the same as no press found, so callers need only one test.
std::optional<int32_t> newest(const HeroFrameArgs& args, uint32_t mask, int32_t n) {
    if (!pad_of(args)) return std::nullopt;
    return pad_history_newest(*pad_of(args), mask, n);
}

void start(HeroRecord& hero, const HeroFrameArgs& args, Ps2Float blend, uint8_t sequence, int32_t frame = 0) {
    hero_start_anim(hero, args, blend, sequence, frame);
}
using step_helpers::enter;

bool one_of(uint32_t s, std::initializer_list<uint32_t> list) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Overwrites the hero's single dust record, so a second landing replaces dust that is still
// running. Only bit 0 of the flags is cleared; the other bits survive.
void landing_dust(HeroRecord& hero, float size, float spread, int32_t ticks, uint16_t puffs) {
    hero.landing_dust.size = f(size);
    hero.landing_dust.size_spread = f(spread);
    hero.landing_dust.ticks_left = ticks;
    hero.landing_dust.puffs = puffs;
    hero.landing_dust.flags = static_cast<uint8_t>(hero.landing_dust.flags & ~1u);
}

// Sound 17 played now through the frame's player, or recorded for later.
void play_now(HeroRecord& hero, const HeroFrameArgs& args, uint16_t sound) {
    CommandRecord r;
    r.sound = sound;
    // A record is pushed on both paths. Its kind tells the reader whether the sound has already
    // been played (3) or still has to be (2), so a played sound must not be marked 2.
    if (args.sound) {
        args.sound->play(sound, 0, args.rng());
        r.kind = 3;
    } else {
        r.kind = 2;
    }
    hero.command_records.push_back(r);
}

CommandRecord splash_record(uint16_t count) {
    CommandRecord r;
    r.kind = 1;
    r.flag = 1;
    r.sound = 3;
    r.count = count;
    return r;
}

}  // namespace

// ---- Tables ------------------------------------------------------------------------

const std::array<JumpParameters, 11> JUMP_PARAMETERS = {{
    {7, 1.47f, 2.62f, 15, 5, 0.6f, 18, 30, 12, 7, 5.0f, 0},
    {9, 1.0f, 2.7f, 15, 5, 0.6f, 18, 29, 11, 255, 5.0f, 0},
    {10, 1.9f, 1.95f, 14, 5, 0.6f, 18, 29, 10, 18, 5.0f, 0},
    {11, 3.2f, 3.25f, 14, 5, 0.6f, 18, 31, 24, 255, 5.0f, 0},
    {13, 0.1f, 0.2f, 14, 9, 0.6f, 26, 38, 18, 17, 5.0f, 0},
    {14, 0.0f, 0.0f, 14, -1, 0.6f, 32, 43, 19, 22, 7.0f, 3},
    {15, 1.9f, 1.95f, 5, 9, 0.6f, 50, 64, 28, 21, 5.0f, 0},
    {16, 0.4f, 0.9f, 1, 5, 0.8f, 18, 30, 11, 38, 5.0f, 0},
    {17, 3.3f, 3.35f, 12, 9, 0.6f, 12, 20, 10, 35, 7.0f, 2},
    {18, 0.1f, 0.2f, 10, 2, 0.6f, 18, 28, 14, 114, -1.0f, 1},
    {28, 2.0f, 2.05f, 1, 10, 0.85f, 20, 29, 19, 34, 4.0f, 0},
}};

const JumpParameters& jump_parameters(uint32_t state) {
    for (const JumpParameters& row : JUMP_PARAMETERS)
        if (row.state == state) return row;
    // A state without a row gets the row of state 11. `hero_jump_enter` switches on the row's
    // state rather than on the requested one, so such a state takes the whole flip setup as well
    // as its numbers. Inserting a row before index 3 would change this fallback.
    return JUMP_PARAMETERS[3];
}

// Indexed by the whole frame of running clip 4 at take-off, 0 to 23. Frames 0-1 and 14-23 pick
// sequence 9, frames 2-13 pick sequence 8, so the jump continues from the matching part of the
// stride.
const std::array<uint8_t, 24> RUN_JUMP_SEQUENCES = {9, 9, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
                                                    9, 9, 9, 9, 9, 9, 9, 9, 9, 9};

// The ground distance that must be exceeded before a jump in this state may turn into a glide.
// `hero_glide_check` compares it with the absolute distance.
Ps2Float glide_height(uint32_t state) {
    switch (state) {
        case 7:
        case 9: return f(1.0f);
        case 14: return f(1.5f);
        default: return f(0.6f);
    }
}

Ps2Float approach_by_step(Ps2Float target, Ps2Float step, Ps2Float& value) {
    const Ps2Float d = target - value;
    if (d > step) {
        value = value + step;
    } else if (d < -step) {
        value = value - step;
    } else {
        value = target;
    }
    return ps2_abs(target - value);
}

void hero_afterimages_add(HeroRecord& hero, std::initializer_list<std::pair<uint32_t, uint8_t>> rows) {
    // Old rows and history are dropped only when no effect is running. While one is active, new
    // rows are appended to those already there.
    if (hero.afterimages_active == 0) {
        std::vector<AfterImageRecord>().swap(hero.afterimages);
        hero.afterimage_history = {};
        hero.afterimage_history_pos = 0;
        hero.afterimage_history_count = 0;
        hero.afterimages_active = 1;
    }
    for (const auto& [delay, alpha] : rows) {
        // At most four images exist at once. If state 16 adds its three rows while the two from
        // state 13 are still active, the first two fit and the row with delay 6 is dropped.
        if (hero.afterimages.size() >= 4) break;
        AfterImageRecord r;
        r.visible = 0;
        r.delay = delay;
        r.alpha = alpha;
        hero.afterimages.push_back(r);
    }
}

// ---- The fall ------------------------------------------------------------------------

EnterOutcome hero_fall_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t, bool start_anim) {
    hero.fall_gravity = f(0.006666667f);
    hero.air_brake = f(0.0019444445f);
    hero.activity_code = 0;
    hero.state_phase = 0;
    hero.state_kind = hero_kind::kFall;
    hero.velocity = hero.effective_velocity;
    hero.state_fx_code = 104;
    // Phase 1 means the long-fall clip, sequence 11, is already running. When the caller starts
    // its own clip the phase stays 0, and `hero_fall_logic` switches to sequence 11 later by time
    // or height.
    if (start_anim) {
        if (hero.ground_distance > f(1.75f)) {
            start(hero, args, f(12.0f), 11);
            hero.state_phase = 1;
        } else {
            start(hero, args, f(10.0f), 10);
        }
    }
    return EnterOutcome::Done;
}

bool hero_fall_thruster_jump(HeroRecord& hero, const HeroFrameArgs& args) {
    if (!thruster_ready(hero)) return false;
    const auto n = newest(args, pad::kCross, 9);
    const auto i = newest(args, kShoulder, 9);
    if (!n || !i) return false;
    // The two presses may come in either order but must lie at most 7 entries apart: 1 and 8 pass,
    // 0 and 8 do not. Both buttons must also still be down, so two quick taps are not enough.
    const int32_t gap = *n > *i ? *n - *i : *i - *n;
    if (gap <= 7 && (held(args) & kShoulder) != 0 && (raw_held(args) & pad::kCross) != 0 &&
        (hero.jump_capsule_hold == 0 || hero.ground_distance > f(1.5f))) {
        enter(hero, args, 16);
        return true;
    }
    return false;
}

void hero_fall_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    // Taken before any `enter` call, so the landing branches below judge the length of the fall
    // even if entering a state changes the counter.
    const int32_t frames = hero.state_frames;
    // Happens once per fall, since the phase leaves 0 here. The phase later decides which landing
    // is used, so a fall that never passed 17 frames or 1.75 units of height gets the light
    // landing.
    if (hero.state_phase == 0 && (frames > 17 || hero.ground_distance > f(1.75f))) {
        start(hero, args, f(16.0f), 11);
        hero.state_phase = 1;
        hero.activity_code = 0;
    }
    if (hero.airborne_frames != 0) {
        // With no health left the hero keeps falling but takes none of the air exits. The landing
        // part below then sends him to state 61.
        if (hero.health < 1) return;
        if ((held(args) & pad::kCross) != 0 && hero.glide_enabled != 0 && !hydro_pack_worn(hero) &&
            hero.pack_busy == 0 && hero.ground_input_lock == 0 && hero.ground_distance > f(0.6f)) {
            enter(hero, args, 8);
            return;
        }
        if (hero.still_frames > 20 && hero_try_jump(hero, args, hero.jump_window_short != 0 ? 1 : 6, false)) return;
        if (hero_fall_thruster_jump(hero, args)) return;
        // Only one of these requests is served per frame: a ledge beats a grind, and a grind beats
        // a cable.
        if (hero.ledge_found != 0) {
            enter(hero, args, 24);
        } else if (hero.grind_request != 0) {
            enter(hero, args, 40);
        } else if (hero.cable_request != 0) {
            enter(hero, args, 116);
        }
        return;
    }
    // Landed.
    hero.class_sound_requests.push_back({hero.ground_sound_class, 0});
    hero.class_sound_requests.push_back({hero.ground_sound_class, 1});
    hero_footprints(hero, args);
    const Ps2Float floor_speed = f(-0.15f);
    // Leaves both downward speeds at 0.15 or more at touchdown. A faster fall keeps its speed:
    // -0.05 becomes -0.15, while -0.4 stays.
    if (hero.frame_displacement.z > floor_speed) hero.frame_displacement.z = floor_speed;
    if (hero.velocity.z > floor_speed) hero.velocity.z = floor_speed;
    if (hero.health <= 0) {
        enter(hero, args, 61);
        return;
    }
    if (frames > 89) {
        // Enters the state without its own clip and starts the landing clip only if the entry was
        // accepted. A refused entry must not change the animation of the state that stays. The
        // other landings with `false` follow the same pattern.
        if (enter(hero, args, 0, false)) start(hero, args, f(6.0f), 12, 4);
        if (hero.ground_hit_kind == 0) hero.ground_input_lock = 22;
        landing_dust(hero, 0.022f, 0.004f, 10, 4);
        return;
    }
    if (hero.state_phase == 1) {
        if (enter(hero, args, 0, false)) start(hero, args, f(-1.0f), 12, 9);
        // The vertical part is cleared first, so only horizontal motion goes into the push.
        hero.push_velocity.z = ps2::kZero;
        hero_set_push_velocity(hero.push_velocity, f(0.11666667f));
        // The state left is the previous state now (45 after a swing's fall).
        if (hero.ground_hit_kind == 0 && frames >= 51) {
            hero.ground_input_lock = 18;
        } else if (hero.prev_state == 45) {
            hero.ground_input_lock = 10;
        } else {
            hero.ground_input_lock = 7;
        }
        landing_dust(hero, 0.019f, 0.002f, 10, 2);
        return;
    }
    int32_t ticks = 7;
    // The stick counts as at rest up to and including 0.5, and an input lock counts as rest too. A
    // hero who still moves faster than 0.05 then goes to state 3 with a push from his horizontal
    // velocity, and returns before any dust is made.
    if (hero.stick_magnitude < fb(0x3F000001u) || hero.ground_input_lock != 0) {
        if (hero.along_speed_xy > f(0.05f)) {
            if (enter(hero, args, 3, false)) {
                start(hero, args, f(12.0f), 6);
                hero.push_velocity = hero.effective_velocity_xy;
                hero_set_push_velocity(hero.push_velocity, f(0.12833333f));
            }
            return;
        }
        enter(hero, args, 0);
        ticks = 5;
    } else {
        enter(hero, args, 2);
    }
    landing_dust(hero, 0.016f, 0.002f, ticks, 2);
}

bool hero_fall_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    hero_stick_heading(hero, args.ctx(), ps2::kOne);
    // Turns the stick's speed into one of two air speeds and leaves 0 alone: below 0.82 gives
    // 0.015, otherwise 0.095. In state 115 the next step makes these about 0.0417 and 0.076, with
    // 0.0417 as the floor.
    if (hero.target_speed > ps2::kZero) hero.target_speed = hero.target_speed < f(0.82f) ? f(0.015f) : f(0.095f);
    // The wade keeps a least speed, with the stick at rest too.
    if (hero.state == 115) hero.target_speed = std::max(hero.target_speed * f(0.8f), f(1.0f / 24.0f));
    // While the input lock runs, steering is skipped but lean, push and gravity go on, so a locked
    // hero still falls normally.
    if (hero.ground_input_lock == 0) hero_air_control(hero, args);
    hero_lean_step(hero);
    hero_external_push(hero, f(0.7f), ps2::kZero);
    // Gravity is applied before the limit, so the z velocity never leaves this function below the
    // limit. From 0, gravity alone would need about 125 frames to reach it.
    hero.velocity.z = hero.velocity.z - hero.fall_gravity;
    const Ps2Float terminal = f(-0.8333334f);
    if (hero.velocity.z < terminal) hero.velocity.z = terminal;
    return true;
}

// ---- Jump entries ----------------------------------------------------------------------

void hero_jump_common_entry(HeroRecord& hero, uint32_t& seed) {
    // Writes the defaults shared by the jump states. It has to run before the table row and the
    // per-state cases, which overwrite parts of it: state 10, for example, replaces the gravity
    // and the fall timeout. A field that a case doesn't set keeps the value from here, not one
    // from the previous jump.
    hero.state_kind = hero_kind::kJump;
    hero.activity_code = 80;
    hero.velocity = hero.effective_velocity;
    // A take-off from water splashes only while the hero is less than 0.5 above the surface or
    // below it. State 18 is exempt. The splash draws on the seed, so this branch shifts later
    // random results.
    if (hero.state != 18 && hero.in_water != 0 && hero.position.z < hero.water_level + f(0.5f))
        hero_splash(hero, seed, 3, 16, false);
    hero.jump_gravity = f(0.00825f);
    hero.jump_ref_height = hero.position.z;
    hero.pack_boost_entry = -1;
    hero.slippery_jump = hero.on_slippery_floor;
    hero.jump_given_speed = ps2::kZero;
    hero.jump_item_use = 0;
    hero.jump_can_flip = 0;
    hero.double_jump_ok = 0;
    hero.jump_fall_timeout = 80;
    hero.jump_air_speed = f(0.095f);
    hero.jump_pending_speed = ps2::kZero;
    hero.air_turn_max = f(0.25016385f);
    hero.jump_landed_frames = 0;
    hero.pack_boost_active = 0;
    hero.jump_capsule_hold = 0;
    hero.glide_after = 0;
    hero.jump_fall_check_frame = 70;
    hero.jump_fall_distance = f(2.5f);
    hero.jump_anim_factor = f(0.5f);
    hero.jump_speed_up = f(0.0055555557f);
    hero.jump_speed_down = f(0.0030555555f);
    hero.jump_descent_gravity = ps2::kZero;
    hero.wall_jumped = 0;
}

namespace {

// Describes the boost in state frames. The window includes the start and excludes the end, and
// `hero_jump_logic` uses the start and apex to time the clip. With 35, 71 and 86, the window
// covers frames 35 to 70 and the apex pose is timed over 86 - 35 = 51 ticks.
void pack_boost(HeroRecord& hero, int32_t start_frame, int32_t end_frame, float anim_time, int32_t apex) {
    hero.pack_boost_active = 1;
    hero.pack_boost_start = start_frame;
    hero.pack_boost_end = end_frame;
    hero.pack_boost_anim_time = f(anim_time);
    hero.pack_boost_apex_frame = apex;
}

void write_row(HeroRecord& hero, const JumpParameters& row) {
    hero.jump_base_height = f(row.base_height);
    hero.jump_height = f(row.base_height);
    hero.jump_max_height = f(row.max_height);
    hero.jump_hold_steps = row.hold_steps;
    hero.jump_low_capsule_frame = row.launch;
    hero.jump_low_capsule_bottom = f(row.capsule);
    hero.jump_apex_anim_time = f(row.apex_time);
    hero.jump_land_anim_time = f(row.land_time);
    hero.jump_land_anim_frame = f(row.land_frame);
}

// The flip's headings and mode.
void flip_fields(HeroRecord& hero, const HeroFrameArgs& args) {
    const int32_t n = std::min(10, hero.yaw_history_count);
    // Steps back up to 10 entries in the 32-entry yaw ring, less if fewer are recorded. C++ keeps
    // the sign in a remainder, hence the added 32: index 3 minus 10 is -7, which becomes slot 25.
    const int32_t slot = ((hero.yaw_history_index - n) % 32 + 32) % 32;
    hero.jump_heading = at(hero.yaw_history, static_cast<size_t>(slot));
    hero_stick_heading(hero, args.ctx(), ps2::kOne);
    const Ps2Float d = hero_wrap_angle(hero.target_heading - hero.rotation.z);
    // This is pi/4, half the width of each 90-degree sector. With the stick's angle relative to
    // the body, backwards gives mode 3, around -pi/2 mode 1, around +pi/2 mode 0, and everything
    // else, the exact borders included, mode 2. The backward test shifts by pi and wraps again
    // because that sector straddles the jump from pi to -pi.
    const Ps2Float quarter = fb(0x3F490FDBu);
    if (ps2_abs(hero_wrap_angle(d - ps2::kPi)) < quarter) {
        hero.jump_mode = 3;
    } else if (formats::angle_diff_abs(d, -ps2::kHalfPi) < quarter) {
        hero.jump_mode = 1;
    } else if (formats::angle_diff_abs(d, ps2::kHalfPi) < quarter) {
        hero.jump_mode = 0;
    } else {
        hero.jump_mode = 2;
    }
    hero.jump_drift_heading = hero.target_heading;
    hero.jump_speed = vec2_length(hero.effective_velocity.x, hero.effective_velocity.y);
    // Speeds up to and including 0.025 count as standing still, so a small residual motion doesn't
    // carry into the flip.
    if (hero.jump_speed < fb(0x3CCCCCCEu)) hero.jump_speed = ps2::kZero;
    hero.jump_drift_speed = ps2::kZero;
}

}  // namespace

EnterOutcome hero_jump_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                             uint32_t previous_phase) {
    // The refusal comes before any jump field is written, and the old phase is handed back,
    // because the state being kept still depends on it.
    if (hero.jump_block != 0) return step_helpers::enter_refused(hero, previous_phase);
    hero_jump_common_entry(hero, args.rng());
    const JumpParameters& row = jump_parameters(state);
    write_row(hero, row);
    Ps2Float blend = f(row.blend);
    int32_t frame = row.start_frame;
    uint8_t sequence = row.sequence;
    switch (row.state) {
        case 7:
            // Uses the default gravity that the common entry has just written, giving about
            // 0.00965 for the descent.
            hero.jump_descent_gravity = hero.jump_gravity * f(1.17f);
            hero.jump_item_use = 1;
            hero.jump_can_flip = 1;
            hero.double_jump_ok = 1;
            break;
        case 9: {
            hero.jump_air_speed = f(0.095f);
            hero.jump_item_use = 1;
            hero.jump_can_flip = 1;
            hero.double_jump_ok = 1;
            const HeroAnimQuery q = args.anim().anim_query();
            const int32_t t = ps2_float_to_int(q.time);
            // The upper test and the clamp at 0 keep the table index within 0 to 23. When another
            // clip is running, or the time is past the table, sequence 8 is used.
            sequence = q.active_seq == 4 && t < 24 ? RUN_JUMP_SEQUENCES[static_cast<size_t>(std::max(t, 0))] : 8;
            break;
        }
        case 10:
            hero.jump_fall_timeout = 120;
            hero.jump_gravity = f(0.0030555555f);
            hero.glide_after = 70;
            hero.jump_fall_check_frame = 90;
            hero.jump_can_flip = 1;
            break;
        case 11:
            hero.jump_fall_distance = f(4.5f);
            hero.jump_fall_check_frame = 50;
            hero.jump_anim_factor = ps2::kOne;
            flip_fields(hero, args);
            hero.jump_can_flip = 1;
            hero.jump_item_use = 1;
            // The forward sector has no clip of its own and is folded into mode 0. Modes 0 and 1
            // then give sequences 28 and 29, which a mirrored view swaps. Only the clip is
            // swapped; `jump_mode` keeps its value. The backward flip, 31, is the same in both
            // views.
            if (hero.jump_mode == 2) hero.jump_mode = 0;
            if (hero.jump_mode == 3) {
                sequence = 31;
            } else {
                sequence = static_cast<uint8_t>(28 + hero.jump_mode);
                if (args.ctx().mirror != 0) sequence = sequence == 28 ? 29 : 28;
            }
            // When chained from another jump the flip skips the wind-up: shorter blend, clip from
            // frame 1, and launch after frame 1. The field must be set after `write_row`, which
            // would otherwise overwrite it.
            if (hero.prev_state_kind == hero_kind::kJump) {
                blend = f(4.0f);
                frame = 1;
                hero.jump_low_capsule_frame = 1;
            }
            break;
        case 13:
            hero_afterimages_add(hero, {{3, 40}, {5, 20}});
            hero.jump_fall_distance = f(4.5f);
            hero.jump_fall_timeout = 120;
            hero.jump_air_speed = f(0.031666666f);
            pack_boost(hero, 9, 44, 0.0f, 45);
            hero.jump_can_flip = 1;
            break;
        case 14: {
            const Ps2Float gd = hero.ground_distance;
            Ps2Float h = f(0.7f);
            // A second jump made near the ground rises higher. At a ground distance of 1.0 the
            // height is 0.7 + (2.5 - 1.0) / 2 = 1.45; from 2.0 upwards it stays 0.7. This replaces
            // the zero heights from the table.
            if (!(gd >= f(2.0f))) h = h + formats::ps2_mul(f(2.5f) - gd, ps2::kHalf);
            hero.jump_base_height = h;
            hero.jump_height = h;
            hero.jump_max_height = h + f(0.05f);
            hero.jump_air_speed = f(0.058333334f);
            hero.jump_anim_factor = ps2::kOne;
            hero.glide_after = 30;
            break;
        }
        case 15:
            hero.jump_fall_distance = f(4.5f);
            hero.jump_fall_timeout = 130;
            hero.jump_air_speed = f(0.055f);
            hero.glide_after = 85;
            pack_boost(hero, 35, 71, 29.0f, 86);
            hero.jump_can_flip = 1;
            hero.ledge_regrab_block = 70;
            break;
        case 16:
            hero_afterimages_add(hero, {{2, 40}, {4, 20}, {6, 10}});
            // High above the ground, over 1.4, the jump gets about half the forward speed it has
            // when started near the ground.
            hero.thruster_jump_speed = hero.ground_distance > f(1.4f) ? f(0.095f) : f(0.19166666f);
            hero.jump_can_flip = 1;
            hero.jump_gravity = f(0.0023611111f);
            hero.jump_speed_up = f(0.012222222f);
            hero.jump_speed_down = f(0.013888889f);
            // Coming out of a jump, or out of state 4 within its first 6 frames, the launch is set
            // to frame 8 and the blend to 8.
            if (hero.prev_state_kind == hero_kind::kJump || (hero.prev_state == 4 && hero.prev_state_frames <= 6)) {
                blend = f(8.0f);
                hero.jump_low_capsule_frame = 8;
            }
            break;
        case 17:
            hero.jump_fall_check_frame = 80;
            hero.jump_item_use = 1;
            hero.jump_gravity = f(0.0080555556f);
            // Copies the candidate wall into the jump's own fields, so the jump keeps the wall it
            // started from even if the candidate changes later.
            hero.wall_jump_normal = hero.wall_candidate_normal;
            hero.wall_jump_heading = hero.wall_candidate_heading;
            hero.wall_jumped = 1;
            hero.item_stowed = 1;
            break;
        case 18:
            // In shallow water the hero leaps from the floor with fixed heights and no boost. In
            // deeper water his vertical speed is cleared and a boost over frames 2 to 36 lifts him
            // instead.
            if (hero.water_depth < f(1.25f)) {
                hero.jump_low_capsule_frame = 15;
                hero.jump_base_height = f(1.95f);
                hero.jump_height = f(1.95f);
                hero.jump_max_height = f(1.98f);
            } else {
                hero.velocity.z = ps2::kZero;
                pack_boost(hero, 2, 37, 0.0f, 40);
            }
            hero.item_stowed = 1;
            break;
        case 28:
            hero.climb_push_speed = ps2::kZero;
            hero.jump_gravity = f(0.0069444445f);
            hero.jump_can_flip = 1;
            hero.jump_anim_factor = ps2::kOne;
            hero.item_stowed = 1;
            break;
        default: break;
    }
    if (start_anim) {
        start(hero, args, blend, sequence, frame);
        // Set after the clip is started, so that 0.8 is the rate left standing. `hero_jump_logic`
        // returns early for state 14 on its first air frame and so doesn't retime it there.
        if (row.state == 14) hero.anim_speed = f(0.8f);
    }
    return EnterOutcome::Done;
}

EnterOutcome hero_pack_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                             uint32_t previous_phase) {
    switch (state) {
        case 10:
        case 13:
        case 15:
        case 16: return hero_jump_enter(hero, args, state, start_anim, previous_phase);
        case 34:
            hero.pack_fall_accel = f(0.027777778f);
            hero.state_kind = hero_kind::kStomp;
            hero.stomp_anim_target = f(39.0f);
            hero.stomp_shake_count = 0;
            hero.activity_code = 80;
            hero.stomp_descending = 0;
            if (start_anim) start(hero, args, f(6.0f), 42);
            break;
        case 122: {
            hero.state_kind = hero_kind::kRebound;
            hero.activity_code = 0;
            // Turns the heading by half a circle and brings it back into -pi to pi. A yaw of 2.0
            // becomes 5.14, then about -1.14.
            Ps2Float h = hero.rotation.z + ps2::kPi;
            const Ps2Float two_pi = ps2::kPi + ps2::kPi;
            if (h > ps2::kPi) {
                h = h - two_pi;
            } else if (h < -ps2::kPi) {
                h = h + two_pi;
            }
            hero.rebound_heading = h;
            hero.ground_speed = f(0.15f);
            if (start_anim) start(hero, args, f(8.0f), 41, 5);
            break;
        }
        case 8:
        case 129:
            if (state == 129) hero.hover_request = 1;
            hero.state_fx_code = 104;
            hero.state_kind = state == 8 ? hero_kind::kGlide : hero_kind::kWalk;
            hero.activity_code = 0;
            // Limits the carried speed to 0.075; a slower hero is left alone, and the test also
            // keeps the division away from zero. It must come before the velocity is copied, so
            // that the copy sees the motion after scaling.
            if (hero.frame_speed >= fb(0x3D99999Bu)) hero_scale_motion(hero, f(0.075f) / hero.frame_speed);
            hero.velocity = state == 8 ? hero.frame_displacement : hero.effective_velocity;
            if (start_anim) start(hero, args, f(-2.0f), 19);
            break;
        default: break;
    }
    return EnterOutcome::Done;
}

// ---- The jump logic ---------------------------------------------------------------------

bool hero_thruster_long_jump(HeroRecord& hero, const HeroFrameArgs& args) {
    // State 16 is in the list, so a thruster jump can't restart itself. Apart from state 14, which
    // may convert at once, a jump must have lasted 10 frames first.
    if (!thruster_ready(hero) || one_of(hero.state, {10, 15, 16, 17, 18, 60, 105})) return false;
    if (!(hero.state == 14 || hero.state_frames >= 10)) return false;
    if ((held(args) & kShoulder) == 0 || !pressed(args, pad::kCross, 8)) return false;
    return enter(hero, args, 16);
}

void hero_pack_long_jump(HeroRecord& hero, const HeroFrameArgs& args) {
    // The early counterpart of the long jump above: it works only in the first 6 frames and needs
    // a forward speed over 0.015. A worn glider leads to state 10, pack item 3 in channel state 2
    // to state 16.
    if (hero.state_frames > 6 || !pressed(args, kShoulder, 2)) return;
    if (one_of(hero.state, {10, 14, 16, 17, 18, 60, 105})) return;
    if (hero.forward_speed < fb(0x3C75C290u)) return;
    if (glider_worn(hero)) {
        if (hero.glide_enabled != 0 && hero.pack_busy == 0) enter(hero, args, 10);
    } else if (hero.pack_channel_state == 2 && hero.pack_item == 3) {
        if (hero.pack_busy == 0 && hero.crouch_countdown == 0) enter(hero, args, 16);
    }
}

bool hero_thruster_fall_check(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.state == 16 && hero.state_frames > 60 && hero.ground_distance > f(1.5f)) {
        enter(hero, args, 6);
        return true;
    }
    return false;
}

bool hero_wall_jump_check(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.wall_jump_window == 0 || hero.jump_landed_frames != 0) return false;
    // A wall jump can follow another one only after 25 frames, which stops one press from chaining
    // jumps.
    if (!(hero.state == 7 || hero.state == 9 || (hero.state == 17 && hero.state_frames > 25))) return false;
    const auto age = newest(args, pad::kCross, 7);
    // The press must be newer than the current state, or the press that began the jump would also
    // trigger the wall jump. In state frame 5, a press of age 4 counts and one of age 5 does not.
    if (!age || *age >= hero.state_frames) return false;
    enter(hero, args, 17);
    return true;
}

void hero_jump_rejump(HeroRecord& hero, const HeroFrameArgs& args) {
    // The running jump, 9, needs all three: a stick speed above 0.82, real ground speed above
    // about 0.081, and a stick direction within 60 degrees of the body. Otherwise the standing
    // jump, 7, is used.
    const bool running = hero.target_speed >= fb(0x3F51EB86u) && hero.along_speed_xy > fb(0x3DA56041u) &&
                         ps2_abs(hero_wrap_angle(hero.target_heading - hero.rotation.z)) < f(1.0471976f);
    enter(hero, args, running ? 9 : 7);
}

void hero_jump_land(HeroRecord& hero, const HeroFrameArgs& args) {
    hero.activity_code = 0;
    // The tests go from most to least urgent: sliding, crouch button, stick, momentum, rest. If
    // none applies the hero stays in the jump state, and `hero_jump_logic` calls again next frame
    // with a higher landed count.
    if (hero.on_slippery_floor != 0 && hero.along_speed_xy > f(0.008333334f)) {
        enter(hero, args, 47);
        return;
    }
    hero_stick_heading(hero, args.ctx(), ps2::kOne);
    if ((held(args) & kShoulder) != 0) {
        if (enter(hero, args, 4, false)) {
            start(hero, args, f(-2.0f), 13, 2);
            args.anim().anim_set_loop(3, 18);
        }
        return;
    }
    if (hero.stick_magnitude > f(0.3f) && hero.ground_input_lock == 0) {
        if (hero.in_shallow_water != 0 || hero.on_slippery_floor != 0) {
            enter(hero, args, 2);
        } else if (enter(hero, args, 2, false)) {
            hero.state_phase = 1;
            start(hero, args, hero.jump_landed_frames < 6 ? f(8.0f) : f(14.0f), 4);
            hero.landing_anim = 1;
        }
        return;
    }
    if ((hero.forward_speed > f(0.05f) && hero.jump_landed_frames > 3) || hero.state == 16) {
        if (enter(hero, args, 3, false)) {
            start(hero, args, f(-1.0f), 5);
            hero_set_push_velocity(hero.push_velocity, f(0.083333336f));
        }
        return;
    }
    // Read before `enter`, so `ended` describes the landing clip. The hero comes to rest when that
    // clip ends or after 12 landed frames, whichever is first. If it hasn't ended, no new clip is
    // started here, except 84 for the hero on his last health point.
    const HeroAnimQuery q = args.anim().anim_query();
    const bool ended = (q.flags & 2) != 0;
    if (ended || hero.jump_landed_frames > 12) {
        if (enter(hero, args, 0, false)) {
            if (hero.active_body == 0 && hero.health == 1) {
                start(hero, args, f(15.0f), 84);
            } else if (ended) {
                const uint8_t seq = hero.active_body != 0 ? 0 : hero.on_slippery_floor != 0 ? 110 : 0;
                start(hero, args, f(-2.0f), seq);
            }
        }
    }
}

void hero_heli_landing(HeroRecord& hero, const HeroFrameArgs& args) {
    if (enter(hero, args, 3, false)) {
        start(hero, args, f(-2.0f), 5);
        hero.push_velocity = formats::ps2_vec_scale(hero.push_velocity, f(0.8f));
    }
}

void hero_glide_check(HeroRecord& hero, const HeroFrameArgs& args, int32_t frames) {
    // Both frame limits must be passed. State 10 sets `glide_after` to 70, so with `frames` at 20
    // the glide opens at frame 71, provided the hero is above `glide_height`.
    if (hero.glide_enabled != 0 && !hydro_pack_worn(hero) && hero.pack_busy == 0 &&
        (held(args) & pad::kCross) != 0 && hero.state_frames > frames && hero.state_frames > hero.glide_after &&
        ps2_abs(hero.ground_distance) > glide_height(hero.state))
        enter(hero, args, 8);
}

void hero_jump_descent_timing(HeroRecord& hero, const HeroFrameArgs& args, bool hold) {
    HeroAnimServices& anim = args.anim();
    const HeroAnimQuery q = anim.anim_query();
    const int32_t land_frame = ps2_float_to_int(hero.jump_land_anim_frame);
    // The clip is retimed only while it is short of its landing frame. The predicted fall time is
    // stored in `jump_variant`, which the stomp test in `hero_jump_logic` also reads, so this is
    // more than a local value.
    if (land_frame > int32_t{q.to_frame}) {
        if (hero.state == 14 && q.time < f(37.0f)) {
            approach_by_step(ps2::kOne, f(0.15f), hero.anim_speed);
        } else {
            const Ps2Float t = hero_fall_ticks(hero, args, f(60.0f), hero.jump_gravity, f(-1.0f));
            hero.jump_variant = ps2_float_to_int(t);
            hero_anim_speed_from_motion(hero, hero.jump_land_anim_time, ps2_int_to_float(hero.jump_variant),
                                        hero.jump_anim_factor, f(0.2f), q);
        }
        // If the clip would have to run faster than 1.8 to land in time, it is cut to two frames
        // past the landing frame and blended over the predicted time plus 3. With `hold` set it is
        // never cut. The clamp afterwards keeps the rate between 0.2 and 2.7.
        if (!hold && hero.anim_speed >= fb(0x3FE66667u))
            start(hero, args, ps2_int_to_float(strict_add(hero.jump_variant, 3)), q.target_seq, land_frame + 2);
        hero.anim_speed = std::clamp(hero.anim_speed, f(0.2f), f(2.7f));
    }
    if (hero.state == 9) {
        const HeroAnimQuery r = anim.anim_query();
        // A running jump that has lost its speed, with the stick released, changes to the standing
        // clip while more than 6 frames remain before landing. The start frame is remapped: 20
        // becomes (20 + 4) / 2 = 12.
        if (hero.jump_land_anim_time - r.time > f(6.0f) && (r.active_seq == 8 || r.active_seq == 9) &&
            r.active_seq == r.target_seq && hero.target_speed <= fb(0x3C1BA5E2u) &&
            hero.along_speed_xy < f(0.041666668f)) {
            const Ps2Float blend = std::min(f(9.0f) / hero.anim_speed, f(10.0f));
            start(hero, args, blend, 7, (ps2_float_to_int(r.time) + 4) / 2);
            // Writes the state directly instead of calling `enter`, because a new entry would
            // reset the gravity, heights and counters of the jump in progress.
            hero.state = 7;
        }
    }
    const HeroAnimQuery s = anim.anim_query();
    // Freezes the clip on the landing pose while the hero is still in the air. `hero_jump_logic`
    // sets the rate back to 1 once he has landed.
    if (ps2_float_to_int(s.time) == ps2_float_to_int(hero.jump_land_anim_time)) hero.anim_speed = ps2::kZero;
}

void hero_jump_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t st = hero.state;
    // 1. A flip at the take-off or the landing.
    if (hero.jump_can_flip != 0) {
        hero_stick_heading(hero, args.ctx(), ps2::kOne);
        // The flip is open only with ground contact, and before landing only in the first 11
        // frames.
        if (hero_stick_sideways_or_back(hero) &&
            !(hero.grounded_frames == 0 || (hero.jump_landed_frames == 0 && hero.state_frames > 11))) {
            bool direction_test;
            if (pressed(args, pad::kCross, 7)) {
                // With a fresh cross press, every state may flip except a flip that hasn't landed.
                // Without one, only the take-off counts, and states 11 and 28 are left out. Either
                // way a recent direction and a held shoulder button are needed.
                direction_test = !(st == 11 && hero.jump_landed_frames == 0);
            } else {
                direction_test = hero.jump_landed_frames == 0 && st != 11 && st != 28;
            }
            if (direction_test && pressed(args, kDirectionsOrFlick, 5) && (held(args) & kShoulder) != 0) {
                enter(hero, args, 11);
                return;
            }
        }
    }
    // 2-3. The pack long jumps.
    if (hero_thruster_long_jump(hero, args)) return;
    // Returns nothing, so the steps below run even after it has entered a new state. They read
    // `hero.state` afresh, while `st` still holds the state from the start of the frame.
    hero_pack_long_jump(hero, args);
    // 4. The stomp.
    if (hero.state_frames > strict_add(hero.jump_low_capsule_frame, 8) &&
        (hero.jump_variant > 10 || hero.jump_capsule_hold == 0) && hero.stick_magnitude < f(0.3f) &&
        one_of(hero.state, {7, 9, 13, 14, 15}) && pressed(args, kShoulder, 9)) {
        if (thruster_ready(hero)) enter(hero, args, 34);
        return;
    }
    // 5. Grind and cable.
    if (hero.grind_request != 0) {
        enter(hero, args, 40);
        return;
    }
    if (hero.cable_request == 1) {
        enter(hero, args, 116);
        return;
    }
    // 6. The fall timeout and the pack rebound.
    if (hero.state_frames > hero.jump_fall_timeout) {
        if (hero.jump_landed_frames == 0) {
            enter(hero, args, 6);
            return;
        }
    } else if ((hero.state == 16 || hero.state == 10) && hero.jump_landed_frames == 0 &&
               hero.wall_ahead_distance < f(0.9f) && hero.collided != 0) {
        const Ps2Float speed = vec3_length(hero.velocity);
        // Detects a blocked flight: the hero moved less than half of what his velocity asked for.
        // At a speed of 0.2, a real step of 0.08 rebounds and one of 0.12 doesn't. A ledge found
        // at the same time wins.
        if (speed > f(0.11666667f) && vec3_length(hero.frame_displacement) < formats::ps2_mul(speed, ps2::kHalf) &&
            hero.ledge_found == 0 && hero.ground_distance < f(2.0f)) {
            enter(hero, args, 122);
            return;
        }
    }
    // 7. The animation timing of the rise.
    const HeroAnimQuery q = args.anim().anim_query();
    const int32_t launch = hero.jump_low_capsule_frame;
    // Nothing below runs until the launch frame has passed, so landing and air exits can't fire
    // while the hero is still winding up on the ground.
    if (hero.state_frames <= launch) return;
    const bool first_air = hero.state_frames == strict_add(launch, 1);
    if (first_air && hero.pack_boost_active != 0) {
        const int32_t ticks = strict_sub(hero.pack_boost_start, hero.state_frames);
        // Times the clip to reach the boost pose when the boost begins. With no tick left the rate
        // is kept, since a time of zero or less can't be matched.
        if (ticks >= 1)
            hero_anim_speed_from_motion(hero, hero.pack_boost_anim_time, ps2_int_to_float(ticks),
                                        hero.jump_anim_factor, f(-1.0f), q);
        return;
    }
    // During the boost window every step below is skipped, so the hero can't land, glide or jump
    // again until it ends.
    if (hero.pack_boost_active != 0 && hero.pack_boost_start <= hero.state_frames &&
        hero.state_frames < hero.pack_boost_end) {
        const int32_t n = strict_sub(hero.pack_boost_apex_frame, hero.pack_boost_start);
        if (n >= 1)
            hero_anim_speed_from_motion(hero, hero.jump_apex_anim_time, ps2_int_to_float(n), hero.jump_anim_factor,
                                        f(-1.0f), q);
        return;
    }
    if (first_air) {
        if (hero.state == 14) return;
        // Upward speed divided by gravity gives the ticks to the top: 0.165 / 0.00825 is about 20.
        // The clip is paced to reach its apex pose then, but no faster than 1.5.
        const int32_t ticks = ps2_float_to_int(hero.velocity.z / hero.jump_gravity);
        hero_anim_speed_from_motion(hero, hero.jump_apex_anim_time, ps2_int_to_float(ticks), hero.jump_anim_factor,
                                    f(-1.0f), q);
        hero.anim_speed = std::min(hero.anim_speed, f(1.5f));
        return;
    }
    // 8. Into the water.
    if (hero.water_frames == 1) {
        play_now(hero, args, 17);
        hero_splash(hero, args.rng(), 3, 24, true);
        hero.command_records.push_back(splash_record(24));
    }
    // 9. The landing.
    if (hero.jump_landed_frames == 0) {
        // `jump_capsule_hold` must be set as well as ground contact, so the contact of the
        // take-off isn't taken for a landing. State 14 also has to reach clip time 35. From here
        // on `jump_landed_frames` counts the frames since touchdown.
        if (hero.airborne_frames == 0 && hero.jump_capsule_hold != 0 && (hero.state != 14 || q.time >= f(35.0f))) {
            hero.jump_landed_frames = 1;
            landing_dust(hero, 0.016f, 0.002f, 5, 2);
            // If the clip is more than 1.5 frames short of its landing pose, it is moved on to
            // just past it, so the landing animation plays from the ground contact.
            if (q.time < hero.jump_land_anim_time - f(1.5f))
                start(hero, args, f(7.0f), q.target_seq, ps2_float_to_int(hero.jump_land_anim_frame) + 2);
        }
    } else {
        hero.jump_landed_frames = strict_add(hero.jump_landed_frames, 1);
    }
    // 10-11. The descent and the landing outcomes.
    bool outcomes = true;
    // While the hero is airborne and `jump_capsule_hold` is still 0 there is nothing to time or
    // judge, so the outcomes are skipped.
    if (hero.jump_landed_frames == 0) {
        if (hero.jump_capsule_hold != 0) {
            hero_jump_descent_timing(hero, args, hero.state == 14 && q.time < f(35.0f));
        } else {
            outcomes = false;
        }
    } else {
        hero.anim_speed = ps2::kOne;
    }
    if (outcomes) {
        if (hero.jump_landed_frames != 0 && hero.state == 10) {
            hero_heli_landing(hero, args);
            return;
        }
        // Comes before `hero_jump_land`, which waits for the second landed frame. The first landed
        // frame thus belongs to a new jump, even when cross was pressed up to 8 frames early.
        if (hero.jump_landed_frames != 0 && hero.pit_floor == 0 && hero.ground_input_lock == 0 &&
            pressed(args, pad::kCross, 8) && hero.airborne_frames < 4) {
            hero_jump_rejump(hero, args);
            return;
        }
        if (hero.jump_landed_frames > 1) {
            hero_jump_land(hero, args);
        } else if (hero.jump_capsule_hold != 0 && hero.state_frames >= hero.jump_fall_check_frame &&
                   hero.ground_distance > hero.jump_fall_distance) {
            enter(hero, args, 6);
        }
    }
    // 12. The air exits.
    if (hero_thruster_fall_check(hero, args)) return;
    if (hero_wall_jump_check(hero, args)) return;
    // Read again because the steps above can change the state, as when `hero_jump_descent_timing`
    // turns 9 into 7.
    const uint32_t s = hero.state;
    int32_t g = 20;
    if (s == 16) g = 8;
    if ((s == 16 || s == 10) && hero.state_frames > 25 && hero.special_ground != 0) hero.glide_after = 20;
    if (s == 14 && hero.ground_distance > f(4.0f)) {
        if (hero.jump_capsule_hold == 0 && hero.anim_speed < f(1.3f)) approach_by_step(f(1.3f), f(0.1f), hero.anim_speed);
        hero.glide_after = 17;
        g = 17;
    }
    // The press window grows with the jump but stays 4 frames short of its start, so the take-off
    // press isn't read as a second one. Frame 15 gives 11; frames up to 6 give the minimum of 2.
    const int32_t w = std::clamp(hero.state_frames - 4, 2, 30);
    if (hero.jump_landed_frames == 0 && !one_of(s, {11, 17, 18, 28, 60, 105})) {
        const bool c = pressed(args, pad::kCross, w);
        if (c || s == 13 || s == 15) {
            const bool high_enough = hero.pit_floor == 0 || hero.ground_distance > fb(0x3ECCCCCCu);
            // During the rise a second jump is allowed at any moment. After that it needs over 0.7
            // of ground distance and a vertical speed below about 0.097, which means close to the
            // apex.
            const bool in_time = hero.jump_capsule_hold == 0 ||
                                 (hero.ground_distance > f(0.7f) && ps2_abs(hero.velocity.z) < fb(0x3DC5F92Du));
            if (s != 14 && hero.item_pose_active == 0 && hero.state_frames > 14 && high_enough &&
                hero.double_jump_ok != 0 && in_time) {
                enter(hero, args, 14);
                return;
            }
        }
        // Reached only if the second jump was not taken, so that jump has priority over the glide.
        // States 13, 14 and 15 need no fresh press, just cross held down.
        if (c || s == 13 || s == 14 || s == 15) hero_glide_check(hero, args, g);
    }
    if (hero.ledge_found != 0 && hero.state != 11) enter(hero, args, 24);
}

// ---- The splash -------------------------------------------------------------------------

void hero_splash(HeroRecord& hero, uint32_t& seed, int32_t foam_count, int32_t drop_count, bool with_ring) {
    const Ps2Float px = formats::ps2_to_ieee(hero.position.x);
    const Ps2Float py = formats::ps2_to_ieee(hero.position.y);
    const Ps2Float h = hero.water_level;
    const Ps2Float w = hero.position.w;
    if (with_ring) {
        EngineEvent e;
        e.kind = 0;
        e.values[0] = f(2.25f);
        e.values[1] = ps2_rand_angle(seed);
        e.values[2] = px;
        e.values[3] = py;
        e.values[4] = h;
        e.values[5] = w;
        hero.engine_events.push_back(e);
    }
    for (int32_t i = 0; i < foam_count; ++i) {
        const Ps2Float dx = ps2_rand_float(seed, f(-0.3f), f(0.3f));
        const Ps2Float dy = ps2_rand_float(seed, f(-0.3f), f(0.3f));
        const Ps2Float size = ps2_rand_float(seed, f(0.3f), f(0.6f));
        // The request keeps the seed as it was before the four steps, and the shared seed moves
        // past them. Changing the number of steps would alter every later random result.
        const uint32_t word = seed;
        seed = rand_steps(seed, 4);
        hero.effect_requests.push_back(RippleRingRequest{size, f(5250.0f), word, {px + dx, py + dy, h, w}});
    }
    for (int32_t i = 0; i < drop_count; ++i) {
        const Ps2Float a = ps2_rand_angle(seed);
        const Ps2Float r = ps2_rand_float(seed, ps2::kZero, fb(0x3D4CCCCEu));
        const Ps2Float rise = ps2_rand_float(seed, fb(0x3D4CCCCEu), f(0.13333334f));
        const Ps2Float depth = ps2_rand_float(seed, ps2::kZero, f(0.2f));
        const uint32_t s = seed;
        seed = rand_steps(s, 4);
        const formats::Ps2SinCos sc = formats::ps2_sincos(a);
        // The drop starts 8 times its horizontal velocity away from the hero, in the direction it
        // flies. With r at 0.05 that is an offset of 0.4, so faster drops begin further out.
        const Ps2Float r8 = f(8.0f) * r;
        WakeDropRequest d;
        // These values are derived from the saved seed `s` without moving the shared one, which
        // has already been advanced by 4. The life comes out between 90 and 120, and `word` is
        // taken from the same second step as the life.
        d.variant = (rand_steps(s, 1) >> 16) & 1u;
        d.life = ((rand_steps(s, 2) >> 16) & 0x7FFFu) % 31u + 90u;
        d.word = rand_steps(s, 2);
        d.start = {px + r8 * sc.cos, py + r8 * sc.sin, h - depth, ps2::kZero};
        d.velocity = {r * sc.cos, r * sc.sin, rise, ps2::kZero};
        hero.effect_requests.push_back(d);
    }
}

}  // namespace qz::game
