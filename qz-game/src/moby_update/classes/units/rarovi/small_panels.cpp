// The level-15 timed switch panels: the group's master, the press, the
// countdown with its quickening tick sound, the solved blink and the reset.
#include "qz-game/src/moby_update/classes/units/rarovi/small.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hits.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace rtp_p = rarovi_timed_panel_pvar;
namespace rtp_s = rarovi_timed_panel_state;
namespace rtp_c = rarovi_timed_panel_colour;
namespace rtp_snd = rarovi_timed_panel_sound;
using host_words::f;
using host_words::h;

// Without a limit of its own an attempt lasts 900 frames (not scaled).
constexpr int32_t kRtpDefaultLimit = 900;
// The hero presses from the side the panel's second axis points to, or from
// less than 0.2 behind the panel.
constexpr float kRtpFacing = 0.2f;

int32_t rtp_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// A console word as a host float, an exponent of 255 as the largest finite
// value of its sign.
float rtp_finite(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }

// A stored 0xFFFF reads as -1 and so counts as run out, not as 65535 frames left.
int16_t rtp_signed16(const MobyArray& t, uint64_t row, uint64_t at) {
    return std::bit_cast<int16_t>(pvar_read_u16(t, row, at));
}

void rtp_sound(ServicesContext& ctx, uint64_t row, int32_t sound) {
    (void)push_moby_event(ctx, sound, rtp_snd::kOption, row);
}

// The hero within the radius and in front of the panel.
bool rtp_touched(const ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    const float dx = h(m.position.x) - rtp_finite(ctx.hero.position.x);
    const float dy = h(m.position.y) - rtp_finite(ctx.hero.position.y);
    const float dz = h(m.position.z) - rtp_finite(ctx.hero.position.z);
    const float distance = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // The negated comparison also turns away a distance that is not a number, and a radius of 0
    // can never be reached.
    if (!(distance < h(pvar_read_word(ctx.table, row, rtp_p::kRadius)))) return false;
    // The offset runs from the hero to the panel, so the product is negative on the side the axis
    // points to. With an axis of length 1, a hero 0.1 behind the panel passes and one 0.3 behind
    // does not.
    const float facing = dx * h(m.matrix[4]) + dy * h(m.matrix[5]) + dz * h(m.matrix[6]);
    return facing < kRtpFacing;
}

// The first panel of a group to start claims the others; every panel resets.
void rtp_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A claimed panel skips this block when its own start comes, so the group keeps the master
    // that ran first.
    if (at(t[row].pvars, rtp_p::kClaimed) == 0) {
        const HostVec4 joint = moby_joint_world(ctx, row, 0);
        const float dx = h(t[row].position.x) - joint[0];
        const float dy = h(t[row].position.y) - joint[1];
        const float dz = h(t[row].position.z) - joint[2];
        // The radius is the distance from this panel's origin to its joint 0. The claimed panels
        // get the same value and are not measured themselves.
        const Ps2Float radius = f(host::sqrt_f32(dx * dx + dy * dy + dz * dz));
        pvar_write_f32(t, row, rtp_p::kRadius, radius);
        pvar_write_u8(t, row, rtp_p::kMembers, 0);
        // Row + 1 leaves 0 free for no master. The master also points to itself, so rtp_press
        // handles it like any other panel.
        const uint32_t self = wrapping_cast<uint32_t>(row + 1);
        pvar_write_u32(t, row, rtp_p::kMaster, self);
        for (uint64_t member : group_members(ctx, t[row].group)) {
            // Dormant members are neither claimed nor counted, as kMembers is the number of
            // presses needed to solve the group.
            if (t[member].state >= moby_state::kDormant) continue;
            if (member != row && t[member].class_id == kRaroviTimedPanelClass &&
                t[member].pvars.size() >= rtp_p::kClaimBlock) {
                pvar_write_u32(t, member, rtp_p::kMaster, self);
                pvar_write_u8(t, member, rtp_p::kClaimed, 1);
                pvar_write_f32(t, member, rtp_p::kRadius, radius);
            }
            const uint8_t n = at(t[row].pvars, rtp_p::kMembers);
            pvar_write_u8(t, row, rtp_p::kMembers, wrapping_cast<uint8_t>(n + 1));
        }
    }
    // Clears the running values only; the limit and the restore word from the level data stay.
    pvar_write_u16(t, row, rtp_p::kBlinkTimer, 0);
    pvar_write_u16(t, row, rtp_p::kTimeLeft, 0);
    pvar_write_u16(t, row, rtp_p::kTickTimer, 0);
    pvar_write_u8(t, row, rtp_p::kPressCount, 0);
    pvar_write_u16(t, row, rtp_p::kPressed, 0);
    t[row].colour_override = rtp_c::kIdle;
    t[row].state = rtp_s::kIdle;
}

void rtp_blink(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int16_t left = rtp_signed16(t, row, rtp_p::kBlinkTimer);
    // The timer is 0 after the start, so the first solved tick changes the colour at once. After
    // that each colour lasts 20 scaled frames.
    if (left >= 2) {
        pvar_write_u16(t, row, rtp_p::kBlinkTimer, wrapping_cast<uint16_t>(left - 1));
    } else {
        pvar_write_u16(t, row, rtp_p::kBlinkTimer, wrapping_cast<uint16_t>(rtp_frames(ctx, 20)));
        if (at(t[row].pvars, rtp_p::kBlinkPhase) != 0) {
            t[row].colour_override = rtp_c::kPressed;
            pvar_write_u8(t, row, rtp_p::kBlinkPhase, 0);
        } else {
            t[row].colour_override = rtp_c::kBlinkBright;
            pvar_write_u8(t, row, rtp_p::kBlinkPhase, 1);
        }
    }
    // A panel with a negative spawn id has nothing to be remembered by and only blinks.
    if (t[row].spawn_id >= 0) moby_mark_destroyed(ctx, row);
}

