/*
 * Moves a gate between its placement height and a raised position by a fixed step per tick, as a
 * small state machine held in the moby row. The first update stores the placement position, and
 * both ends of the travel are measured from it, so that state has to run before a move. Closing
 * tests the doorway every tick and turns to opening when it is blocked. Opening runs to the top
 * without a test and then sets the gate's progress byte.
 */
#include "qz-game/src/moby_update/classes/units/dodiv/gate.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace dgt_pv = dodiv_gate_pvar;
namespace dgt_st = dodiv_gate_state;

constexpr Ps2Float dgt_c(float v) { return Ps2Float::from_host(v); }
constexpr Ps2Float kDgtRise = dgt_c(4.0f);
constexpr Ps2Float kDgtTicks = dgt_c(20.0f);
constexpr Ps2Float kDgtHalfWidth = dgt_c(1.75f);
constexpr Ps2Float kDgtHalfDepth = dgt_c(0.5f);
constexpr uint64_t kDgtUnlockBase = 76;
constexpr uint8_t kDgtAliveStates = 128;

int32_t dgt_i32(const MobyArray& t, uint64_t m, uint64_t at) { return wrapping_cast<int32_t>(pvar_read_u32(t, m, at)); }

// Within 1.75 of the gate's centre line across its row 0 and 0.5 of its plane.
bool dgt_in_doorway(const MobyRecord& gate, const Ps2Vec& p) {
    const Ps2Float dx = p.x - gate.position.x, dy = p.y - gate.position.y, dz = p.z - gate.position.z;
    const auto& r = gate.matrix;
    // The offset is projected on two matrix rows only. The third axis is left out, so someone far
    // above or below the gate along it still counts as in the doorway.
    const Ps2Float across = dx * r[0] + dy * r[1] + dz * r[2];
    const Ps2Float through = dx * r[4] + dy * r[5] + dz * r[6];
    return ps2_abs(across) < kDgtHalfWidth && ps2_abs(through) < kDgtHalfDepth;
}

bool dgt_blocked(const ServicesContext& ctx, uint64_t m) {
    const MobyArray& t = ctx.table;
    const int32_t group = dgt_i32(t, m, dgt_pv::kGroup);
    if (group != -1) {
        // Members in state 128 or higher do not hold the gate open.
        for (uint64_t member : group_members(ctx, group))
            if (t[member].state < kDgtAliveStates && dgt_in_doorway(t[m], t[member].position)) return true;
    }
    return dgt_in_doorway(t[m], ctx.view_position) || dgt_in_doorway(t[m], ctx.hero.position);
}

void dgt_opened(ServicesContext& ctx, uint64_t m) {
    const int32_t unlock = dgt_i32(ctx.table, m, dgt_pv::kUnlock);
    if (unlock == -1) return;
    // A negative index other than -1 names no byte; the record is still logged.
    const uint64_t index = wrapping_cast<uint64_t>(int64_t{unlock} + int64_t{kDgtUnlockBase});
    GameState& g = ctx.game;
    // The first test catches sums below zero, which would wrap to a huge index. An unlock of 5
    // sets byte 81.
    if (unlock >= -int32_t{kDgtUnlockBase} && index < g.level_bytes.size()) at(g.level_bytes, index) = 1;
    g.change_log.push_back({ProgressKind::Flag, 1, 0, index, 0});
}

}  // namespace

void dodiv_gate_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    MobyRecord& me = t[slot];
    if (me.pvars.empty()) {
        despawn_moby(ctx, slot);
        return;
    }
    if (me.pvars.size() < dgt_pv::kBlock) return;
    const Ps2Vec closed = pvar_read_vec4(t, slot, dgt_pv::kClosed);
    // With a frame factor of 1 the step is 4 / 20 = 0.2, so a full travel takes about 20 ticks.
    const Ps2Float step = kDgtRise / (kDgtTicks * ctx.game.frame_time_factor);
    switch (me.state) {
        case dgt_st::kPlaced:
            pvar_write_vec4(t, slot, dgt_pv::kClosed, me.position);
            me.state = dgt_st::kClosed;
            break;
        case dgt_st::kClosing:
            me.position.z = me.position.z - step;
            if (me.position.z <= closed.z) {
                me.position.z = closed.z;
                me.state = dgt_st::kClosed;
            }
            // Tested after the floor check, so a gate that has just landed can still reopen. Once
            // it rests in kClosed the doorway is no longer tested.
            if (dgt_blocked(ctx, slot)) t[slot].state = dgt_st::kOpening;
            break;
        case dgt_st::kOpening:
            me.position.z = me.position.z + step;
            if (me.position.z >= closed.z + kDgtRise) {
                me.position.z = closed.z + kDgtRise;
                me.state = dgt_st::kOpen;
                // Runs on the tick of arrival only, so each full opening logs the flag once.
                dgt_opened(ctx, slot);
            }
            break;
        default: break;
    }
}

}  // namespace qz::game
