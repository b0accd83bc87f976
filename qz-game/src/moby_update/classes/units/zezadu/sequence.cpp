// The swamp level's script controller (see sequence.hpp).
#include "qz-game/src/moby_update/classes/units/zezadu/sequence.hpp"

#include <cstdint>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/cinematic/cinematic.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace zsq = zezadu_sequence_pvar;
namespace zsb = zezadu_sequence_byte;
using host_words::f;
using host_words::h;

// Runs the level's script as a state machine kept in the moby's state field, one switch case per
// call, from 0 up to 13 where the moby despawns itself. States 4 and 8 wait for the hero to enter
// a cuboid; states 2, 5, 6, 9, 10 and 11 wait for flow_mode to stop being 2. The pvar block
// supplies the cuboids, moby indices and hero places, which the small helpers read and check. Each
// level byte is set before the matching flow request goes out, so a controller started again with
// that byte set goes past the step instead of asking twice.
constexpr uint16_t kSequenceHideFlags = 0x41;
constexpr uint32_t kSequenceFlowRunning = 2;
constexpr uint32_t kSequenceHeroHeld = 114;
constexpr uint32_t kSequenceMusicTrack = 2, kSequenceMusicValue = 4;
constexpr int32_t kSequenceCinematic = 8;
constexpr int32_t kSequenceFlowValue = 8;
// Both ends are inclusive, which makes 60 rows by 86 columns. A row of 64 bytes holds 512 one-bit
// cells.
constexpr uint32_t kSequenceMapRowFirst = 12, kSequenceMapRowLast = 71;
constexpr uint32_t kSequenceMapColFirst = 135, kSequenceMapColLast = 220;
constexpr uint64_t kSequenceMapRowBytes = 64;
constexpr float kSequencePullReach = 0.9f;

int32_t sequence_i32(const ServicesContext& ctx, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, at));
}

// The moby named at `at` when the index lies inside the table.
std::optional<uint64_t> sequence_moby(const ServicesContext& ctx, uint64_t slot, uint64_t at) {
    // A negative index such as -1 names no moby, so callers treat an unused field as nothing to
    // do.
    const int32_t n = sequence_i32(ctx, slot, at);
    if (n < 0 || static_cast<uint64_t>(n) >= ctx.table.size()) return std::nullopt;
    return static_cast<uint64_t>(n);
}

// No moby at all counts as not live, so a guard field of -1 never holds up the second trigger.
bool sequence_live(const ServicesContext& ctx, std::optional<uint64_t> m) {
    if (!m) return false;
    const uint8_t s = ctx.table[*m].state;
    return !moby_state::is_removed(s);
}

void sequence_remove(ServicesContext& ctx, uint64_t slot, uint64_t at) {
    if (const std::optional<uint64_t> m = sequence_moby(ctx, slot, at)) despawn_moby(ctx, *m);
}

// Both bits of 0x41 are set or cleared together, so calling it twice with the same value changes
// nothing more. Showing a moby clears the two bits whoever set them.
void sequence_hide(ServicesContext& ctx, uint64_t slot, uint64_t at, bool hidden) {
    const std::optional<uint64_t> m = sequence_moby(ctx, slot, at);
    if (!m) return;
    uint16_t& flags = ctx.table[*m].flags;
    flags = hidden ? static_cast<uint16_t>(flags | kSequenceHideFlags)
                   : static_cast<uint16_t>(flags & ~kSequenceHideFlags);
}

// A byte past the end of level_bytes reads as not set, so the step it marks counts as not yet
// done.
bool sequence_byte_set(const ServicesContext& ctx, uint64_t n) {
    const std::vector<uint8_t>& bytes = ctx.game.level_bytes;
    return n < bytes.size() && bytes[n] != 0;
}

bool sequence_flow_running(const ServicesContext& ctx) { return ctx.game.flow_mode == kSequenceFlowRunning; }

// Without a level record the hero counts as outside, and the trigger simply goes on waiting.
bool sequence_hero_in(const ServicesContext& ctx, int32_t cuboid) {
    return ctx.game.shared_level_record != nullptr && hero_in_cuboid(ctx, cuboid);
}

void sequence_place_hero(ServicesContext& ctx, uint64_t slot, uint64_t at, uint32_t argument) {
    if (ctx.game.shared_level_record == nullptr) return;
    hero_snapshot_place_at_joint(ctx, sequence_i32(ctx, slot, at), argument, true);
}

