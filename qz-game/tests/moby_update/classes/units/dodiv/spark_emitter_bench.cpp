// The spark emitter throwing 40 sparks in one tick (target: under 40 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/spark_emitter.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// Times one emitter update that throws 40 sparks, in microseconds. The level and emitter are built
// once, outside the timed loop, so each iteration covers only emptying the spark list, making a
// context for the next frame and the update itself.
void BM_DodivSparks40(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 2);
    level.game.current_level = 10;
    MobyRecord& e = level.table.records[1];
    e.class_id = 1240;
    e.state = 1;
    // The block must have its full size before the writes below, which store into it by offset.
    e.pvars.assign(dodiv_sparks_pvar::kBlock, 0);
    e.rotation = {Ps2Float::from_host(0.0f), Ps2Float::from_host(0.4f), Ps2Float::from_host(1.2f), {}};
    pvar_write_f32(level.table, 1, dodiv_sparks_pvar::kSizeFactor, Ps2Float::from_host(1.0f));
    pvar_write_f32(level.table, 1, dodiv_sparks_pvar::kLifeSeconds, Ps2Float::from_host(0.5f));
    pvar_write_u32(level.table, 1, dodiv_sparks_pvar::kPerTick, 40);
    pvar_write_f32(level.table, 1, dodiv_sparks_pvar::kSideSpread, Ps2Float::from_host(0.2f));
    pvar_write_f32(level.table, 1, dodiv_sparks_pvar::kHeightSpread, Ps2Float::from_host(0.3f));
    uint64_t frame = 1;
    for (auto _ : state) {
        // Without this the list would grow by 40 records an iteration. clear keeps the vector's
        // capacity, so later iterations reuse the same storage.
        level.rig->particles.type64.clear();
        ServicesContext ctx = level.context(frame++);
        dodiv_sparks_update(ctx, 1);
        benchmark::DoNotOptimize(level.rig->particles.type64.data());
    }
    // Reports a rate in sparks, not ticks.
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_DodivSparks40)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
