// The level-15 alarm station (see alarm_spawner.hpp). Plain single
// precision.
#include "qz-game/src/moby_update/classes/units/rarovi/alarm_spawner.hpp"

#include <map>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace ralarm_p = rarovi_alarm_pvar;
namespace ralarm_w = rarovi_alarm_word;
namespace ralarm_h = creature_host;

constexpr float kAlarmPi = 3.1415927f;
constexpr float kAlarmStep = 0.033333335f;

// A word that was not written yet reads as 0.
uint32_t alarm_word(const ServicesContext& ctx, uint32_t address) {
    const auto found = ctx.game.console_globals.find(address);
    return found == ctx.game.console_globals.end() ? 0u : found->second;
}
void alarm_set_word(ServicesContext& ctx, uint32_t address, uint32_t value) {
    ctx.game.console_globals[address] = value;
}

int32_t alarm_frames(const ServicesContext& ctx, int32_t n) { return ralarm_h::scaled_frames(ctx, n); }
bool alarm_finished(const MobyArray& t, uint64_t m) { return (t[m].anim.advance_flags & 2u) != 0; }
bool alarm_active(const MobyArray& t, uint64_t m) { return pvar_read_u32(t, m, ralarm_p::kActive) != 0; }
int32_t alarm_variant(const MobyArray& t, uint64_t m) { return ralarm_h::pvar_i32(t, m, ralarm_p::kVariant); }

// play s (n): unless it is the current sequence.
void alarm_play(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t n) {
    if (ctx.table[m].anim.target_sequence == s) return;
    moby_play_anim(ctx, m, s, 0, alarm_frames(ctx, n));
}
void alarm_play_if_new(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t n) { play_anim_if_new_scaled(ctx, m, s, n); }

// Clears the active flag, so the station has to be switched on again from outside. State 5 goes
// straight to the closing animation of state 10; the other callers are in state 8 and pass through
// state 9 first.
void alarm_shut_down(ServicesContext& ctx, uint64_t m) {
    moby_set_countdown(ctx, m, 0);
    pvar_write_u32(ctx.table, m, ralarm_p::kActive, 0);
    if (ctx.table[m].state == 5) {
        alarm_play(ctx, m, 8, 10);
        ctx.table[m].state = 10;
    } else {
        ctx.table[m].state = 9;
        alarm_play(ctx, m, 7, 10);
    }
}

// The active countdown of states 5 and 8 away from the hero.
void alarm_count_down(ServicesContext& ctx, uint64_t m, bool frozen) {
    // Testing for 0 before subtracting keeps the unsigned word from wrapping. A countdown of 1 is
    // written as 0 and shuts the station down in the same call, so a count of n lasts n calls.
    const uint32_t left = pvar_read_u32(ctx.table, m, ralarm_p::kCountdown);
    if (left == 0) {
        alarm_shut_down(ctx, m);
        return;
    }
    pvar_write_u32(ctx.table, m, ralarm_p::kCountdown, left - 1);
    if (frozen || left - 1 == 0) alarm_shut_down(ctx, m);
}

// State 8. Near the hero it releases members and runs the countdown; at 16 units or more in the
// plane it just counts down. The frozen game mode shuts the station down in both cases.
void alarm_hunt(ServicesContext& ctx, uint64_t m, bool frozen) {
    MobyArray& t = ctx.table;
    const ralarm_h::Vec4 p = ralarm_h::vec(t[m].position);
    const ralarm_h::Vec4 hero = ralarm_h::vec(ctx.hero.position);
    if (!(ralarm_h::flat_gap(p, hero) < 16.0f)) {
        alarm_count_down(ctx, m, frozen);
        return;
    }
    if (frozen) {
        pvar_countdown_u32(t, m, ralarm_p::kCountdown);
        alarm_shut_down(ctx, m);
        return;
    }
    // A nonzero result is taken as the release countdown having run out. The interval is written
    // back only after a member really went, so a hidden hero or an empty group does not cost a
    // full interval of waiting.
    if (pvar_countdown_u32(t, m, ralarm_p::kRelease) != 0) {
        const Ps2Vec from = ralarm_h::point(p[0], p[1], p[2] + 1.0f, p[3]);
        // The sight line runs from 1 unit above the station to the hero's head point; a hit on the
        // way blocks the release.
        const bool hidden = collision_segment_hit(ctx, from, ctx.hero.head_point, 2, 0, 0).has_value();
        if (!hidden && alarm_spawner_release(ctx, ralarm_h::pvar_i32(t, m, ralarm_p::kGroup), t[m].position)) {
            pvar_write_u32(t, m, ralarm_p::kRelease, pvar_read_u32(t, m, ralarm_p::kInterval));
        }
    }
    if (pvar_countdown_u32(t, m, ralarm_p::kCountdown) != 0) alarm_shut_down(ctx, m);
}

