/*
 * Carries out one tick of the hero: the animation advances, the stick is read, physics and the
 * move run, and the logic of the current state then decides whether to enter another. State
 * changes made here go through kep2_hero_set_state, which keeps a history two states deep, clears
 * the tick counters and usually starts the new sequence. The handlers share nothing but the
 * Kep2Hero record and the animation services. Because the logic runs last, a state entered in one
 * step is first moved and counted in the next, and its handler first sees ticks_in_state at 1.
 */
#include "qz-game2/src/hero/hero_step.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game2/src/hero/pad_history.hpp"
#include "qz-game2/src/hero/physics/capsule.hpp"
#include "qz-game2/src/hero/physics/movement.hpp"
#include "qz-game2/src/hero/physics/physics.hpp"
#include "qz-game2/src/hero/physics/plain_queries.hpp"

namespace qz::game2 {

namespace {

using formats::Ps2Float;
namespace pad = game::pad;

constexpr uint32_t kKep2DirectionsOrFlick = 0x1f000;

// A host float handed to the animation: a denormal flushed to a zero of its sign.
Ps2Float kep2_st_console(float b) { return formats::ps2_flush_zero(Ps2Float::from_host(b)); }

// Leaves anim_speed as it was, so a caller that wants the sequence at a known speed sets it as
// well.
void kep2_st_start(game::HeroAnimServices& anim, float blend, uint8_t sequence, int32_t start) {
    anim.anim_start(kep2_st_console(blend), sequence, start);
}

// The mean of the larger axis and the length, at most 1. (0.6, 0.8) gives (0.8 + 1.0) / 2 = 0.9, a
// push along one axis gives its own value, and a full diagonal is cut from about 1.21 to 1.
float kep2_st_magnitude(float x, float y) {
    const float length = game::host::sqrt_f32(x * x + y * y);
    return std::min(1.0f, (std::max(std::fabs(x), std::fabs(y)) + length) / 2.0f);
}

float kep2_st_current_frame(const game::HeroAnimQuery& q) { return kep2_host_float(q.time); }

bool kep2_st_held(const Kep2StepInput& in, uint32_t mask) { return (in.pad.buttons & mask) != 0; }
bool kep2_st_cross_within(const Kep2StepInput& in, int32_t n) { return game::pad_history_any(in.pad, pad::kCross, n); }

template <size_t N>
bool kep2_st_one_of(uint32_t code, const uint32_t (&codes)[N]) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// The next index names the slot to be written, so the entry k steps back is at (next + 32 - k) %
// 32, for k up to the count. It runs after the physics and before the move, so the newest entry
// pairs this step's yaw with the position the hero is about to leave.
void kep2_st_push_history(Kep2Hero& h) {
    const size_t yaw_slot = static_cast<size_t>(h.yaw_next % kKep2HeroHistory);
    qz::at(h.yaw_history, yaw_slot) = h.yaw;
    h.yaw_next = (yaw_slot + 1) % kKep2HeroHistory;
    h.yaw_count = std::min<uint64_t>(h.yaw_count + 1, kKep2HeroHistory);
    const size_t position_slot = static_cast<size_t>(h.position_next % kKep2HeroHistory);
    qz::at(h.position_history, position_slot) = h.position;
    h.position_next = (position_slot + 1) % kKep2HeroHistory;
    h.position_count = std::min<uint64_t>(h.position_count + 1, kKep2HeroHistory);
}

// Roll is applied first, then pitch, then yaw. A positive pitch tips the forward row down, and
// with roll and pitch at 0 the rows are those of kep2_hero_new. The rows are a copy of the angles,
// so code that changes an angle must have this run again before it relies on them.
void kep2_st_rows(Kep2Hero& h) {
    const float sa = game::host::sin_f32(h.roll), ca = game::host::cos_f32(h.roll);
    const float sb = game::host::sin_f32(h.pitch), cb = game::host::cos_f32(h.pitch);
    const float sc = game::host::sin_f32(h.yaw), cc = game::host::cos_f32(h.yaw);
    h.rows[0] = {cb * cc, cb * sc, -sb};
    h.rows[1] = {sa * sb * cc - ca * sc, ca * cc + sa * sb * sc, sa * cb};
    h.rows[2] = {sc * sa + sb * cc * ca, sb * sc * ca - sa * cc, ca * cb};
}

// Stops at the type's largest value. For the 8-bit landing_ticks a wrap from 255 to 0 would read
// as not having landed.
template <class T>
T kep2_st_count_up(T n) {
    return n < std::numeric_limits<T>::max() ? static_cast<T>(n + 1) : n;
}

// The long jump's direction: 3 back, 1 to the right, 0 to the left, 2 forward.
uint32_t kep2_st_long_jump_direction(const Kep2Hero& h) {
    constexpr float kQuarter = 0.785398163f, kHalf = 1.57079637f;
    // The sign is kept here, unlike in stick_points_away, because it tells right from left: -1.5
    // gives 1 and 1.5 gives 0. Both 3.0 and -3.0 give 3, and 0.5 gives 2. The caller adds the
    // result to 28 to get the sequence, so the numbers cannot be rearranged freely.
    const float turn = kep2_wrap_angle(h.target_yaw - h.yaw);
    if (std::fabs(kKep2Pi - std::fabs(turn)) < kQuarter) return 3;
    if (std::fabs(turn + kHalf) < kQuarter) return 1;
    if (std::fabs(turn - kHalf) < kQuarter) return 0;
    return 2;
}

// The four values in which the jump states differ, set in one go so that none is left over from an
// earlier jump.
struct Kep2JumpProfile {
    float min_height, max_height, height;
    int32_t cross_ticks;
};
void kep2_st_profile(Kep2Hero& h, const Kep2JumpProfile& p) {
    h.jump_min_height = p.min_height;
    h.jump_max_height = p.max_height;
    h.jump_height = p.height;
    h.jump_cross_ticks = p.cross_ticks;
}

// The jump states' shared entry values.
void kep2_st_enter_jump(Kep2Hero& h) {
    // kep2_hero_set_state has just cleared this for the new state, so it must be set after that.
    h.jump_clock = 80;
    h.velocity = h.move_velocity;
    h.jump_hold_ticks = 0;
    h.jump_start_height = h.position[2];
    // Zeroed as a starting point only: the branch of each jump state sets its own profile
    // afterwards. rise_lift and the apex, touchdown and restart frames are not reset here, so a
    // new jump state has to set those itself or it takes the last jump's.
    kep2_st_profile(h, {0.0f, 0.0f, 0.0f, 0});
    h.jump_gravity = 0.00825f;
    h.apex_gravity = 0.0f;
    h.air_speed = 0.09916667f;
    h.speed_up_limit = 0.005555556f;
    h.slow_down_limit = 0.0030555557f;
    // Two ways out into the fall state, used by kep2_st_jump: after more than 80 ticks without a
    // landing, or from 70 ticks on when the hero is past the apex and more than timing_height
    // above the ground.
    h.rise_length = 80;
    h.hold_length = 70;
    h.timing_height = 2.5f;
    h.timing_speed = 0.5f;
    h.air_turn_limit = 0.2500114f;
    h.fall_limit = 0.8333333f;
    h.past_apex = 0;
    h.landing_ticks = 0;
    h.air_control = 0;
    h.jump_flag_a = h.jump_flag_b = 0;
    h.jump_allowed = 0;
    h.no_grab = 0;
    h.rise_given = 0.0f;
    h.rise_pending = 0.0f;
    h.long_jump_direction = 0;
    h.yaw_before_jump = 0.0f;
    h.jump_saved_facing = {};
    h.jump_saved_target_yaw = 0.0f;
    h.jump_saved_direction = {};
    h.launch_speed = 0.0f;
    h.forward_boost = 0.0f;
}

// The sequence a state's entry settles on. It is started after the switch, so that the blend can
// still be changed and a caller passing play as false can start another. Branches that start their
// own sequence leave chosen false.
struct Kep2Anim {
    bool chosen = false;
    uint8_t sequence = 0;
    float blend = 0.0f;
    int32_t start = 0;
};

}  // namespace

// Answers false and changes nothing when the change is refused, so callers must test the result
// before they add to the new state. With play false the caller picks the sequence, and values such
// as sub_state or input_lock must be set after the call, since the entry resets or reads some of
// them. Entering the current state again is a full entry.
bool kep2_hero_set_state(Kep2Hero& h, game::HeroAnimServices& anim, const Kep2StepInput& in, uint32_t code,
                         bool play) {
    static constexpr uint32_t kWithoutJumps[] = {6, 57, 67, 95, 103, 116, 120, 121, 124, 125, 127, 145};
    if (h.group == 20 && code != 97) return false;
    // A falling hero (group 2) without spare jumps can enter only the listed codes: 0 is refused
    // and 57 is let through, which is the code kep2_st_fall asks for in that case.
    if (h.spare_jumps == 0 && (h.group == 7 || h.group == 2) && !kep2_st_one_of(code, kWithoutJumps)) return false;

    const int32_t old_group = h.group;
    // The older entry is saved before the newer one is overwritten. After 7, 6, 2 the run state
    // has 6 as previous_state and 7 as state_before, which is how it can tell that a fall began as
    // a jump.
    h.state_before = h.previous_state;
    h.group_before = h.previous_group;
    h.previous_state = h.state;
    h.previous_group = h.group;
    h.previous_state_ticks = h.ticks_in_state;
    h.sub_state = 0;
    h.jump_clock = 0;
    h.state = code;
    const std::optional<Kep2StateRow> row = kep2_state_row(code);
    // A code without a row is still entered and the answer is still true, but no sequence starts,
    // and the next kep2_hero_step returns 1 before it moves anything.
    h.group = row ? row->group : kKep2UnknownGroup;
    const Kep2StateKind kind = row ? row->kind : Kep2StateKind::NotHandled;

    Kep2Anim a;
    switch (kind) {
        case Kep2StateKind::Run: {
            // Looks two states back, so a jump that ended in a fall counts as well. After a jump
            // the stored ground_speed carries on; otherwise the run takes up the speed the hero
            // really had.
            const bool from_jump = h.previous_group == 4 || h.group_before == 4;
            const float s = from_jump ? h.ground_speed : h.horizontal_speed;
            // Per tick: at 60 ticks a second the cap is 7 units a second.
            h.ground_speed = std::min(s, 0.116666675f);
            h.saved_forward_x = h.rows[0][0];
            h.saved_forward_y = h.rows[0][1];
            h.saved_forward_z = h.rows[0][2];
            h.saved_yaw = h.yaw;
            h.skid = 0;
            h.turn_in_place = 0;
            h.post_landing = 0;
            // Needed before the next test, which compares the new target yaw with the facing.
            steer(h, in);
            const bool from_stop = h.previous_state == 3 || h.state_before == 3;
            // After a jump or a stop, a stick more than a quarter turn off the facing starts the
            // run from rest, so the old speed is not carried the wrong way.
            if (std::fabs(kep2_wrap_angle(h.target_yaw - h.yaw)) > 1.57079637f && (h.previous_group == 4 || from_stop))
                h.ground_speed = 0.0f;
            a = {true, 3, 8.0f, 8};
            // Where several of these tests hold the last one wins: coming from 19 with 6 before
            // it, the blend ends at 18. landing_ticks is still readable in the last test because
            // leaving a jump does not clear it.
            if (h.previous_state == 34 || h.previous_state == 131 || h.state_before == 34 || h.state_before == 131)
                a.blend = 15.0f;
            if (h.previous_state == 19) a.blend = 13.0f;
            if (h.state_before == 6 || h.state_before == 44) a.blend = 18.0f;
            if (h.group_before == 4 && h.landing_ticks >= 6) a.blend = 13.0f;
            break;
        }
        case Kep2StateKind::Fall:
            h.fall_gravity = 0.0061111115f;
            h.air_drag = 0.0019444445f;
            h.velocity = h.move_velocity;
            // The same height at which kep2_st_fall changes a low fall to sub_state 1, so a fall
            // that starts high begins there and does not change sequence a step later.
            if (h.height_above_ground > 1.75f) {
                h.sub_state = 1;
                a = {true, 11, 12.0f, 0};
            } else {
                a = {true, 10, 10.0f, 0};
            }
            break;
        case Kep2StateKind::Jump:
            // Has to come before the branches, which overwrite some of the shared values.
            kep2_st_enter_jump(h);
            if (code == 7) {
                h.apex_gravity = 0.00965262f;
                h.touchdown_frame = 30.0f;
                h.restart_frame = 12.0f;
                kep2_st_profile(h, {1.28f, 2.3f, 1.28f, 15});
                h.jump_allowed = 1;
                h.apex_frame = 18.0f;
                // For 5 ticks kep2_st_jump leaves the sequence alone; on tick 6 it sets the pace
                // for the rise.
                h.jump_hold_ticks = 5;
                h.rise_lift = 0.6f;
                h.jump_flag_a = h.jump_flag_b = 1;
                a = {true, 7, 5.0f, 0};
            } else if (code == 9) {
                h.touchdown_frame = 29.0f;
                h.restart_frame = 11.0f;
                kep2_st_profile(h, {1.0f, 2.7f, 1.0f, 15});
                h.jump_allowed = 1;
                h.apex_frame = 18.0f;
                h.jump_hold_ticks = 5;
                h.rise_lift = 0.6f;
                h.jump_flag_a = h.jump_flag_b = 1;
                uint8_t sequence = 8;
                const game::HeroAnimQuery q = anim.anim_query();
                if (q.active_seq == 4) {
                    // Out of the run cycle: by its frame, 9 near the cycle's ends.
                    const int32_t frame = game::saturating_cast<int32_t>(kep2_st_current_frame(q));
                    // Frames 0, 1 and 14 to 23 take sequence 9, frames 2 to 13 keep 8, and so does
                    // a frame outside 0 to 23.
                    if (frame >= 0 && frame < 24 && (frame < 2 || frame >= 14)) sequence = 9;
                }
                a = {true, sequence, 5.0f, 0};
            } else if (code == 14) {
                const float hag = h.height_above_ground;
                // The nearer the ground, the higher this jump: 1.0 above it gives 1.5 * 0.5 + 0.7
                // = 1.45, and from 2.0 up the value is a flat 0.7.
                const float d = hag < 2.0f ? (2.5f - hag) * 0.5f + 0.7f : 0.7f;
                kep2_st_profile(h, {d, d + 0.05f, d, 14});
                h.land_lock = 30;
                // With -1 the waiting tests in kep2_st_jump are already behind when ticks_in_state
                // first reads 1, so this state has no hold and its descent can be paced from the
                // start.
                h.jump_hold_ticks = -1;
                h.rise_lift = 0.6f;
                h.apex_frame = 32.0f;
                h.touchdown_frame = 43.0f;
                h.restart_frame = 19.0f;
                h.timing_speed = 1.0f;
                h.air_speed = 0.07916667f;
                if (play) {
                    // Started here because the common start after the switch would set anim_speed
                    // to 1.
                    kep2_st_start(anim, 7.0f, 22, 3);
                    h.anim_speed = 0.8f;
                }
            } else {
                // Only state 11 is left among the jump rows. It may drop into a fall sooner, from
                // 50 ticks, but only above 4.5. no_grab and the cleared jump_allowed both keep
                // state 14 from following it.
                h.hold_length = 50;
                h.jump_hold_ticks = 5;
                h.rise_lift = 0.6f;
                h.apex_frame = 18.0f;
                h.touchdown_frame = 31.0f;
                h.restart_frame = 24.0f;
                kep2_st_profile(h, {3.2f, 3.25f, 3.2f, 14});
                h.timing_height = 4.5f;
                h.timing_speed = 1.0f;
                h.no_grab = 1;
                if (code == 11) {
                    // The yaw of ten steps ago, or the oldest one held when there are fewer. With
                    // yaw_next at 3 and a full ring that is slot (3 + 32 - 10) % 32 = 25; adding
                    // 32 first keeps the unsigned subtraction from going below zero.
                    const uint64_t back = std::min<uint64_t>(h.yaw_count, 10);
                    h.yaw_before_jump = back == 0 ? h.yaw
                                                  : qz::at(h.yaw_history, static_cast<size_t>(
                                                                              (h.yaw_next + kKep2HeroHistory - back) %
                                                                              kKep2HeroHistory));
                    h.jump_saved_facing = h.rows[0];
                    // The direction and the saved values below are all read from what this writes.
                    steer(h, in, 1.0f);
                    h.long_jump_direction = kep2_st_long_jump_direction(h);
                    h.jump_saved_target_yaw = h.target_yaw;
                    h.jump_saved_direction = h.wanted_direction;
                    h.jump_start_point = h.position;
                    // A speed of 0.025 or less counts as a standing start.
                    h.launch_speed = h.horizontal_speed > 0.025f ? h.horizontal_speed : 0.0f;
                    h.forward_boost = 0.0f;
                    h.jump_flag_a = h.jump_flag_b = 1;
                    const uint8_t sequence = static_cast<uint8_t>(28 + h.long_jump_direction);
                    // Coming out of another jump, the sequence begins a frame in with a shorter
                    // blend and the hold drops from 5 ticks to 1. A caller that passes play as
                    // false gets the ordinary values.
                    if (!play || h.previous_group != 4) {
                        a = {true, sequence, 5.0f, 0};
                    } else {
                        a = {true, sequence, 4.0f, 1};
                        h.jump_hold_ticks = 1;
                    }
                }
            }
            break;
        case Kep2StateKind::Stand:
            if (code == 4) {
                h.ground_speed = std::min(h.horizontal_speed, 0.116666675f);
                h.slide_velocity = h.move_velocity;
                kep2_limit_length(h.slide_velocity, 0.11666667f, false);
                const game::HeroAnimQuery q = anim.anim_query();
                // This start does not look at play. A caller that passes false, as kep2_st_landing
                // does, gets this one first and then its own over it.
                kep2_st_start(anim, q.active_seq == 0 ? 9.0f : 14.0f, 13, 2);
                h.anim_speed = 1.0f;
                anim.anim_set_loop(3, 18);
            } else if (code == 3) {
                h.slide_velocity = h.move_velocity;
                const game::HeroAnimQuery q = anim.anim_query();
                const float frame = kep2_st_current_frame(q);
                // Sequence 5 is used only out of sequence 4 between frames 3 and 16, both ends
                // left out; otherwise it is 6. The query has to come before the new start, which
                // replaces the sequence asked about.
                a = {true, q.active_seq == 4 && frame > 3.0f && frame < 16.0f ? uint8_t{5} : uint8_t{6}, 9.0f, 4};
            } else {
                h.slide_velocity = h.move_velocity;
                a = {true, 0, -1.0f, 0};
            }
            break;
        case Kep2StateKind::NotHandled: break;
    }
    if (play && a.chosen) {
        kep2_st_start(anim, a.blend, a.sequence, a.start);
        h.anim_speed = 1.0f;
    }
    // From 2 to 3 the group stays 1 and its ticks run on; from 2 to 7 they restart. The other
    // counters restart on each entry, and previous_state_ticks has already kept the old value.
    if (h.group != old_group) h.ticks_in_group = 0;
    h.ticks_in_state = 0;
    h.ticks_in_sub_state = 0;
    h.ticks_in_sequence = 0;
    return true;
}

// Answers whether a state was entered. A stick pointing away with R1 held can give the long jump,
// state 11, when the pad history also has cross paired with a direction; otherwise it gives 7.
// With require_back set it is 11 or nothing, which leaves the choice between 7 and 9 to
// kep2_st_run. Without a recent cross press the hero is not even steered.
bool kep2_hero_try_jump(Kep2Hero& h, game::HeroAnimServices& anim, const Kep2StepInput& in, int32_t window,
                        bool require_back) {
    if (!kep2_st_cross_within(in, window)) return false;
    steer(h, in);
    if (stick_points_away(h) && kep2_st_held(in, pad::kR1)) {
        const bool w = pad_history_pair_within(in.pad, pad::kCross, kKep2DirectionsOrFlick, window + 12, 12);
        if (require_back && !w) return false;
        return kep2_hero_set_state(h, anim, in, w ? 11 : 7, true);
    }
    if (require_back) return false;
    return kep2_hero_set_state(h, anim, in, 7, true);
}

int kep2_hero_movement_step(Kep2Hero& h, const Kep2StepInput& in, game::HeroAnimServices& anim) {
    // Taken from the stick values still stored from the last step, so it must come before they are
    // replaced.
    h.previous_stick_magnitude = kep2_st_magnitude(h.stick_x, h.stick_y);
    float x = kep2_host_float(in.pad.game_sticks[2]);
    float y = kep2_host_float(in.pad.game_sticks[3]);
    // Below a quarter of full travel the d-pad replaces the stick. With no direction pressed that
    // gives (0, 0), so this is also the dead zone. Opposite directions cancel out.
    if (game::host::sqrt_f32(x * x + y * y) < 0.25f) {
        const uint32_t raw = in.pad.raw;
        x = ((raw & pad::kRight) != 0 ? 1.0f : 0.0f) - ((raw & pad::kLeft) != 0 ? 1.0f : 0.0f);
        y = ((raw & pad::kDown) != 0 ? 1.0f : 0.0f) - ((raw & pad::kUp) != 0 ? 1.0f : 0.0f);
    }
    h.stick_x = x;
    h.stick_y = y;
    h.stick_magnitude = kep2_st_magnitude(x, y);
    // When the physics answers 0 the step ends here: no history, axes, capsule, move or counters,
    // and the caller skips the state logic too.
    if (kep2_hero_physics(h, in, anim) == 0) return 0;
    kep2_st_push_history(h);
    // The axes are rebuilt after the physics and before the capsule and the move, so that those
    // two see rows that match the current angles.
    kep2_st_rows(h);
    kep2_hero_capsule_update(h);
    kep2_hero_move(h, in);
    h.ticks_in_state = kep2_st_count_up(h.ticks_in_state);
    h.ticks_in_group = kep2_st_count_up(h.ticks_in_group);
    h.ticks_in_sub_state = kep2_st_count_up(h.ticks_in_sub_state);
    h.ticks_in_sequence = kep2_st_count_up(h.ticks_in_sequence);
    if (h.input_lock > 0) h.input_lock = static_cast<int16_t>(h.input_lock - 1);
    // Counts only once something has set it to 1. kep2_st_jump does that in the step of touchdown,
    // so the landing logic sees 2 in the step after.
    if (h.landing_ticks > 0) h.landing_ticks = kep2_st_count_up(h.landing_ticks);
    return 1;
}

// Answers 1 when the state is not carried out and 0 otherwise, also when the physics ended the
// step early. For an uncarried state neither the animation nor the counters move, and the message
// is printed once for each code, as the record remembers the codes already reported.
int kep2_hero_step(Kep2Hero& h, const Kep2StepInput& in, game::HeroAnimServices& anim) {
    const std::optional<Kep2StateRow> row = kep2_state_row(h.state);
    if (!row || row->ported == 0) {
        if (std::find(h.reported_states.begin(), h.reported_states.end(), h.state) == h.reported_states.end()) {
            h.reported_states.push_back(h.state);
            fmt::print(stderr, "qz_game2::hero: state {:#x} is not ported; the hero stands still\n", h.state);
        }
        return 1;
    }
    // Uses the speed chosen in the last step. Advancing first means that the queries made by the
    // physics and the state logic see this step's frame.
    anim.anim_advance(kep2_st_console(h.anim_speed));
    if (kep2_hero_movement_step(h, in, anim) != 0) kep2_hero_state_logic(h, in, anim);
    return 0;
}

namespace {

void kep2_st_crouch(Kep2Hero& h, const Kep2StepInput& in, game::HeroAnimServices& anim) {
    // The crouch lasts at least 12 ticks. If R1 is let go sooner, the tests below still apply and
    // the hero stays down until the time is up.
    if (!kep2_st_held(in, pad::kR1) && h.ticks_in_state > 11) {
        if (kep2_hero_set_state(h, anim, in, 0, false)) {
            kep2_st_start(anim, -2.0f, 0, 0);
            h.anim_speed = 1.0f;
        }
        return;
    }
    steer(h, in);
    // The long jump is tried before the plain one, which the same cross press could also set off.
    // Unlike the plain jump it need not wait for tick 7.
    if (stick_points_away(h) && kep2_st_held(in, pad::kR1) &&
        pad_history_pair_within(in.pad, pad::kCross, kKep2DirectionsOrFlick, 17, 12)) {
        kep2_hero_set_state(h, anim, in, 11, true);
    } else if (h.ticks_in_state >= 7 && kep2_st_cross_within(in, 9)) {
        kep2_hero_set_state(h, anim, in, 7, true);
    } else if (h.airborne_ticks >= 9 && !(h.previous_state == 8 && h.ticks_in_state < 14)) {
        kep2_hero_set_state(h, anim, in, 6, true);
    }
}

void kep2_st_stop(Kep2Hero& h, const Kep2StepInput& in, game::HeroAnimServices& anim) {
    // The lock holds back only the jump and the crouch; a fall or the end of the stop is still
    // seen below.
    if (h.input_lock == 0) {
        if ((in.pad.pressed & pad::kCross) != 0) {
            kep2_hero_set_state(h, anim, in, 7, true);
            return;
        }
        if (kep2_st_held(in, pad::kR1)) {
            kep2_hero_set_state(h, anim, in, 4, true);
            return;
        }
    }
    if (h.airborne_ticks >= 9 && h.height_above_ground > 0.3f) {
        kep2_hero_set_state(h, anim, in, 6, true);
        return;
    }
    if ((anim.anim_query().flags & 2) != 0) {
        kep2_hero_set_state(h, anim, in, 0, true);
        return;
    }
    if (h.input_lock > 0 || h.stick_magnitude <= 0.2f) return;
    // With no speed left the hero goes to the stand state, which has its own threshold for
    // starting a run. While it still slides, the stick must pass 0.5 to run again, and between 0.2
    // and 0.5 the stop goes on.
    if (h.ground_speed == 0.0f) {
        kep2_hero_set_state(h, anim, in, 0, true);
    } else if (h.stick_magnitude > 0.5f) {
        kep2_hero_set_state(h, anim, in, 2, true);
    }
}

void kep2_st_stand(Kep2Hero& h, const Kep2StepInput& in, game::HeroAnimServices& anim) {
    steer(h, in);
    // Both tests are needed, so a small step down does not start a fall. Once both hold, the
    // handler returns even if the fall is held back, so an airborne hero neither jumps nor runs
    // from here.
    if (h.airborne_ticks >= 5 && h.height_above_ground > 0.4f) {
        if (!(h.previous_state == 8 && h.ticks_in_state < 14)) kep2_hero_set_state(h, anim, in, 6, true);
        return;
    }
    if (h.input_lock > 0) return;
    const bool after_stumble = h.previous_state == 29 || h.previous_state == 1;
    // After state 29 or 1 jumping waits until tick 4 and running until tick 24.
    if (!(after_stumble && h.ticks_in_state < 4) && kep2_hero_try_jump(h, anim, in, 7, false)) return;
    if (kep2_st_held(in, pad::kR1) && h.ground_ticks > 0) {
        kep2_hero_set_state(h, anim, in, 4, true);
        return;
    }
    // Higher than the 0.17 at which kep2_st_run gives up: a stick at 0.2 keeps a run going but
    // does not start one, so a value near the limit does not flip between the two states.
    if (h.stick_magnitude > 0.22f && (!after_stumble || h.ticks_in_state > 23)) kep2_hero_set_state(h, anim, in, 2, true);
}

void kep2_st_run(Kep2Hero& h, const Kep2StepInput& in, game::HeroAnimServices& anim) {
    if (h.post_landing != 0) {
        const game::HeroAnimQuery q = anim.anim_query();
        if (kep2_host_float(q.phase) > 0.9f || q.active_seq != 255) h.post_landing = 0;
    }
    // A running hero may be off the ground by up to 1.35 without falling, where a standing one is
    // allowed 0.4, so runs carry over steps and dips.
    if (h.airborne_ticks > 4 && h.height_above_ground > 1.35f) {
        kep2_hero_set_state(h, anim, in, 6, true);
        return;
    }
    const int32_t window = h.input_lock > 0 ? 1 : 9;
    // A jump is still accepted up to 4 ticks after leaving the ground. The input lock narrows the
    // press window from 9 to 1.
    if (kep2_st_cross_within(in, window) && h.airborne_ticks <= 4) {
        steer(h, in);
        // The long jump gets the first try; only when it does not apply does the stick choose
        // between 9, above 0.85, and 7.
        if (!kep2_hero_try_jump(h, anim, in, window, true))
            kep2_hero_set_state(h, anim, in, h.stick_magnitude > 0.85f ? 9 : 7, true);
        return;
    }
    if (h.airborne_ticks != 0) return;
    if (kep2_st_held(in, pad::kR1)) {
        kep2_hero_set_state(h, anim, in, 4, true);
        return;
    }
    if (h.stick_magnitude >= 0.17f && h.input_lock == 0) {
        const game::HeroAnimQuery q = anim.anim_query();
        if (q.target_seq == 20) {
            kep2_st_start(anim, 7.0f, static_cast<uint8_t>(3 + h.sub_state), 0);
        } else if (h.post_landing == 0 && h.ticks_in_sub_state > 4) {
            // The two bands overlap from 1.9 to 2.35 units a second, and within the overlap the
            // current cycle stays. At 2.2 neither changes; at 2.4 a walk becomes a run, and at 1.8
            // a run becomes a walk.
            const float per_second = h.ground_speed / (1.0f / 60.0f);
            const bool walking = h.sub_state == 0;
            const bool in_band = walking ? per_second >= 0.0f && per_second <= 2.35f
                                         : per_second >= 1.9f && per_second <= 10.0f;
            int32_t cycle = h.sub_state;
            if (!in_band) cycle = (per_second < 1.9f || walking) && !(per_second > 2.35f) ? 0 : 1;
            if (cycle != h.sub_state) {
                const uint8_t next = cycle == 0 ? 3 : 4;
                const uint8_t now = static_cast<uint8_t>(3 + h.sub_state);
                const uint32_t n_new = anim.anim_frame_count(next);
                const uint32_t n_old = anim.anim_frame_count(now);
                const uint32_t k = cycle == 1 ? 1 : 5;
                // Enters the new cycle at the same fraction of its length, plus a small offset. If
                // the old cycle had 24 frames and the new one 20, frame 12 would go to 12 * 20 /
                // 24 + 1 = 11 on the way to a run. An empty sequence starts at 0, which also
                // avoids dividing by zero.
                const uint32_t start = n_new == 0 || n_old == 0 ? 0 : (q.to_frame * n_new / n_old + k) % n_new;
                kep2_st_start(anim, 8.0f, next, static_cast<int32_t>(start));
                h.sub_state = cycle;
            }
        }
        // Playback follows the ground speed so the steps keep up with the movement. At the run cap
        // of 0.1167 the second cycle plays at about 1.63.
        h.anim_speed = h.sub_state == 0 ? std::clamp(h.ground_speed * 157.0f, 0.6f, 4.0f)
                                        : std::clamp(h.ground_speed * 14.0f, 0.6f, 2.2f);
        return;
    }
    if (kep2_hero_set_state(h, anim, in, 0, false)) {
        // Must follow the state change, which has just copied move_velocity into slide_velocity.
        kep2_limit_length(h.slide_velocity, 0.1f, false);
        h.ground_speed = std::min(h.ground_speed, 0.025f);
        kep2_st_start(anim, -1.0f, 0, 0);
        h.anim_speed = 1.0f;
    }
}

void kep2_st_fall(Kep2Hero& h, const Kep2StepInput& in, game::HeroAnimServices& anim) {
    if (h.sub_state == 0 && (h.ticks_in_state > 17 || h.height_above_ground > 1.75f)) {
        kep2_st_start(anim, 16.0f, 11, 0);
        h.anim_speed = 1.0f;
        h.sub_state = 1;
    }
    if (h.airborne_ticks != 0) return;
    // Limits the downward speed at touchdown to 0.15, in both the velocity and the last move.
    h.velocity[2] = std::max(h.velocity[2], -0.15f);
    h.last_move[2] = std::max(h.last_move[2], -0.15f);
    if (h.spare_jumps < 1) {
        kep2_hero_set_state(h, anim, in, 57, true);
        return;
    }
    // Copied before a state is entered, because the entry replaces previous_state with 6 and
    // clears ticks_in_state.
    const uint32_t before_fall = h.previous_state;
    const int32_t fall_ticks = h.ticks_in_state;
    // A fall of 90 ticks or more has its own landing and the longest lock, 22 ticks, whatever the
    // sub_state or the stick.
    if (fall_ticks > 89) {
        if (kep2_hero_set_state(h, anim, in, 0, false)) {
            kep2_st_start(anim, 6.0f, 12, 4);
            h.input_lock = 22;
        }
        return;
    }
    if (h.sub_state == 1) {
        if (kep2_hero_set_state(h, anim, in, 0, false)) {
            kep2_st_start(anim, -1.0f, 12, 9);
            h.slide_velocity[2] = 0.0f;
            kep2_limit_length(h.slide_velocity, 0.11666667f, true);
            // The lock grows with the fall: 60 ticks give 18, 30 ticks give 7, or 10 if the fall
            // came out of state 44.
            h.input_lock = fall_ticks >= 51 ? 18 : before_fall == 44 ? 10 : 7;
        }
        return;
    }
    // Only short, low falls get this far. Without a firm stick the hero stands, or slides to a
    // stop if it still moves faster than 0.05; with one it runs on without a landing pause.
    if (h.stick_magnitude <= 0.5f || h.input_lock > 0) {
        if (h.horizontal_speed <= 0.05f) {
            kep2_hero_set_state(h, anim, in, 0, true);
        } else if (kep2_hero_set_state(h, anim, in, 3, false)) {
            kep2_st_start(anim, 12.0f, 6, 0);
            kep2_limit_length(h.slide_velocity, 0.128333f, false);
        }
        return;
    }
    kep2_hero_set_state(h, anim, in, 2, true);
}

// The frames from the current frame on to `target`, round the end of the
// sequence once the current frame has reached it.
float kep2_st_frames_left(float target, float current, uint8_t frame_count) {
    // Reaching the target counts as a whole round: with 40 frames and a target of 18, frame 17
    // gives 1, frame 18 gives 40 and frame 20 gives 38.
    return current < target ? target - current : target + static_cast<float>(frame_count) - current;
}

// The ticks until the ground at the jump's gravity, at least 1.
float kep2_st_ticks_to_ground(const Kep2Hero& h) {
    const float g = h.jump_gravity;
    if (!(g > 0.0f)) return 1.0f;
    const float vz = h.velocity[2];
    const float drop = std::max(0.0f, h.position[2] - h.ground_height);
    // The later root of drop + vz * t - g * t * t / 2 = 0. At g 0.00825 a drop of 1 from rest
    // takes about 15.6 ticks, and an upward vz lengthens it. With no drop and no speed this gives
    // 0, so both callers raise the result to 1 before dividing by it.
    return (game::host::sqrt_f32(2.0f * g * drop + vz * vz) + vz) / g;
}

// Used as a divisor, so a rate of 0 counts as 1.
float kep2_st_step_of(const game::HeroAnimQuery& q) {
    const float s = kep2_host_float(q.rate);
    return s == 0.0f ? 1.0f : s;
}

float kep2_st_toward(float value, float target, float most) { return value + std::clamp(target - value, -most, most); }

// The restart of the jump's sequence near its end: (restart frame) + 2.
void kep2_st_restart(Kep2Hero& h, game::HeroAnimServices& anim, uint8_t sequence, float blend) {
    kep2_st_start(anim, blend, sequence, game::saturating_cast<int32_t>(h.restart_frame) + 2);
    h.anim_speed = 1.0f;
}

// Runs on each step from touchdown until another state is entered. Jumping again is tested before
// the landing_ticks check, so it works in the very step of touchdown, while the other ways out
// wait for the next one.
void kep2_st_landing(Kep2Hero& h, const Kep2StepInput& in, game::HeroAnimServices& anim,
                     const game::HeroAnimQuery& q) {
    h.anim_speed = 1.0f;
    if (h.input_lock == 0 && kep2_st_cross_within(in, 8) && h.airborne_ticks < 4) {
        const bool heading = std::fabs(kep2_wrap_angle(h.yaw - h.target_yaw)) < 1.0471976f;
        // State 9 needs nearly full stick, a facing within 60 degrees of the target and enough
        // real speed; otherwise the jump is a plain 7.
        const bool long_jump = h.wanted_speed > 0.82f && heading && h.horizontal_speed > 0.084291674f;
        kep2_hero_set_state(h, anim, in, long_jump ? 9 : 7, true);
        return;
    }
    if (h.landing_ticks < 2) return;
    steer(h, in, 1.0f);
    if (kep2_st_held(in, pad::kR1)) {
        if (kep2_hero_set_state(h, anim, in, 4, false)) {
            kep2_st_start(anim, -2.0f, 13, 2);
            h.anim_speed = 1.0f;
            anim.anim_set_loop(3, 18);
        }
        return;
    }
    const uint8_t landing = h.landing_ticks;
    if (h.stick_magnitude <= 0.3f || h.input_lock > 0) {
        if (landing >= 4 && h.forward_speed > 0.05f) {
            if (kep2_hero_set_state(h, anim, in, 3, false)) {
                kep2_st_start(anim, -1.0f, 5, 0);
                h.anim_speed = 1.0f;
                kep2_limit_length(h.slide_velocity, 0.083333336f, false);
            }
        } else {
            const bool settled = (q.flags & 2) != 0;
            // After 13 ticks the stand state is entered even if the landing sequence has not
            // settled, but then that sequence is left to play on. Only a settled one is replaced.
            if ((landing >= 13 || settled) && kep2_hero_set_state(h, anim, in, 0, false) && settled) {
                kep2_st_start(anim, -2.0f, 0, 0);
                h.anim_speed = 1.0f;
            }
        }
        return;
    }
    if (kep2_hero_set_state(h, anim, in, 2, false)) {
        // The run's entry has just cleared sub_state and post_landing, so both are set after it.
        // This puts the hero straight into the second cycle, and post_landing keeps kep2_st_run
        // from changing it for now.
        h.sub_state = 1;
        kep2_st_start(anim, landing < 6 ? 8.0f : 14.0f, 4, 16);
        h.anim_speed = 1.0f;
        h.post_landing = 1;
    }
}

// Past the apex, before touchdown: the animation paced to reach the
// touchdown frame as the hero reaches the ground.
void kep2_st_descent(Kep2Hero& h, game::HeroAnimServices& anim, const game::HeroAnimQuery& q) {
    const float frame = kep2_st_current_frame(q);
    if (static_cast<float>(q.to_frame) < h.restart_frame && h.state == 14 && frame < 37.0f) {
        h.anim_speed = kep2_st_toward(h.anim_speed, 1.0f, 0.15f);
    } else {
        const float t = std::clamp(kep2_st_ticks_to_ground(h), 1.0f, 60.0f);
        h.anim_count = game::saturating_cast<int16_t>(t);
        // Frames left over ticks left, scaled by the state's timing_speed. With 12 frames, 10
        // ticks, a rate of 1 and a timing_speed of 0.5 the goal is 0.6. The speed then moves
        // towards it by 0.2 a step at most, so a changing ground height does not make the playback
        // jump.
        const float goal = h.timing_speed * kep2_st_frames_left(h.touchdown_frame, frame, q.frame_count) /
                           std::max(t * kep2_st_step_of(q), 0.000001f);
        h.anim_speed = kep2_st_toward(h.anim_speed, goal, 0.2f);
        // Too many frames are left to catch up, so the sequence is restarted close to its end and
        // blended in over roughly the time left.
        if (h.anim_speed > 1.8f && !(h.state == 14 && frame < 35.0f))
            kep2_st_restart(h, anim, q.target_seq, static_cast<float>(h.anim_count) + 3.0f);
        h.anim_speed = std::clamp(h.anim_speed, 0.2f, 2.7f);
    }
    // Holds the touchdown pose if the hero is still in the air. kep2_st_landing sets the speed
    // back to 1.
    if (std::round(frame) == std::round(h.touchdown_frame)) h.anim_speed = 0.0f;
}

void kep2_st_jump(Kep2Hero& h, const Kep2StepInput& in, game::HeroAnimServices& anim) {
    if (h.jump_flag_b != 0) {
        steer(h, in);
        // Early in a jump, before tick 12, the direction with R1 is enough to turn it into state
        // 11. Once landed it also takes a recent cross press.
        const bool long_jump = stick_points_away(h) && h.ground_ticks > 0 &&
                               (h.ticks_in_state < 12 || h.landing_ticks > 0) && kep2_st_held(in, pad::kR1) &&
                               game::pad_history_any(in.pad, kKep2DirectionsOrFlick, 5);
        if (long_jump && h.landing_ticks == 0 && h.state != 11) {
            kep2_hero_set_state(h, anim, in, 11, true);
            return;
        }
        if (long_jump && h.landing_ticks > 0 && kep2_st_cross_within(in, 7)) {
            kep2_hero_set_state(h, anim, in, 11, true);
            return;
        }
    }
    // The cast lets a signed counter and an unsigned length be compared without turning the
    // counter unsigned.
    if (h.landing_ticks == 0 && h.ticks_in_state > static_cast<int64_t>(h.rise_length)) {
        kep2_hero_set_state(h, anim, in, 6, true);
        return;
    }
    if (h.ticks_in_state <= h.jump_hold_ticks) return;
    // Happens once per jump, on the first tick after the hold. The pace comes from the frames up
    // to the apex frame and the ticks until the ground, and is at most 1.5.
    if (h.ticks_in_state == h.jump_hold_ticks + 1) {
        if (h.state == 14) return;
        const game::HeroAnimQuery q = anim.anim_query();
        const float d = std::max(1.0f, kep2_st_ticks_to_ground(h));
        const float frames = kep2_st_frames_left(h.apex_frame, kep2_st_current_frame(q), q.frame_count);
        h.anim_speed = std::min(1.5f, h.timing_speed * frames / std::max(d * kep2_st_step_of(q), 0.000001f));
        return;
    }
    const game::HeroAnimQuery q = anim.anim_query();
    const float frame = kep2_st_current_frame(q);
    // past_apex keeps the first ticks of a jump, when airborne_ticks can still be 0, from passing
    // as a landing. State 14 must also have reached frame 35.
    if (h.past_apex != 0 && h.landing_ticks == 0 && h.airborne_ticks == 0 && (h.state != 14 || frame >= 35.0f)) {
        h.landing_ticks = 1;
        if (h.stick_magnitude < 0.2f) h.ground_speed = std::min(h.ground_speed, 0.041666668f);
        // The ground came sooner than the sequence expected, so it skips ahead to the part just
        // before touchdown.
        if (frame < h.touchdown_frame - 1.5f) kep2_st_restart(h, anim, q.target_seq, 7.0f);
    }
    if (h.landing_ticks > 0) {
        const uint32_t state = h.state;
        kep2_st_landing(h, in, anim, q);
        // A landing that jumps again into the same state passes this test. The entry has then
        // cleared past_apex, landing_ticks and ticks_in_state, so the tests below do nothing with
        // it.
        if (h.state != state) return;
    } else if (h.past_apex != 0) {
        kep2_st_descent(h, anim, q);
    }
    if (h.landing_ticks < 2 && h.past_apex != 0 && h.ticks_in_state >= static_cast<int64_t>(h.hold_length) &&
        h.height_above_ground > h.timing_height) {
        kep2_hero_set_state(h, anim, in, 6, true);
        return;
    }
    if (h.group != 4) return;
    if (h.state == 14) {
        if (h.height_above_ground > 4.0f) h.land_lock = 17;
        // Speeds state 14 up from its starting 0.8 to 1.3 in about five steps of the rise.
        if (h.past_apex == 0 && h.anim_speed < 1.3f) h.anim_speed = std::min(h.anim_speed + 0.1f, 1.3f);
        return;
    }
    if (h.landing_ticks != 0 || h.no_grab != 0 || h.jump_allowed == 0 || h.ticks_in_state < 15) return;
    // Kept 4 ticks shorter than the time in the state, so that the press which started this jump
    // is not taken for a second one. Tick 15 gives 11, and from tick 34 on it stays at 30.
    const int32_t window = std::clamp(h.ticks_in_state - 4, 2, 30);
    // Past the apex the second jump is allowed only near the top, while the hero is still slow and
    // clear of the ground.
    const bool high = h.height_above_ground > 0.7f && std::fabs(h.velocity[2]) < 0.09666667f;
    if (kep2_st_cross_within(in, window) && (h.past_apex == 0 || high)) kep2_hero_set_state(h, anim, in, 14, true);
}

}  // namespace

// The cases match the rows marked ported in the state table. A row marked there without a case
// here would be moved and animated, but nothing here would ever take the hero out of that state.
void kep2_hero_state_logic(Kep2Hero& h, const Kep2StepInput& in, game::HeroAnimServices& anim) {
    switch (h.state) {
        case 0: kep2_st_stand(h, in, anim); break;
        case 2: kep2_st_run(h, in, anim); break;
        case 3: kep2_st_stop(h, in, anim); break;
        case 4: kep2_st_crouch(h, in, anim); break;
        case 6: kep2_st_fall(h, in, anim); break;
        case 7:
        case 9:
        case 11:
        case 14: kep2_st_jump(h, in, anim); break;
        default: break;
    }
}

}  // namespace qz::game2
