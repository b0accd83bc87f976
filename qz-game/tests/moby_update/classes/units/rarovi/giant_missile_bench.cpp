// One giant missile's flight and sweep through the level-15 room: a tick of
// its update, homing with a lead on a target that circles (target: under
// 15 us per tick); and a launch's target pick over 64 lockables spread
// through the room, a few of them in the cone (target: under 20 us).
#include <benchmark/benchmark.h>

#include <cmath>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_missile.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

void BM_GiantMissileFlight(benchmark::State& state) {
    namespace gbp = giant_missile_pvar;
    namespace gbh = creature_host;
    test::RaroviArena field(4);
    field.hero_at(100, 100, 8);
    field.solid(2, 1.0f);
    uint64_t tick = 0;
    // assign sizes the pvar block and clears what the last flight left there, so it has to come
    // before the writes into it. Target 3 stands for row 2, since the field holds the row plus one
    // and 0 means no target.
    const auto fresh = [&] {
        MobyRecord& m = field.moby(1);
        m.class_id = kGiantMissileClass;
        m.state = 0;
        m.position = gbh::point(110, 110, 12, 1);
        m.rotation.z = gbh::w(0.0f);
        m.rotation.y = gbh::w(0.0f);
        m.pvars.assign(gbp::kBlock, 0);
        pvar_write_u32(field.ctx.table, 1, gbp::kLife, 100);
        pvar_write_u32(field.ctx.table, 1, gbp::kTarget, 3);
        pvar_write_u32(field.ctx.table, 1, gbp::kLead, 1);
        pvar_write_f32(field.ctx.table, 1, gbp::kCruise, gbh::w(0.01f));
    };
    fresh();
    for (auto _ : state) {
        field.ctx.frame = ++tick;
        // 314 steps of 0.02 make 6.28 radians, nearly a full turn, so the target goes round
        // without a visible jump when the count wraps.
        const float a = 0.02f * static_cast<float>(tick % 314);
        field.place(2, 130 + 10 * std::cos(a), 130 + 10 * std::sin(a), 12);
        // A burst or long flight is replaced before the update, so the timed call has a live
        // missile to move. The refill itself falls inside the timed loop.
        if (field.gone(1) || tick % 90 == 0) fresh();
        giant_missile_update(field.ctx, 1);
        benchmark::DoNotOptimize(field.ctx.table.records.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GiantMissileFlight)->Unit(benchmark::kMicrosecond);

void BM_GiantMissilePick(benchmark::State& state) {
    constexpr uint16_t kBenchLockable = 77;
    // Rows 0 and 1 for the hero and the owner, then 64 lockables in rows 2 to 65.
    test::RaroviArena field(66);
    field.hero_at(100, 100, 8);
    MobySpawnTemplate lockable;
    lockable.kind_word = 5;
    field.level.level.classes->templates[kBenchLockable] = lockable;
    for (uint64_t k = 0; k < 64; ++k) {
        const uint64_t row = 2 + k;
        MobyRecord& m = field.moby(row);
        m.class_id = kBenchLockable;
        m.state = 1;
        m.flags = 0x1000 | 0x20;
        m.hero_candidate = 1;
        // An offset word of 8, then a 32-byte block at 8. Byte 10 of the block is the radius, here
        // 0 to 15.
        m.pvars.assign(40, 0);
        pvar_write_u32(field.ctx.table, row, 0, 8);
        m.pvars[8 + 10] = static_cast<uint8_t>(k % 16);
        // An 8 by 8 grid 7 units apart: row 2 stands at (102, 90), row 65 at (151, 139).
        field.place(row, 102 + static_cast<float>(k % 8) * 7, 90 + static_cast<float>(k / 8) * 7, 10);
        field.game().flagged_mobys.push_back(row);
    }
    for (auto _ : state) {
        // The cone is 20 degrees in radians. The aim is not of unit length and heads about 18
        // degrees off the x axis, into the grid.
        const GiantMissilePick pick = giant_missile_pick_target(field.ctx, 0.34906584f, true, 1, {101, 101, 10},
                                                                {0.3f, 0.1f, 0.0f}, 0.5f);
        benchmark::DoNotOptimize(pick);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GiantMissilePick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