// Clears the map rectangle; a byte past the bitmap is skipped.
void sequence_clear_map(GameState& game) {
    std::vector<uint8_t>& fog = game.map_state.fog;
    for (uint64_t row = kSequenceMapRowFirst; row <= kSequenceMapRowLast; ++row) {
        for (uint32_t col = kSequenceMapColFirst; col <= kSequenceMapColLast; ++col) {
            // Cells are packed lowest bit first. Row 12, column 135 gives byte 12 * 64 + 16 = 784
            // and bit 7; the last cell, row 71, column 220, is byte 4571, bit 4.
            const uint64_t byte = row * kSequenceMapRowBytes + col / 8;
            if (byte >= fog.size()) continue;
            fog[byte] = static_cast<uint8_t>(fog[byte] & ~(1u << (col % 8)));
        }
    }
}

// The moby at `at` brought to within the reach of the hero's position.
void sequence_pull_to_hero(ServicesContext& ctx, uint64_t m) {
    MobyRecord& r = ctx.table[m];
    const Ps2Vec& hp = ctx.hero.position;
    const float dx = h(r.position.x) - h(hp.x), dy = h(r.position.y) - h(hp.y), dz = h(r.position.z) - h(hp.z);
    const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // Written as a negated test so that a NaN distance also returns. A distance of 0 leaves here
    // too, before it could become a divisor.
    if (!(d > kSequencePullReach)) return;
    // Scaling the offset keeps the direction from the hero: at 9 units k is 0.1, which leaves the
    // moby 0.9 away on the same line.
    const float k = kSequencePullReach / d;
    r.position.x = f(h(hp.x) + dx * k);
    r.position.y = f(h(hp.y) + dy * k);
    r.position.z = f(h(hp.z) + dz * k);
}

// The dialog closed and the cut-scene's flow request (kind 1, value 8).
void sequence_close_and_request(ServicesContext& ctx) {
    flow_close_help(ctx.game.help_state);
    level_request_1(ctx, kSequenceFlowValue);
}

// Ends the second sequence, called from state 10 or 11. The hero is placed before the pull, which
// reads his position, and the moby is pulled before it is despawned. The closing write of state 12
// replaces whatever state the caller had set.
void sequence_last_steps(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& me = ctx.table[slot];
    sequence_place_hero(ctx, slot, zsq::kSecondPlace, 0);
    if (const std::optional<uint64_t> m = sequence_moby(ctx, slot, zsq::kLastHidden)) {
        sequence_pull_to_hero(ctx, *m);
        despawn_moby(ctx, *m);
    }
    sequence_clear_map(ctx.game);
    play_cinematic(ctx, kSequenceCinematic);
    // The two requests are queued after the cinematic is started, kind 12 ahead of kind 11, both
    // with the cinematic's number 8 as value.
    ctx.game.flow_requests.push_back({12, kSequenceFlowValue, 0});
    ctx.game.flow_requests.push_back({11, kSequenceFlowValue, 0});
    me.state = 12;
}

void sequence_first_trigger(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& me = ctx.table[slot];
    // With the byte already set the script joins at state 7, so the mobys are shown and the music
    // value is set without the flow steps.
    if (sequence_byte_set(ctx, zsb::kFirstDone)) {
        me.state = 7;
    } else {
        const int32_t cuboid = sequence_i32(ctx, slot, zsq::kFirstCuboid);
        // A cuboid of -1 goes straight to the second trigger and leaves the first-done byte unset.
        if (cuboid == -1) {
            me.state = 8;
        } else if (sequence_hero_in(ctx, cuboid)) {
            set_level_byte(ctx, zsb::kFirstDone, 1);
            sequence_hide(ctx, slot, zsq::kGuard, true);
            sequence_hide(ctx, slot, zsq::kAlsoHidden, true);
            me.state = 5;
            level_request_0(ctx, 1, 0);
        }
    }
    // The state still reads 4 only while the hero has yet to arrive. Any of the three ways out
    // removes this moby on the same tick.
    if (ctx.table[slot].state != 4) sequence_remove(ctx, slot, zsq::kGoneAfterFirst);
}

