// One tick of 12 rerer burrowers (target under 100 us): two packs of six on
// the rerer field, two of each buried, with the hero among them; a second
// of warm-up in so that the packs have erupted, chase and bite. The table,
// the game state and the seed are put back between ticks.
#include <chrono>

#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/burrower.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kRererBurrowerBenchCount = 12;

struct RererBurrowerBenchPacks : test::UnitArena {
    RererBurrowerBenchPacks() : UnitArena(static_cast<int>(kRererBurrowerBenchCount)) {
        run.particles.log = nullptr;
        run.sound.log = nullptr;
        rerer_field();
        burrower_pack(1, 4);
        burrower_pack(7, 5);
        for (uint64_t row = 1; row <= kRererBurrowerBenchCount; ++row) moby(row).always_active = 1;
        hero_at(112, 112, 30);
        for (uint64_t t = 0; t < 60; ++t) {
            ctx.frame = t + 1;
            for (uint64_t row = 1; row <= kRererBurrowerBenchCount; ++row) {
                if (ctx.table[row].state >= 128) continue;
                rerer_burrower_update(ctx, row);
                if (ctx.table[row].state < 128) moby_anim_advance(ctx, row);
            }
        }
    }
};

void BM_RererBurrowerUpdate12(benchmark::State& state) {
    RererBurrowerBenchPacks packs;
    const MobyArray pristine = packs.ctx.table;
    const GameState pristine_game = packs.game();
    const uint32_t seed = packs.ctx.seed;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t row = 1; row <= kRererBurrowerBenchCount; ++row)
            if (packs.ctx.table[row].state < 128) rerer_burrower_update(packs.ctx, row);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(packs.ctx.table.records.data());
        packs.ctx.table = pristine;
        packs.game() = pristine_game;
        packs.ctx.seed = seed;
    }
}
BENCHMARK(BM_RererBurrowerUpdate12)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
