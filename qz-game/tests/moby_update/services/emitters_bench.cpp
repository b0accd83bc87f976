// Four groups of particle chains from one moby, with the particle system of
// the test rig (target: under 20 us a call).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

void BM_MobyEmitParticleChains(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    level.table.records[1].position = {Ps2Float::from_host(10.0f), Ps2Float::from_host(20.0f),
                                       Ps2Float::from_host(30.0f), ps2::kOne};
    ServicesContext ctx = level.context(5);
    level.rig->particles.log = nullptr;  // the fake records nothing but the records
    for (auto _ : state) {
        level.rig->particles.type02.clear();  // the recording fake keeps what it is handed
        moby_emit_particle_chains(ctx, 1, 16, 4, false);
        benchmark::DoNotOptimize(ctx.seed);
    }
}
BENCHMARK(BM_MobyEmitParticleChains)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
