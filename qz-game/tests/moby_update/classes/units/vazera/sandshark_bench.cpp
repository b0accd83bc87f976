// The sand shark update for 12 sharks on the sand patch, burrowed, chasing
// and biting the hero (target: under 60 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/classes/units/vazera/sandshark.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

void BM_SandsharkUpdate12(benchmark::State& state) {
    test::UnitArena a(14);
    ParticleSystem particles;
    a.run.install(a.ctx, &particles);
    for (uint64_t s = 1; s <= 12; ++s) a.shark(s, 98.0f + float(s % 4) * 7.0f, 100.0f + float(s / 4) * 7.0f);
    a.hero_at(110, 108);
    uint64_t frame = 0;
    for (; frame < 200; ++frame) {
        a.ctx.frame = frame;
        for (uint64_t s = 1; s <= 12; ++s) sandshark_update(a.ctx, s);
    }
    for (auto _ : state) {
        a.ctx.frame = frame++;
        particles.live_count = 0;
        for (uint64_t s = 1; s <= 12; ++s) sandshark_update(a.ctx, s);
        a.game().particle_types.counts.clear();
        a.run.particles.type02.clear();
        a.run.particles.type23.clear();
    }
    state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_SandsharkUpdate12)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
