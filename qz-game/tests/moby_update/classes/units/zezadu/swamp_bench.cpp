// The swamp creature's tick frame, eight ticks a frame as for eight
// creatures (target: under 40 us): the target search, the hunting test,
// the depth probe and the splash probe against a sheet of water, the
// splash's draws and puffs, with a hero in the hunting region.
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/swamp.hpp"
#include "qz-game/tests/support/swamp_pool.hpp"

namespace qz::game {
namespace {

void BM_SwampCreatureEightTicks(benchmark::State& state) {
    test::SwampPool pool;
    pool.surface_at(8.2f);
    pool.water_sheet();
    pool.tick();
    pool.head_raised();
    pool.place(test::kSwampPoolRow, 136, 136, 7.6f);
    pool.hero_at(140, 138, 8);
    uint64_t frame = 0;
    for (auto _ : state) {
        for (int k = 0; k < 8; ++k) {
            pool.ctx.frame = frame++;
            zezadu_swamp_tick(pool.ctx, test::kSwampPoolRow, pool.states);
        }
        pool.states.calls.clear();
    }
    benchmark::DoNotOptimize(pool.ctx.seed);
}
BENCHMARK(BM_SwampCreatureEightTicks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
