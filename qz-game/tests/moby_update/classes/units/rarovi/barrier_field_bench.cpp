// A barrier field standing up with the hero's look point on its face: one
// tick of its update (the hum kept, 16 sparkle motes with their draws, the
// contact point, the shimmer's call; target: under 20 us), and its shimmer
// hook's six layers (target: under 5 us). The mote pool is emptied, untimed,
// before it would fill.
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/barrier_field.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

struct BarrierBenchField {
    test::RaroviArena field{4};
    ParticleSystem pool;
    BarrierBenchField() {
        field.ctx.particles = &pool;
        field.ctx.seed = 0x7a31u;
        field.barrier(1, 100, 100, 8, -1, 5, 0.3f);
        field.hero_at(103, 101, 8);
        field.ctx.hero.look_point = creature_host::point(103, 101, 10, 1);
        rarovi_barrier_field_update(field.ctx, 1);
    }
};

void BM_RaroviBarrierFieldTick(benchmark::State& state) {
    BarrierBenchField b;
    const ParticleSystem fresh = b.pool;
    uint64_t tick = 1;
    rarovi_barrier_field_update(b.field.ctx, 1);
    if (b.field.moby(1).state != barrier_field_state::kUp || b.pool.created_count != 16) {
        state.SkipWithError("the barrier is not up or throws no motes");
        return;
    }
    for (auto _ : state) {
        b.field.ctx.frame = ++tick;
        b.field.game().deferred.calls.clear();
        b.field.game().moby_events.clear();
        rarovi_barrier_field_update(b.field.ctx, 1);
        benchmark::DoNotOptimize(b.field.ctx.table.records.data());
        if (b.pool.created_count > kParticlePoolSize - 16) {
            state.PauseTiming();
            b.pool = fresh;
            state.ResumeTiming();
        }
    }
    if (b.pool.pool_full_count != 0) state.SkipWithError("the mote pool filled");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaroviBarrierFieldTick)->Unit(benchmark::kMicrosecond);

void BM_RaroviBarrierFieldShimmer(benchmark::State& state) {
    BarrierBenchField b;
    uint64_t frame = 0;
    for (auto _ : state) {
        b.field.game().run_frame = ++frame;
        FxBatches layers = barrier_field_shimmer(b.field.ctx.table, b.field.game(), 1);
        benchmark::DoNotOptimize(layers.data());
    }
    if (barrier_field_shimmer(b.field.ctx.table, b.field.game(), 1).size() != 6) state.SkipWithError("no layers");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaroviBarrierFieldShimmer)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
