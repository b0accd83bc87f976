// The shock pool: a tick that strikes the swimming hero (the fog flash, the
// bolt record laid and stepped with its sparks, the hit; target: under
// 30 us) and the bolt's effect hook over the stepped record (target: under
// 40 us). The table and game state are put back between ticks, untimed.
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/shock_pool.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

struct SpoolBenchField : test::RaroviArena {
    ParticleSystem pool;
    SpoolBenchField() : RaroviArena(4) {
        ctx.particles = &pool;
        ctx.hero_found = true;
        ctx.hero_slot = 0;
        shock_pool_room();
        shock_pool(1, 10.0f);
        hero_at(136, 136, 8);
        ctx.hero.state_kind = 18;
        ctx.seed = 0x5eed1u;
        rarovi_shock_pool_update(ctx, 1);  // armed: state 1
    }
};

void BM_RaroviShockPoolStrikeTick(benchmark::State& state) {
    SpoolBenchField field;
    const std::vector<MobyRecord> table = field.ctx.table.records;
    const GameState game = field.game();
    const ParticleSystem fresh = field.pool;
    for (auto _ : state) {
        rarovi_shock_pool_update(field.ctx, 1);
        benchmark::DoNotOptimize(field.game().bolt_record);
        state.PauseTiming();
        field.ctx.table.records = table;
        field.game() = game;
        field.pool = fresh;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaroviShockPoolStrikeTick)->Unit(benchmark::kMicrosecond);

void BM_RaroviShockPoolBoltHook(benchmark::State& state) {
    SpoolBenchField field;
    rarovi_shock_pool_update(field.ctx, 1);  // a strike lays and steps the bolt
    shock_pool_frame_hook(field.ctx, 1);
    for (auto _ : state) {
        FxBatches batches = shock_pool_bolt_fx(field.game());
        benchmark::DoNotOptimize(batches.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaroviShockPoolBoltHook)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