void sequence_second_trigger(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& me = ctx.table[slot];
    if (sequence_byte_set(ctx, zsb::kSecondDone)) {
        // State 12 still clears away the last moby, but the hero placing, map clearing and
        // cinematic are not repeated.
        me.state = 12;
    } else if (!sequence_live(ctx, sequence_moby(ctx, slot, zsq::kGuard))) {
        // The cuboid is looked at only once the guard is gone, so even a value of -1 does not end
        // the script while the guard lives.
        const int32_t cuboid = sequence_i32(ctx, slot, zsq::kSecondCuboid);
        if (cuboid == -1) {
            me.state = 13;
        } else if (sequence_hero_in(ctx, cuboid)) {
            // The same place is used again in sequence_last_steps, there with argument 0 instead
            // of 114.
            sequence_place_hero(ctx, slot, zsq::kSecondPlace, kSequenceHeroHeld);
            set_level_byte(ctx, zsb::kSecondDone, 1);
            me.state = 9;
            level_request_0(ctx, 3, 0);
        }
    }
    // Runs on the tick the state leaves 8, by whichever branch, so the moby stays as it was during
    // the wait.
    if (ctx.table[slot].state != 8) sequence_hide(ctx, slot, zsq::kLastHidden, true);
}

}  // namespace

void zezadu_sequence_update(ServicesContext& ctx, uint64_t slot) {
    // The last field read ends at byte 32, so the block must have its full length before any case
    // runs.
    pvar_extend(ctx.table, slot, zsq::kBlock);
    MobyRecord& me = ctx.table[slot];
    switch (me.state) {
        case 0:
            if (sequence_byte_set(ctx, zsb::kFirstDone)) sequence_remove(ctx, slot, zsq::kGoneAfterFirst);
            // This wait needs flow_mode to be exactly 0, while the later ones accept anything but
            // 2. The removal above is tried again on each waiting tick.
            if (ctx.game.flow_mode == 0) ctx.table[slot].state = 1;
            break;
        case 1:
            if (sequence_byte_set(ctx, zsb::kEntered)) {
                me.state = 3;
            } else {
                set_level_byte(ctx, zsb::kEntered, 1);
                me.state = 2;
                level_request_0(ctx, 0, 0);
            }
            break;
        case 2:
            if (!sequence_flow_running(ctx)) me.state = 3;
            break;
        case 3: me.state = 4; break;
        case 4: sequence_first_trigger(ctx, slot); break;
        case 5:
            if (sequence_flow_running(ctx)) break;
            // The guard is hidden a second time after the first flow step, while the other hidden
            // moby is left alone. Its bits stay set until state 7.
            sequence_hide(ctx, slot, zsq::kGuard, true);
            me.state = 6;
            level_request_0(ctx, 2, 0);
            break;
        case 6:
            if (sequence_flow_running(ctx)) break;
            sequence_place_hero(ctx, slot, zsq::kFirstPlace, 0);
            me.state = 7;
            break;
        case 7:
            // Reached after the flow steps and also directly from state 4 on a level whose first
            // part was done, so it must work without any hiding before it.
            sequence_hide(ctx, slot, zsq::kGuard, false);
            sequence_hide(ctx, slot, zsq::kAlsoHidden, false);
            if (ctx.sound != nullptr) ctx.sound->set_value(kSequenceMusicTrack, kSequenceMusicValue);
            me.state = 8;
            break;
        case 8: sequence_second_trigger(ctx, slot); break;
        case 9:
            if (sequence_flow_running(ctx)) break;
            me.state = 10;
            sequence_close_and_request(ctx);
            break;
        case 10:
            if (sequence_flow_running(ctx)) break;
            me.state = 11;
            level_request_0(ctx, 4, 0);
            // If the request did not put the flow into mode 2, the last steps run on this same
            // tick and move the state from 11 to 12. Otherwise state 11 waits for the flow to
            // finish.
            if (!sequence_flow_running(ctx)) sequence_last_steps(ctx, slot);
            break;
        case 11:
            if (!sequence_flow_running(ctx)) sequence_last_steps(ctx, slot);
            break;
        case 12:
            // The last steps have already despawned this moby, so the test matters for the direct
            // route from state 8, where it is still there.
            if (sequence_live(ctx, sequence_moby(ctx, slot, zsq::kLastHidden))) sequence_remove(ctx, slot, zsq::kLastHidden);
            me.state = 13;
            break;
        case 13: despawn_moby(ctx, slot); break;
        default: break;
    }
}

}  // namespace qz::game