// A press starts the master's attempt when it is idle and counts on it.
void rtp_press(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Widened before the subtraction, so 0 gives -1, no master. Such a panel still sounds and
    // lights up, but the press is counted nowhere.
    const int64_t master = int64_t{pvar_read_u32(t, row, rtp_p::kMaster)} - 1;
    if (master >= 0 && static_cast<uint64_t>(master) < t.size()) {
        const uint64_t m = static_cast<uint64_t>(master);
        if (t[m].state == rtp_s::kIdle && t[m].pvars.size() >= rtp_p::kBlock) {
            t[m].state = rtp_s::kRunning;
            const int32_t limit = std::bit_cast<int32_t>(pvar_read_u32(t, m, rtp_p::kLimit));
            const int32_t frames = limit > 0 ? rtp_frames(ctx, limit) : kRtpDefaultLimit;
            // The word is read back signed, so the frame count has to stay within 32767.
            pvar_write_u16(t, m, rtp_p::kTimeLeft, wrapping_cast<uint16_t>(frames));
        }
        if (t[m].pvars.size() >= rtp_p::kBlock) {
            const uint8_t n = at(t[m].pvars, rtp_p::kPressCount);
            pvar_write_u8(t, m, rtp_p::kPressCount, wrapping_cast<uint8_t>(n + 1));
        }
    }
    rtp_sound(ctx, row, rtp_snd::kPress);
    t[row].colour_override = rtp_c::kPressed;
    // Keeps a hero who stays in reach from being counted again on the next tick; the flag holds
    // until the group resets.
    pvar_write_u16(t, row, rtp_p::kPressed, 1);
}

// The master's attempt: solved once every member is pressed, else a frame
// less and a tick sound whose gap shrinks with the time left, else failed.
void rtp_countdown(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint8_t group = t[row].group;
    // Checked before the clock, so a last press on the tick the time would run out still solves
    // the group.
    if (at(t[row].pvars, rtp_p::kPressCount) >= at(t[row].pvars, rtp_p::kMembers)) {
        group_set_state(ctx, group, rtp_s::kSolved);
        rtp_sound(ctx, row, rtp_snd::kSolved);
        t[row].state = rtp_s::kSolved;
        return;
    }
    const int16_t left = rtp_signed16(t, row, rtp_p::kTimeLeft);
    if (left >= 2) {
        pvar_write_u16(t, row, rtp_p::kTimeLeft, wrapping_cast<uint16_t>(left - 1));
        if (pvar_countdown_u16(t, row, rtp_p::kTickTimer) == 0) return;
        rtp_sound(ctx, row, rtp_snd::kTick);
        const int32_t remaining = rtp_signed16(t, row, rtp_p::kTimeLeft);
        // With a frame factor of 1, 899 frames left give 5 + 22 = 27 frames to the next tick sound
        // and 80 left give 7; from 1600 up the gap stays at 45. The lower bound of 1 prevents a
        // division by zero when the scaled 40 comes out as 0.
        const int32_t gap = std::min(rtp_frames(ctx, 45),
                                     rtp_frames(ctx, 5) + remaining / std::max(rtp_frames(ctx, 40), int32_t{1}));
        pvar_write_u16(t, row, rtp_p::kTickTimer, wrapping_cast<uint16_t>(gap));
        return;
    }
    pvar_write_u16(t, row, rtp_p::kTimeLeft, 0);
    // Only the master's own words are cleared here. The other panels drop their pressed flag and
    // colour when they run the reset state themselves.
    pvar_write_u16(t, row, rtp_p::kPressed, 0);
    pvar_write_u8(t, row, rtp_p::kPressCount, 0);
    rtp_sound(ctx, row, rtp_snd::kTimeUp);
    group_set_state(ctx, group, rtp_s::kReset);
}

}  // namespace

void rarovi_timed_panel_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < rtp_p::kBlock) return;
    const uint8_t state = t[slot].state;
    // Reach is worked out only in the two states that can take a press; elsewhere the distance and
    // facing are skipped.
    const bool touched = (state == rtp_s::kIdle || state == rtp_s::kRunning) && rtp_touched(ctx, slot);
    switch (state) {
        case rtp_s::kStart: rtp_start(ctx, slot); return;
        // Takes no press in this tick. A hero still standing at the panel presses it again on the
        // next one, when it is idle.
        case rtp_s::kReset:
            t[slot].colour_override = rtp_c::kIdle;
            pvar_write_u16(t, slot, rtp_p::kPressed, 0);
            pvar_write_u8(t, slot, rtp_p::kPressCount, 0);
            t[slot].state = rtp_s::kIdle;
            return;
        case rtp_s::kSolved: rtp_blink(ctx, slot); return;
        case rtp_s::kIdle:
        case rtp_s::kRunning: break;
        default: return;
    }
    const bool remembered = t[slot].spawn_id >= 0 && moby_spawn_destroyed(t, ctx.game, slot);
    // One remembered panel solves its whole group, but only where the level data sets the restore
    // word.
    if (remembered && pvar_read_u32(t, slot, rtp_p::kRestore) != 0) {
        group_set_state(ctx, t[slot].group, rtp_s::kSolved);
        t[slot].state = rtp_s::kSolved;
        return;
    }
    if (touched && pvar_read_u16(t, slot, rtp_p::kPressed) == 0) rtp_press(ctx, slot);
    // The state is read again because the press may just have started this panel as master. Its
    // first frame then goes in the same tick, 900 to 899, while the other panels stay idle and
    // never count down.
    if (t[slot].state == rtp_s::kRunning) rtp_countdown(ctx, slot);
}

}  // namespace qz::game
