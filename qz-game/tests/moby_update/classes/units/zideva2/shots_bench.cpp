// The level-18 ring bomb's wall hook: four bands of 36 segments, 144 quads
// (target: under 8 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

// Times one call of vuduza_shots_ring_hook on a spreading ring that is set up once and not ticked,
// so the loop builds the same wall again; DoNotOptimize keeps the otherwise unread batch from
// being dropped.
void BM_VuduzaRingWallHook(benchmark::State& state) {
    test::Zideva2Arena arena;
    constexpr uint64_t kRow = 14;
    MobyRecord& ring = arena.m(kRow);
    ring.class_id = kVuduzaRingClass;
    ring.state = 2;
    ring.pvars.assign(64, 0);
    // Sixty growth steps lie between radius 4 and the maximum of 10, more than the last twenty
    // over which the wall fades.
    pvar_write_f32(arena.level.table, kRow, vuduza_ring_pvar::kRadius, Ps2Float::from_host(4.0f));
    pvar_write_f32(arena.level.table, kRow, vuduza_ring_pvar::kGrowth, Ps2Float::from_host(0.1f));
    pvar_write_f32(arena.level.table, kRow, vuduza_ring_pvar::kMaxRadius, Ps2Float::from_host(10.0f));
    for (auto _ : state) {
        auto batch = vuduza_shots_ring_hook(arena.level.table, arena.level.game, kRow);
        benchmark::DoNotOptimize(batch);
    }
    state.SetItemsProcessed(state.iterations() * 144);
}
BENCHMARK(BM_VuduzaRingWallHook)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
