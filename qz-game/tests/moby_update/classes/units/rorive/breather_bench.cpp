// The breathers' share of a tick: eight breathers on the U-shaped territory
// with its 32-point waypoint graph, chasing the hero across the notch, so
// that every waypoint search (one tick in four per breather, staggered by
// row) goes round it; the approach alone and the whole update (target:
// under 0.1 ms a tick for the eight).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/breather.hpp"
#include "qz-game/tests/support/breather_territory.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kBreBenchCount = 8;

// Rows 1..8 started in the left arm and the base, the hero in the right arm.
void breather_bench_field(test::BreatherTerritory& r) {
    r.hero_at(120, 115);
    for (uint64_t k = 1; k <= kBreBenchCount; ++k) {
        const bool arm = k <= 4;
        const float x = arm ? 87.0f + float(k % 2) * 5.0f : 88.0f + float(k) * 3.0f;
        r.breather(k, x, arm ? 102.0f + float(k) * 4.0f : 90.0f);
        r.f32(k, breather_pvar::kRangeBase, 60.0f);
        rorive_breather_update(r.ctx, k);
    }
}

void BM_BreathersApproach8(benchmark::State& state) {
    test::BreatherTerritory r(kBreBenchCount + 1);
    breather_bench_field(r);
    uint64_t frame = 0;
    for (auto _ : state) {
        r.ctx.frame = frame++;
        for (uint64_t k = 1; k <= kBreBenchCount; ++k)
            breather_approach_step(r.ctx, k, 0.35f, {120, 115, 8, 1});
        benchmark::DoNotOptimize(r.moby(1).position);
    }
}
BENCHMARK(BM_BreathersApproach8)->Unit(benchmark::kMicrosecond);

// The whole update in the chase, the state put back whenever it left it.
void BM_BreathersUpdate8(benchmark::State& state) {
    test::BreatherTerritory r(kBreBenchCount + 1);
    breather_bench_field(r);
    uint64_t frame = 0;
    for (auto _ : state) {
        r.ctx.frame = frame++;
        for (uint64_t k = 1; k <= kBreBenchCount; ++k) {
            if (r.moby(k).state != breather_state::kChase) r.moby(k).state = breather_state::kChase;
            rorive_breather_update(r.ctx, k);
        }
        benchmark::DoNotOptimize(r.moby(1).position);
    }
}
BENCHMARK(BM_BreathersUpdate8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
