// A fire pod bursting with its 15 fireballs in flight, the live ones
// trailing: one tick of the pod and every fireball, target under 40 us of
// the 16.7 ms tick.
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fire_pod.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

// Walks the rows in slot order, so a fireball thrown into a slot above its pod's already flies in
// the same tick, while one in a lower slot waits for the next. The state is tested before the
// class, so a removed row is skipped whatever class id it holds.
void fire_pod_bench_tick(ServicesContext& ctx) {
    for (uint64_t s = 0; s < ctx.table.size(); ++s) {
        if (ctx.table[s].state >= moby_state::kRemovedStatic) continue;
        if (ctx.table[s].class_id == kZidediFirePodClass) zidedi_fire_pod_update(ctx, s);
        else if (ctx.table[s].class_id == kZidediFireballClass) zidedi_fire_pod_fireball_update(ctx, s);
    }
}

void BM_ZidediFirePodBurst(benchmark::State& state) {
    test::ZidediCreatureField r(4);
    ParticleSystem particles;
    r.ctx.particles = &particles;
    r.hero_at(130, 140);
    r.fire_pod(4, 100, 100, 2.0f);
    // Strength 2 against health 2 leaves 0, which is enough to burst the pod on the next tick.
    r.hit(4, 2.0f, true);
    DamageRecord& hit = r.game().damage_table.records.at(r.moby(4).damage_slot);
    hit.byte_a = 1;
    fire_pod_bench_tick(r.ctx);
    for (int t = 0; t < 2; ++t) fire_pod_bench_tick(r.ctx);
    // Taken three ticks in, the burst and two of flight; putting table and seed back makes each
    // iteration time the same fourth tick.
    const MobyArray start = r.ctx.table;
    const uint32_t seed = r.ctx.seed;
    for (auto _ : state) {
        fire_pod_bench_tick(r.ctx);
        state.PauseTiming();
        r.ctx.table = start;
        r.ctx.seed = seed;
        // Emptied off the clock, so that output does not pile up across iterations.
        r.game().damage_table = {};
        r.game().moby_events.clear();
        r.run.particles.type02.clear();
        r.run.particles.type52.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZidediFirePodBurst)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
