// Eight level-16 troopers of one group on patrol, one tick each with the
// group's glow list (target: under 60 us). The table and game state are put
// back between ticks, untimed.
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper.hpp"
#include "qz-game/tests/support/vazida_level.hpp"

namespace qz::game {
namespace {

// Builds a settled group whose state the benchmark can copy and put back. Row % 3 gives the kind,
// so rows 3 and 6 are kind 0, rows 1, 4 and 7 kind 1, and rows 2, 5 and 8 kind 2. The first update
// is each trooper's start and leaves it dormant, so the wake state is written after it.
struct TrooperBenchField : test::VazidaLevel {
    TrooperBenchField() {
        ctx.seed = 0x5eed6u;
        hero_at(106, 118, 8);
        for (uint64_t row = 1; row <= 8; ++row) {
            const int32_t kind = static_cast<int32_t>(row % 3);
            trooper(row, kind, 100 + static_cast<float>(row), 105 + static_cast<float>(row % 2),
                    kind == 1 ? test::kVazidaRollPath : test::kVazidaPostPath);
        }
        group(7, {1, 2, 3, 4, 5, 6, 7, 8});
        for (uint64_t row = 1; row <= 8; ++row) {
            vazida_trooper_update(ctx, row);
            moby(row).state = vazida_trooper_state::kWake;
        }
        for (int k = 0; k < 120; ++k) {
            ++ctx.frame;
            for (uint64_t row = 1; row <= 8; ++row) vazida_trooper_update(ctx, row);
        }
        // The warm-up queued glow calls that nothing here runs; a full list would take no more.
        game().deferred.calls.clear();
    }
};

void BM_VazidaTroopersTick(benchmark::State& state) {
    TrooperBenchField field;
    const std::vector<MobyRecord> table = field.ctx.table.records;
    const GameState game = field.game();
    // A copy, because the loop assigns the whole game state.
    const std::vector<uint16_t> members = *field.game().groups.groups[7];
    for (auto _ : state) {
        // The frame is not put back, so the group pass finds an old stamp and runs in every
        // iteration.
        ++field.ctx.frame;
        for (uint64_t row = 1; row <= 8; ++row) vazida_trooper_update(field.ctx, row);
        benchmark::DoNotOptimize(vazida_trooper_glow_items(members, field.ctx.table));
        state.PauseTiming();
        field.ctx.table.records = table;
        field.game() = game;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_VazidaTroopersTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
