// The vortex step with its 200 particle records travelling down the tube.
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/suck_vortex/vortex.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

// Builds the rig and warms the vortex up outside the timed loop, so only single vortex_step calls
// are measured. Nothing is rebuilt between iterations: each step starts from the state the
// previous one left.
void BM_VortexStepWith200Particles(benchmark::State& state) {
    MobyArray table;
    table.records.resize(1);
    HeroRecord hero;
    uint32_t seed = 99;
    FakeClassProvider classes;
    auto game = std::make_unique<GameState>();
    ParticleSystem particles = particle_system_new(std::nullopt, {});
    ServicesContext ctx = services_context_new(table, hero, seed, classes, *game, 0);
    // Only the address is stored, so particles has to outlive ctx.
    ctx.particles = &particles;
    const VortexFrame frame{VortexVec{1, 0, 0}, VortexVec{0, 1, 0}, VortexVec{0, 0, 1}};
    SuckVortex v;
    // Light the whole tube and fill every record.
    for (int t = 0; t < 80; ++t) vortex_step(v, ctx, frame, {0, 0, 50}, 1, 0, static_cast<uint64_t>(t));
    for (size_t i = 0; i < kVortexParticles; ++i) {
        VortexParticle& r = v.particles[i];
        // Segments cycle through 2 to 9 and ring points through 0 to 19; record 27 gets segment 5,
        // ring point 7. An advance of 0.001 a step keeps records in the tube for many iterations.
        r = {1, i, 0.0f, 0.0f, 0.3f, 0.001f, static_cast<uint16_t>(2 + i % 8), static_cast<uint16_t>(i % 20)};
    }
    // Carries on after the warm-up's last tick, 79.
    uint64_t tick = 80;
    for (auto _ : state) {
        vortex_step(v, ctx, frame, {0, 0, 50}, 1, 0, tick++);
        benchmark::DoNotOptimize(v.spine);
    }
}
BENCHMARK(BM_VortexStepWith200Particles)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game::test
