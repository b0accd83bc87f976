// Two level-16 chasers hunting the hero in their territory, one tick each
// (target: under 50 us a tick with the level's other small units). The
// table and game state are put back between ticks, untimed.
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/chaser.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

struct ChaserBenchField : test::UnitArena {
    ChaserBenchField() : UnitArena(3) {
        ctx.seed = 0x5eed4u;
        game().current_level = 16;
        animated(kVazidaChaserClass, 8, 30);
        hero_at(116, 112, 8);
        for (uint64_t row : {uint64_t{1}, uint64_t{2}}) {
            MobyRecord& m = moby(row);
            m.class_id = kVazidaChaserClass;
            m.state = 0;
            m.always_active = 1;
            m.pvars.assign(vazida_chaser_pvar::kBlock, 0);
            place(row, 104 + 4.0f * static_cast<float>(row), 110, 8);
            for (size_t k = 0; k < 16; ++k) m.matrix[k] = creature_host::w(k % 5 == 0 ? 1.0f : 0.0f);
            vazida_chaser_update(ctx, row);  // at home
            vazida_chaser_update(ctx, row);  // the chase begins
        }
    }
};

void BM_VazidaChasersTick(benchmark::State& state) {
    ChaserBenchField field;
    const std::vector<MobyRecord> table = field.ctx.table.records;
    const GameState game = field.game();
    for (auto _ : state) {
        vazida_chaser_update(field.ctx, 1);
        vazida_chaser_update(field.ctx, 2);
        benchmark::DoNotOptimize(field.ctx.table.records.data());
        state.PauseTiming();
        field.ctx.table.records = table;
        field.game() = game;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_VazidaChasersTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