// The state step; false when the state skipped to the frame stamp check.
bool alarm_state_step(ServicesContext& ctx, uint64_t m, bool frozen) {
    MobyArray& t = ctx.table;
    // Read once before the switch. The waiting states 1, 3 and 6 return false while this is unset,
    // which keeps them from marking the alarm as on.
    const bool active = alarm_active(t, m);
    switch (t[m].state) {
        case 0:
            // These words are shared by all stations, so the first update of one station resets
            // the alarm level for the others too. The siren's voice and owner words are left as
            // they are.
            alarm_set_word(ctx, ralarm_w::kStamp, 0);
            alarm_set_word(ctx, ralarm_w::kAnyActive, 0);
            alarm_set_word(ctx, ralarm_w::kLevel, 0);
            // The variant picks the route: 2 waits in state 6 and opens through 7 into the hunt of
            // 8; 1 waits in state 3 and goes through 4 and 7 into 8; other values go from 4 to 5,
            // which pulses and counts down without releasing members.
            if (alarm_variant(t, m) == 2) {
                t[m].state = 6;
                alarm_play(ctx, m, 4, 0);
            } else {
                t[m].state = 3;
                alarm_play(ctx, m, 2, 0);
            }
            return true;
        case 1:
            // A rate of 2 pi gives one full pulse in 60 calls.
            alarm_spawner_glow(t, m, 0x801414BCu, 0x801414DCu, 2.0f * kAlarmPi);
            if (!active) return false;
            if (frozen) return true;
            if (alarm_variant(t, m) == 1) {
                t[m].state = 6;
                alarm_play_if_new(ctx, m, 4, 30);
            } else {
                t[m].state = 5;
            }
            return true;
        case 2:
            if (alarm_finished(t, m)) {
                t[m].state = 3;
                alarm_play(ctx, m, 2, 10);
            }
            return true;
        case 3:
            if (!active) return false;
            if (frozen) return true;
            t[m].state = 4;
            alarm_play_if_new(ctx, m, 3, 10);
            return true;
        case 4:
            if (!alarm_finished(t, m)) return true;
            // A station switched off or frozen while it was opening closes again through state 10
            // instead of going on.
            if (frozen || !active) {
                alarm_play_if_new(ctx, m, 8, 10);
                t[m].state = 10;
            } else if (alarm_variant(t, m) == 1) {
                t[m].state = 7;
                alarm_play_if_new(ctx, m, 5, 10);
            } else {
                alarm_play_if_new(ctx, m, 8, 10);
                t[m].state = 5;
            }
            return true;
        case 5:
            // Moves on to sequence 0 once the entry animation has ended. The second test keeps
            // sequence 0 from being restarted each time it finishes.
            if (alarm_finished(t, m) && t[m].anim.target_sequence != 0) {
                moby_play_anim(ctx, m, 0, 0, alarm_frames(ctx, 10));
            }
            alarm_spawner_glow(t, m, 0x801414DCu, 0x8004048Cu, 4.0f * kAlarmPi);
            alarm_count_down(ctx, m, frozen);
            return true;
        // The frozen mode is not tested here; it takes effect once state 8 is reached.
        case 6:
            if (!active) return false;
            t[m].state = 7;
            alarm_play(ctx, m, 5, 10);
            return true;
        case 7:
            if (alarm_finished(t, m)) {
                t[m].state = 8;
                alarm_play(ctx, m, 6, 10);
            }
            return true;
        case 8: alarm_hunt(ctx, m, frozen); return true;
        case 9:
            if (!alarm_finished(t, m)) return true;
            // Variant 2 goes back to its own waiting state 6. The others close further through 10
            // and 2 and end up waiting in state 3.
            if (alarm_variant(t, m) == 2) {
                t[m].state = 6;
                alarm_play_if_new(ctx, m, 4, 10);
            } else {
                t[m].state = 10;
                alarm_play_if_new(ctx, m, 8, 10);
            }
            return true;
        case 10:
            if (alarm_finished(t, m)) {
                t[m].state = 2;
                alarm_play(ctx, m, 1, 10);
            }
            return true;
        default: return true;
    }
}

