// Four dodiv drones (two firing, two pausing, hovering on their path) and
// eight of their shots in flight, one tick of their updates (target: under
// 30 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/dodiv_drones.hpp"

namespace qz::game {
namespace {

void BM_DodivDrones4Shots8(benchmark::State& state) {
    test::DroneArena r(true, 12);
    r.hero_at(112, 104);
    for (uint64_t d = 1; d <= 4; ++d) {
        r.drone(d);
        dodiv_drone_update(r.ctx, d);
        r.moby(d).state = d <= 2 ? dodiv_drone_state::kFiring : dodiv_drone_state::kPause;
        r.set_i(d, dodiv_drone_pvar::kTimer, 1 << 30);
        r.set_i(d, dodiv_drone_pvar::kArea, test::kDroneArea);
    }
    const auto launch = [&r] {
        for (uint64_t s = 5; s <= 12; ++s)
            r.shot(s, 90, 90 + 4.0f * static_cast<float>(s), 12, 0.5333f, 0.01f, 0, -5000, 0, 1 << 30);
    };
    launch();
    uint64_t n = 0;
    for (auto _ : state) {
        ++r.ctx.frame;
        for (uint64_t d = 1; d <= 4; ++d) dodiv_drone_update(r.ctx, d);
        for (uint64_t s = 5; s <= 12; ++s) dodiv_drone_shot_update(r.ctx, s);
        if (++n % 100 == 0) {
            state.PauseTiming();
            launch();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(r.ctx.table.records.data());
    }
    state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_DodivDrones4Shots8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
