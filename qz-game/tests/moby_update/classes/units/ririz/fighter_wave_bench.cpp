// The fighter's wave draw hook, one frame (target: under 5 µs).
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/fighter_wave.hpp"

namespace qz::game {
namespace {

// Times only wave_draw_hook: the table, the block and the game state are built once before the
// loop. The block's centre stays zero while each point has z = 1, so no point lies on the centre.
void BM_FighterWaveDrawHook(benchmark::State& state) {
    MobyArray table;
    table.records.resize(1);
    table.records[0].pvars.assign(fighter_wave_pvar::kBlock, 0);
    for (uint64_t k = 0; k < kFighterWavePoints; ++k) {
        // Distinct points and offsets, with an intensity of t / 15 that starts at 0 and reaches 1
        // at point 15.
        const float t = static_cast<float>(k);
        pvar_write_vec4(table, 0, fighter_wave_pvar::kPoints + 16 * k,
                        {Ps2Float::from_host(t), Ps2Float::from_host(2.0f - 0.1f * t), Ps2Float::from_host(1.0f),
                         Ps2Float::from_host(t / 15.0f)});
        pvar_write_f32(table, 0, fighter_wave_pvar::kOffsets + 4 * k, Ps2Float::from_host(0.01f * t));
    }
    auto game = std::make_unique<GameState>();
    for (auto _ : state) {
        auto batch = wave_draw_hook(table, *game, 0);
        // Keeps the compiler from dropping a result nobody reads, and the work with it.
        benchmark::DoNotOptimize(batch);
    }
    // One call yields 30 quads, so the rate reported is quads per second.
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_FighterWaveDrawHook)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
