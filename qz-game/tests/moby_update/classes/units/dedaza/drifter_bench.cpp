// Twenty level-4 drifters alive over a floor, one tick of their updates
// (target: under 40 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/drifter.hpp"
#include "qz-game/tests/support/dedaza_units.hpp"

namespace qz::game {
namespace {

void BM_Drifters20(benchmark::State& state) {
    namespace dp = dedaza_drifter_pvar;
    constexpr uint64_t kDrifters = 20;
    test::DrifterField field(kDrifters);
    // Started and put into long lives, so that every tick is a living one.
    for (uint64_t k = 1; k <= kDrifters; ++k) {
        field.tick(k);
        pvar_write_u32(field.level.table, k, dp::kLeft, 0);
        field.tick(k);
        pvar_write_u32(field.level.table, k, dp::kLength, 1u << 30);
        pvar_write_u32(field.level.table, k, dp::kLeft, 1u << 30);
    }
    for (auto _ : state) {
        field.tick_all();
        benchmark::DoNotOptimize(field.level.table.records.data());
    }
    state.SetItemsProcessed(state.iterations() * kDrifters);
}
BENCHMARK(BM_Drifters20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
