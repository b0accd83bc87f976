// The bot pad hologram hook for four pads, one frame (target: under 10 µs).
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/bot_pad.hpp"

namespace qz::game {
namespace {

// Times one hook call for each of four pads as a single iteration, so the reported time is that of
// a whole frame. The table and game state are built once before the loop, which keeps their setup
// out of the measurement.
void BM_BotPadHologramFourPads(benchmark::State& state) {
    MobyArray table;
    table.records.resize(4);
    for (uint64_t s = 0; s < 4; ++s) {
        table.records[s].pvars.assign(bot_pad_pvar::kBlock, 0);
        // Each pad gets its own words: slot 2 has scroll 0.3, phase 0.6 and facing 0.9.
        const float v = 0.1f * static_cast<float>(s + 1);
        pvar_write_f32(table, s, bot_pad_pvar::kScroll, Ps2Float::from_host(v));
        pvar_write_f32(table, s, bot_pad_pvar::kRingPhase, Ps2Float::from_host(2 * v));
        pvar_write_f32(table, s, bot_pad_pvar::kStrength, Ps2Float::from_host(0.75f));
        pvar_write_f32(table, s, bot_pad_pvar::kFacing, Ps2Float::from_host(3 * v));
    }
    auto game = std::make_unique<GameState>();
    for (auto _ : state) {
        for (uint64_t s = 0; s < 4; ++s) {
            auto batches = bot_pad_hologram_hook(table, *game, s);
            benchmark::DoNotOptimize(batches);
        }
    }
    // Items are pads, so the item rate is per pad while the time stays per frame.
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_BotPadHologramFourPads)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
