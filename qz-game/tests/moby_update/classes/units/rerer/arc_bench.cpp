// One arc tick with its four bolts of 70 points, the beam's ray and the
// draw hook's 552 quads (target: under 40 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/classes/units/rerer/arc.hpp"
#include "qz-game/tests/support/rerer_arcs.hpp"

namespace qz::game {
namespace {

void BM_RererArcTickAndBolts(benchmark::State& state) {
    test::RererArcLevel rig;
    rig.add_victim();
    for (int k = 0; k < 60; ++k) rig.tick();
    for (auto _ : state) {
        rig.level.game.deferred.calls.clear();
        rig.level.game.damage_table = {};
        rig.tick();
        const auto batch = rerer_arc_bolts(rig.level.table, rig.level.game, test::kArcSlot);
        benchmark::DoNotOptimize(batch);
    }
}
BENCHMARK(BM_RererArcTickAndBolts)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