// Both words are stored plus 1 so that 0 can stand for none. Without a sound system the voice word
// is 0, while the owner word still names the station.
void alarm_start_siren(ServicesContext& ctx, uint64_t row) {
    const int32_t voice = push_moby_event_ex(ctx, 5, 17, row, kRaroviAlarmClass);
    alarm_set_word(ctx, ralarm_w::kSirenVoice, ctx.sound == nullptr ? 0u : wrapping_cast<uint32_t>(voice + 1));
    alarm_set_word(ctx, ralarm_w::kSirenOwner, wrapping_cast<uint32_t>(row + 1));
}

}  // namespace

// The phase drives a sine weight g from 0 to 1. Red and green blend from a fixed 20 toward the
// peak, so the base colour gives just its blue, and alpha comes out at 128 for any weight. With
// the state 5 colours and phase 0, g is 0.5: red and green are 4 * 0.5 + 20 * 0.5 = 12 and blue is
// 140 * 0.5 + 220 * 0.5 = 180.
void alarm_spawner_glow(MobyArray& table, uint64_t row, uint32_t base, uint32_t peak, float rate) {
    const float p = ralarm_h::pvar_f32(table, row, ralarm_p::kPhase);
    const float g = (host::sin_f32(p) + 1.0f) * 0.5f;
    const float h = 1.0f - g;
    const auto channel = [](float v, uint32_t shift) {
        return (wrapping_cast<uint32_t>(saturating_cast<int32_t>(v)) & 0xFFu) << shift;
    };
    const float alpha = 128.0f * g + 128.0f * h;
    const float red = static_cast<float>((peak >> 16) & 0xFFu) * g + 20.0f * h;
    const float green = static_cast<float>((peak >> 8) & 0xFFu) * g + 20.0f * h;
    const float blue = static_cast<float>(peak & 0xFFu) * g + static_cast<float>(base & 0xFFu) * h;
    table[row].colour_override = channel(alpha, 24) | channel(red, 16) | channel(green, 8) | channel(blue, 0);
    float next = p + rate * 0.016666668f;
    // Keeps the phase within -pi to pi by taking off a full turn, in two steps of pi: 3.20 becomes
    // about -3.08.
    if (!(next < kAlarmPi)) next = (next - kAlarmPi) - kAlarmPi;
    else if (next < -kAlarmPi) next = (next + kAlarmPi) + kAlarmPi;
    ralarm_h::set_pvar_f32(table, row, ralarm_p::kPhase, next);
}

bool alarm_spawner_release(ServicesContext& ctx, int32_t group, const Ps2Vec& position) {
    MobyArray& t = ctx.table;
    const auto& groups = ctx.game.groups.groups;
    // The group is cut to its low byte for the lookup, while the test for -1 below looks at the
    // full value.
    const uint64_t g = static_cast<uint8_t>(group);
    if (group == -1 || g >= groups.size() || !groups[g]) return false;
    for (const uint16_t entry : *groups[g]) {
        // The top bit of an entry is not part of the row number and is masked off.
        const uint64_t k = entry & 0x7FFFu;
        if (k >= t.size() || t[k].state != 1) continue;
        MobyRecord& member = t[k];
        // Leaving state 1 marks the member as taken, so the next call passes over it and finds the
        // next one in the list.
        member.state = 2;
        if (member.anim.target_sequence != 0) moby_play_anim(ctx, k, 0, 0, 0);
        member.always_active = 0;
        member.flags = static_cast<uint16_t>(member.flags | moby_flag::kSimple);
        member.kept_in_grid = class_grid_byte(ctx, member.class_id);
        // Drawn before the block size is checked, so the shared seed advances the same way whether
        // or not the member can hold the angle.
        const Ps2Float turn = ps2_rand_float(ctx.seed, ralarm_h::w(-15.0f), ralarm_h::w(15.0f));
        // A member whose block has no room for the two words (level data
        // that put something else into the group) goes without them rather
        // than stopping the program.
        if (member.pvars.size() >= 108) {
            ralarm_h::set_pvar_f32(t, k, 100, turn.to_host() * 0.017453292f);
            pvar_write_u32(t, k, 104, wrapping_cast<uint32_t>(alarm_frames(ctx, 60)));
        }
        // The member starts 1 unit below the given point. This has to come before the facing
        // angle, which is measured from the new position.
        member.position = {position.x, position.y, ralarm_h::w(ralarm_h::f(position.z) - 1.0f), position.w};
        member.rotation.z = ralarm_h::w(creature_angle_to(ralarm_h::f(member.position.x), ralarm_h::f(member.position.y),
                                                     ralarm_h::f(ctx.hero.position.x), ralarm_h::f(ctx.hero.position.y)));
        return true;
    }
    return false;
}

