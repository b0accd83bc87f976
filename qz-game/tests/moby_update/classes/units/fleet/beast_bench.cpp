// Eight level-17 beasts around their home region, the hero circling through
// it: one tick of their updates (target: under 30 us per tick).
#include <benchmark/benchmark.h>

#include <cmath>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/beast.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/fleet_beasts.hpp"

namespace qz::game {
namespace {

void BM_FleetBeasts8(benchmark::State& state) {
    constexpr uint64_t kBeasts = 8;
    test::FleetBeastArena field(static_cast<int>(kBeasts));  // rows 1..8
    for (uint64_t k = 0; k < kBeasts; ++k)
        field.beast(k + 1, 102.0f + 6.0f * static_cast<float>(k % 4), k < 4 ? 104.0f : 120.0f);
    uint64_t tick = 0;
    const auto run = [&] {
        field.ctx.frame = ++tick;
        const float a = 0.01f * static_cast<float>(tick % 628);
        field.hero_at(112 + 10 * std::cos(a), 112 + 10 * std::sin(a));
        field.game().deferred.calls.clear();
        for (uint64_t s = 1; s <= kBeasts; ++s) {
            if (field.gone(s)) continue;
            fleet_beast_update(field.ctx, s);
            if (!field.gone(s)) moby_anim_advance(field.ctx, s);
        }
    };
    for (int t = 0; t < 120; ++t) run();  // past the setup, into the taunts and charges
    for (auto _ : state) {
        run();
        benchmark::DoNotOptimize(field.ctx.table.records.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBeasts));
}
BENCHMARK(BM_FleetBeasts8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
