// A wheel beam mover standing at the top of its wheel, its ray striking a
// stander below and stopped by the floor: one tick of its update, its hit, its level query, its 40 sparks and its
// ribbon's call (target: under 25 us). The spark pool is emptied, untimed,
// before it would fill.
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/beam_mover.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

void BM_RaroviBeamMover(benchmark::State& state) {
    test::RaroviArena field(4);
    ParticleSystem pool;
    field.ctx.particles = &pool;
    field.ctx.seed = 0x51c3u;
    field.game().current_level = 15;
    field.hero_at(150, 150, 8);
    MobyRecord& m = field.moby(1);
    m.class_id = kBeamMoverClass;
    m.state = 0;
    field.place(1, 100, 100, 12);
    m.pvars.assign(beam_mover_pvar::kBlock, 0);
    pvar_write_u32(field.ctx.table, 1, beam_mover_pvar::kKind, 0);
    pvar_write_f32(field.ctx.table, 1, beam_mover_pvar::kRadius, Ps2Float::from_host(3.0f));
    pvar_write_f32(field.ctx.table, 1, beam_mover_pvar::kPhase, Ps2Float::from_host(0.0f));
    pvar_write_f32(field.ctx.table, 1, beam_mover_pvar::kSpeed, Ps2Float::from_host(0.0f));
    field.moby(2).class_id = 77;
    field.stand(2, 100, 100, 11);
    field.moby(2).state = 1;
    const ParticleSystem fresh = pool;
    uint64_t tick = 0;
    // Placed in the first tick; the ray strikes the stander, the floor stops
    // it; 40 sparks a tick.
    for (; tick < 2; ++tick) {
        field.moby(2).damage_slot = 255;
        rarovi_beam_mover_update(field.ctx, 1);
    }
    if (pvar_read_word(field.ctx.table, 1, beam_mover_pvar::kRayEnd + 12).bits != 0 || pool.created_count != 80 ||
        !damage_current_entry(field.ctx.table, field.game().damage_table, 2)) {
        state.SkipWithError("the ray does not strike, is not stopped or throws no sparks");
        return;
    }
    for (auto _ : state) {
        field.ctx.frame = ++tick;
        field.game().deferred.calls.clear();
        field.moby(2).damage_slot = 255;
        rarovi_beam_mover_update(field.ctx, 1);
        benchmark::DoNotOptimize(field.ctx.table.records.data());
        if (pool.created_count > kParticlePoolSize - 40) {
            state.PauseTiming();
            pool = fresh;
            state.ResumeTiming();
        }
    }
    if (pool.pool_full_count != 0) state.SkipWithError("the spark pool filled");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaroviBeamMover)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
