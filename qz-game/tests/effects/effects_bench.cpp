// The vortex mesh of a full vortex seen from the side (180 segments to
// test), and the screen tints with 64 queued calls of the tint unit.
#include <benchmark/benchmark.h>

#include <cmath>

#include "qz-game/src/effects/screen_tints.hpp"
#include "qz-game/src/effects/suck_vortex_mesh.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::game {
namespace {

void BM_SuckVortexMesh180Segments(benchmark::State& state) {
    // The spine runs along x, with ring j standing in the plane x = j. Ring points step by
    // 0.31415927, a tenth of pi or 18 degrees, and the radius grows by 0.2 a ring, so ring 5 has
    // radius 2.0.
    SuckVortex v;
    for (size_t j = 0; j < kVortexSpinePoints; ++j)
        for (size_t k = 0; k < kVortexRingPoints; ++k) {
            const float a = 0.31415927f * static_cast<float>(k);
            const float r = 1.0f + 0.2f * static_cast<float>(j);
            v.rings[j][k] = {static_cast<float>(j), r * std::cos(a), r * std::sin(a)};
        }
    v.ring_light.fill(40);
    const VortexVec eye{4.0f, 0.0f, 30.0f};
    for (auto _ : state) benchmark::DoNotOptimize(build_suck_vortex_mesh(v, eye));
}
BENCHMARK(BM_SuckVortexMesh180Segments);

void BM_CollectScreenTints64Calls(benchmark::State& state) {
    const uint16_t unit = unit_record_at(12, 0x304D98).value();
    MobyArray mobys;
    mobys.records.resize(64);
    // Sized before the calls are queued: call i carries i as its last field, 0 to 63, one for each
    // of the 64 rows.
    for (MobyRecord& m : mobys.records) m.pvars.assign(176, 0);
    GameState game = game_state_new();
    for (uint64_t i = 0; i < 64; ++i) game.deferred.calls.push_back({9, 0, unit, 0, i});
    // 0x3F800000 is the bit pattern of 1.0f.
    game.console_globals[kPulseGlobal] = 0x3F800000u;
    uint64_t frame = 0;
    // The frame number rises before each call, so no two iterations pass the same one.
    for (auto _ : state) benchmark::DoNotOptimize(collect_screen_tints(mobys, game, ++frame));
}
BENCHMARK(BM_CollectScreenTints64Calls);

}  // namespace
}  // namespace qz::game
