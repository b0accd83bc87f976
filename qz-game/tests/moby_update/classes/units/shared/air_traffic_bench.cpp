// A burst of 500 sparkles from ranges, the largest the air traffic throws
// (target: under 150 us).
#include <benchmark/benchmark.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/units/shared/air_traffic.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/creature_rig.hpp"

namespace qz::game {
namespace {

// Times spawn_particle_burst_ranges alone, drawing 500 requests a pass from fixed ranges around
// one placed moby. The call log is switched off and the request list is emptied before each pass,
// so neither logging nor leftovers from the pass before enter the figure.
void BM_ParticleBurstRanges500(benchmark::State& state) {
    using formats::test::f;
    test::CreatureRig rig(2);
    ParticleSystem particles;
    rig.run.install(rig.ctx, &particles);
    rig.creature.log = nullptr;
    rig.moby(test::kMe).position = {f(40), f(50), f(6), f(1)};
    ParticleBurstRanges r;
    r.x = 4.0f;
    r.y = 1.0f;
    r.up = 8.0f;
    r.speed_lo = r.size_lo = 1.5f;
    r.speed_hi = r.size_hi = 3.5f;
    r.life_lo = 120;
    r.life_hi = 240;
    r.colour = 0x5F787878u;
    r.type_word = 0x181818u;
    // Clearing a vector keeps its capacity, so with 500 reserved up front the timed loop does not
    // pay for growth.
    rig.creature.type22.reserve(500);
    for (auto _ : state) {
        rig.creature.type22.clear();
        spawn_particle_burst_ranges(rig.ctx, test::kMe, 500, r);
        benchmark::DoNotOptimize(rig.creature.type22.data());
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_ParticleBurstRanges500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
