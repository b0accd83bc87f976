/*
 * Works out which side of a panel the hero is on, leaves the answer in the shared hero snapshot
 * and queues the panel's draw. The first update only sets the moby up; later ones run dsh_side,
 * write the snapshot just when it gives an answer, and try to push the draw call either way.
 */
#include "qz-game/src/moby_update/classes/units/dodiv/shimmer.hpp"

#include <optional>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

namespace qz::game {

namespace {

constexpr Ps2Float dsh_c(float v) { return Ps2Float::from_host(v); }
constexpr Ps2Float kDshNear = dsh_c(8.0f);
constexpr Ps2Float kDshHalfWidth = dsh_c(5.0f);
constexpr Ps2Float kDshDepth = dsh_c(8.0f);
constexpr Ps2Float kDshSideLine = dsh_c(0.5f);
constexpr uint32_t kDshLevel = 10;
constexpr uint16_t kDshVisibleFlag = 0x1;

Ps2Float dsh_dot_row(const MobyRecord& m, uint64_t row, Ps2Float x, Ps2Float y, Ps2Float z) {
    return x * at(m.matrix, 4 * row) + y * at(m.matrix, 4 * row + 1) + z * at(m.matrix, 4 * row + 2);
}

// The hero's side of the panel, when the panel can tell it: in front of it
// within 5.0 across and 8.0 deep, the side line at 0.5; else the far side
// (0) while he is beyond the panel's plane.
std::optional<uint8_t> dsh_side(const ServicesContext& ctx, const MobyRecord& m) {
    const Ps2Vec& h = ctx.hero.position;
    const Ps2Float hx = h.x - m.position.x, hy = h.y - m.position.y, hz = h.z - m.position.z;
    // Range is judged from the hero's position, the side from his collision probe, so the two
    // tests use different points.
    if (!(ps2_sqrt(hx * hx + hy * hy + hz * hz) < kDshNear)) return std::nullopt;
    const Ps2Vec& p = ctx.hero.collision_probe;
    const Ps2Float dx = p.x - m.position.x, dy = p.y - m.position.y, dz = p.z - m.position.z;
    const Ps2Float u = dsh_dot_row(m, 0, dx, dy, dz);
    const Ps2Float v = dsh_dot_row(m, 1, dx, dy, dz);
    const Ps2Float w = dsh_dot_row(m, 2, dx, dy, dz);
    // With u 2 and w 3, a v of 0.4 gives 1 and 0.6 gives 0. With u 6 the box is missed: v 0.4 then
    // gives 0 by the next test, and v -1 gives no answer.
    if (ps2_abs(u) < kDshHalfWidth && ps2::kZero < w && w < kDshDepth) return v < kDshSideLine ? 1 : 0;
    if (v > ps2::kZero) return 0;
    return std::nullopt;
}

}  // namespace

void dodiv_shimmer_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, dodiv_shimmer_pvar::kBlock);
    MobyRecord& me = t[slot];
    if (me.state == 0) {
        me.state = 1;
        me.always_active = 0;
        me.flags = static_cast<uint16_t>(me.flags | kDshVisibleFlag);
        return;
    }
    if (me.state != 1) return;
    // Without an answer the snapshot is not refreshed here and keeps its last flag and side.
    if (const std::optional<uint8_t> side = dsh_side(ctx, me)) {
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        s.shimmer_flag = 1;
        s.shimmer_side = *side;
    }
    // The record's row fills the upper 16 bits: row 3 gives 0x30000 with kBatches or-ed in. No
    // record, no draw.
    if (const std::optional<uint16_t> row = unit_record_at(kDshLevel, kDodivShimmerDrawAddress))
        (void)deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*row} << 16 | deferred_kind::kBatches, slot));
}

}  // namespace qz::game
