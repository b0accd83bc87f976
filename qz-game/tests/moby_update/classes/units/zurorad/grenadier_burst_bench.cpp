// The grenadier's death burst: one tick of 172 smoke particles and 28 puffs
// into a particle system (target: under 150 us of the 16.7 ms tick).
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-game/src/moby_update/classes/units/zurorad/grenadier_burst.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/grenadier_field.hpp"

namespace qz::game {
namespace {

void BM_GrenadierDeathBurst(benchmark::State& state) {
    test::GrenadierField f;
    f.tick();
    auto system = std::make_unique<ParticleSystem>();
    f.ctx.particles = system.get();
    const MobyRecord kept = f.grenadier();
    for (auto _ : state) {
        state.PauseTiming();
        f.grenadier() = kept;
        *system = ParticleSystem{};
        f.run.particles.type23.clear();
        state.ResumeTiming();
        grenadier_burst_now(f.ctx, test::kGrenadierRow);
    }
    benchmark::DoNotOptimize(f.ctx.seed);
}
BENCHMARK(BM_GrenadierDeathBurst)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
