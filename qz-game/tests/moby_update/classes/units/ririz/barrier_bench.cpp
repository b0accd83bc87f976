// The barrier beams hook with all nine copies of the four beams, one frame
// (target: under 0.15 ms).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/barrier.hpp"

namespace qz::game {
namespace {

// Steps the beams 60 times before the timed loop, so the hook works on beams already in motion and
// the stepping is not measured. The table and the game state are built once and shared by the
// iterations.
void BM_BarrierBeamsHook(benchmark::State& state) {
    MobyArray table;
    table.records.resize(1);
    table.records[0].pvars.assign(barrier_pvar::kBlock, 0);
    table.records[0].rotation = {Ps2Float::from_host(0.3f), Ps2Float::from_host(0.0f), Ps2Float::from_host(1.1f),
                                 Ps2Float::from_host(0.0f)};
    auto game = std::make_unique<GameState>();
    uint32_t seed = 3;
    for (int i = 0; i < 60; ++i)
        beam_set_step(game->barrier_beams, seed, 5.0f, Ps2Float::from_host(0.0066666673f), 45, 1);
    for (auto _ : state) {
        auto batch = barrier_beams_hook(table, *game, 0);
        benchmark::DoNotOptimize(batch);
    }
    // Counts 9 * 4 * 29 = 1044 items for each call of the hook.
    state.SetItemsProcessed(state.iterations() * 9 * 4 * 29);
}
// Shown in microseconds, so the target reads as 150.
BENCHMARK(BM_BarrierBeamsHook)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
