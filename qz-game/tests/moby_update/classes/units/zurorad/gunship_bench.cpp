// A class-444 gunship with its 33 parts, one tick of it flying its combat
// path and pinning its parts, and one on patrol (target: under 60 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/classes/units/zurorad/gunship.hpp"
#include "qz-game/tests/support/gunship_field.hpp"

namespace qz::game {
namespace {

void gunship_bench_run(benchmark::State& state, bool combat) {
    test::GunshipField f = test::gunship_set_up_field(kGunshipLargeClass);
    if (combat) {
        f.m(test::kGunshipRow).state = gunship_state::kEnterCombat;
        f.tick();
    }
    for (auto _ : state) f.tick();
    state.counters["parts"] = static_cast<double>(f.parts_named());
}

void BM_GunshipLargeCombatTick(benchmark::State& state) { gunship_bench_run(state, true); }
void BM_GunshipLargePatrolTick(benchmark::State& state) { gunship_bench_run(state, false); }
BENCHMARK(BM_GunshipLargeCombatTick);
BENCHMARK(BM_GunshipLargePatrolTick);

}  // namespace
}  // namespace qz::game