void alarm_spawner_frame_step(ServicesContext& ctx, uint64_t row) {
    const float a = ralarm_h::f(Ps2Float::from_bits(alarm_word(ctx, ralarm_w::kLevel)));
    const bool walking = ctx.hero.state == 101;
    float target = 0.0f;
    if (!walking) {
        // On level 15 the alarm also falls while the hero's y is 240 or less, even with a station
        // switched on.
        const bool low = ctx.game.current_level == 15 && ralarm_h::f(ctx.hero.position.y) <= 240.0f;
        target = alarm_word(ctx, ralarm_w::kAnyActive) != 0 && !low ? 1.0f : 0.0f;
    }
    float level = target;
    // The last step lands exactly on the target instead of passing it. The test for a level of
    // exactly 0 further down depends on this; from 0 to 1 takes about 30 frames.
    if (!(ralarm_h::abs_by_compare(target - a) <= kAlarmStep)) level = target > a ? a + kAlarmStep : a - kAlarmStep;
    alarm_set_word(ctx, ralarm_w::kLevel, ralarm_h::w(level).bits);
    if (walking) moby_set_countdown(ctx, row, 0);
    // Undoes the plus 1 of the stored voice; a stored 0 wraps to 0xFFFFFFFF, which stands for no
    // voice.
    const uint32_t v = alarm_word(ctx, ralarm_w::kSirenVoice) - 1u;
    const uint32_t o = alarm_word(ctx, ralarm_w::kSirenOwner);
    bool playing = false;
    if (o != 0) {
        playing = ctx.sound != nullptr ? ctx.sound->voice_owned(v, o - 1) : v != 0xFFFFFFFFu;
    }
    if (level == 0.0f) {
        // The voice is released and the words cleared only while the siren still owns it, so a
        // voice that has since passed to another owner is not cut off.
        if (playing) {
            if (ctx.sound != nullptr) ctx.sound->release_voice(v, o - 1);
            alarm_set_word(ctx, ralarm_w::kSirenOwner, 0);
            alarm_set_word(ctx, ralarm_w::kSirenVoice, 0);
        }
        alarm_set_word(ctx, ralarm_w::kSiren, 0);
        return;
    }
    alarm_set_word(ctx, ralarm_w::kSiren, 1);
    // A siren that is still sounding is left alone; one that has ended is started again with this
    // station as its owner.
    if (o != 0 && playing) return;
    alarm_start_siren(ctx, row);
}

void rarovi_alarm_spawner_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < ralarm_p::kBlock) return;
    const bool frozen = ctx.game.flow_mode == 2;
    // The active flag is read again after the step, because the step may have just shut the
    // station down.
    if (alarm_state_step(ctx, row, frozen) && alarm_active(t, row)) alarm_set_word(ctx, ralarm_w::kAnyActive, 1);
    const uint32_t stamp = static_cast<uint32_t>(ctx.frame);
    const auto found = ctx.game.console_globals.find(ralarm_w::kStamp);
    const bool stepped = found != ctx.game.console_globals.end() ? found->second == stamp : stamp == 0;
    // The first station to get here in a frame does the shared step for the whole class; the stamp
    // makes the rest leave.
    if (stepped) return;
    alarm_set_word(ctx, ralarm_w::kStamp, stamp);
    alarm_spawner_frame_step(ctx, row);
    // Cleared after the step, so stations that run later in this frame mark it for the next
    // frame's step. With stations A, B and C updated in that order, A's step sees its own mark
    // from this frame and those of B and C from the frame before.
    alarm_set_word(ctx, ralarm_w::kAnyActive, 0);
}

}  // namespace qz::game
