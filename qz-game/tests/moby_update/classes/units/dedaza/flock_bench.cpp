// A flock of 32 members round its circling leader, one tick of the leader's
// update, which steers them all (target: under 200 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/flock.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

void BM_DedazaFlock32(benchmark::State& state) {
    namespace fp = dedaza_flock_pvar;
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 40);
    MobyRecord& leader = level.table.records[1];
    leader.class_id = kDedazaFlockLeaderClass;
    leader.state = 1;
    leader.position = {w(100.0f), w(200.0f), w(50.0f), w(0.0f)};
    leader.pvars.assign(fp::kBlock, 0);
    pvar_write_u32(level.table, 1, fp::kCount, 32);
    pvar_write_f32(level.table, 1, fp::kRadius, w(8.0f));
    pvar_write_u32(level.table, 1, fp::kPath, 0xFFFFFFFFu);
    level.view_position = leader.position;
    uint64_t frame = 1;
    {
        ServicesContext ctx = level.context(frame);
        dedaza_flock_update(ctx, 1);
    }
    for (MobyRecord& m : level.table.records)
        if (m.class_id == kDedazaFlockMemberClass) m.flags = 0;
    // Spread the flock for a second before timing.
    for (int i = 0; i < 60; ++i) {
        ServicesContext ctx = level.context(++frame);
        dedaza_flock_update(ctx, 1);
    }
    for (auto _ : state) {
        ServicesContext ctx = level.context(++frame);
        dedaza_flock_update(ctx, 1);
        benchmark::DoNotOptimize(level.table.records.data());
    }
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_DedazaFlock32)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
