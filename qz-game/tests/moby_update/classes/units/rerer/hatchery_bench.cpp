// A hatchery of twelve children, one tick while it releases (the target
// step, the release timer and now and then a release with its puff of
// fourteen particles) (target: under 10 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/classes/units/rerer/hatchery.hpp"
#include "qz-game/tests/support/rerer_hatcheries.hpp"

namespace qz::game {
namespace {

void BM_RererHatcheryTwelveChildren(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        test::RererHatcheryLevel rig;
        rig.tick();
        rig.hero_at(55, 50, 5);
        rig.tick();
        rig.tick();
        rig.wrap(true);
        rig.tick();
        rig.wrap(false);
        state.ResumeTiming();
        for (int t = 0; t < 40; ++t) rig.tick();  // one release and 39 waits
        benchmark::DoNotOptimize(rig.level.seed);
    }
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_RererHatcheryTwelveChildren)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
