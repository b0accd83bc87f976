// A sweeping plume jet's tick on the creature arena, the hero near enough to
// see its plume: the sound check, two particles and four damage segments
// (target: under 15 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/plume_jet.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

void BM_PlumeJetSweepTick(benchmark::State& state) {
    namespace pp = plume_jet_pvar;
    test::UnitArena r(4);
    ParticleSystem pool;
    r.run.install(r.ctx, &pool);
    MobyRecord& m = r.moby(1);
    m.class_id = kPlumeJetClass;
    m.state = plume_jet_state::kSetup;
    m.pvars.assign(pp::kBlock, 0);
    r.place(1, 110, 110, 9);
    pvar_write_u32(r.ctx.table, 1, pp::kSweepMode, 1);
    pvar_write_f32(r.ctx.table, 1, pp::kAmplitude, test::f32(30.0f));
    pvar_write_f32(r.ctx.table, 1, pp::kPeriod, test::f32(2.0f));
    pvar_write_u32(r.ctx.table, 1, pp::kCuboid, uint32_t(test::kUnitCuboidA));
    r.moby(2).class_id = 500;
    r.place(2, 112.5f, 110.0f, 9.0f);
    r.solid(2, 0.3f);
    r.hero_at(104, 110);
    plume_jet_update(r.ctx, 1);
    for (auto _ : state) {
        plume_jet_update(r.ctx, 1);
        benchmark::DoNotOptimize(r.moby(1).rotation);
    }
}
BENCHMARK(BM_PlumeJetSweepTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
