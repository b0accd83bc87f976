// The update pass over a full pool of the drifting puffs, colour-ramp glows,
// rain streaks and drops in turn (the smoke types' budget: under 0.6 ms per
// tick): each timed pass starts from the same freshly spawned pool.
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type00.hpp"
#include "qz-game/src/particles/type31.hpp"
#include "qz-game/src/particles/type35.hpp"
#include "qz-game/src/particles/type45.hpp"
#include "qz-game/src/particles/type46.hpp"
#include "qz-game/src/particles/type48.hpp"
#include "qz-game/src/particles/type52.hpp"
#include "qz-game/src/particles/type57.hpp"
#include "qz-game/src/particles/type60.hpp"
#include "qz-game/src/particles/type79.hpp"

namespace qz::game {
namespace {

Ps2Float drift_bench_f(float v) { return Ps2Float::from_host(v); }

// Calls ten spawners in rotation, one per loop step, so the types are mixed through the pool
// instead of sitting in ten solid runs. The spawn results are not looked at, so a refused spawn
// would show only as a lower live count in the report.
ParticleSystem drift_bench_pool() {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    // The puffs start at z 10.05, only 0.05 above this height. That is inside the 0.2 snap
    // distance of types 45 and 46, so the ones spawned with the water marker take the snapping
    // branch.
    ps.water_height = drift_bench_f(10.0f);
    auto grid = std::make_shared<GroundHeightGrid>();
    grid->width = 256;
    grid->bytes.assign(256 * 256, 200);
    grid->highest = drift_bench_f(8.0f);
    ps.ground_marks.height_grid = grid;
    ParticleMobySnapshot moby;
    moby.position = {drift_bench_f(100.0f), drift_bench_f(100.0f), drift_bench_f(5.0f)};
    // The key 3 has to match the 3 handed to the type 31 spawn below, which also gets this
    // snapshot's position.
    ps.moby_snapshots.insert_or_assign(3, moby);
    uint32_t seed = 1;
    for (uint32_t n = 0; n < kParticlePoolSize; ++n) {
        // Lays the particles out in rows of 64 starting at (50, 50): n = 130 lands at x = 52, y =
        // 52.
        const float x = 50.0f + static_cast<float>(n % 64), y = 50.0f + static_cast<float>(n / 64);
        const Ps2Vec at{drift_bench_f(x), drift_bench_f(y), drift_bench_f(10.05f), drift_bench_f(1.0f)};
        const Ps2Vec v{drift_bench_f(0.01f), drift_bench_f(-0.02f), drift_bench_f(0.03f), drift_bench_f(0.0f)};
        switch (n % 10) {
            case 0:
                particle_type45_spawn(ps, seed, drift_bench_f(0.2f), drift_bench_f(5250.0f), at, kParticleWaterMarker,
                                      kParticleRandomGrey);
                break;
            case 1: particle_type46_spawn(ps, seed, drift_bench_f(0.3f), drift_bench_f(2.0f), at, v,
                                          kParticleWaterMarker); break;
            case 2: particle_type57_spawn(ps, seed, drift_bench_f(1.0f), drift_bench_f(0.4f), at, v); break;
            case 3: particle_type60_spawn(ps, drift_bench_f(0.4f), at, v, {0x50804040u, 1000, 3, 1}); break;
            case 4: particle_type48_spawn(ps, seed, drift_bench_f(0.3f), at, v, 1000, 7, 0x80FF8040u); break;
            case 5:
                particle_type52_spawn(ps, seed, drift_bench_f(1.0f), drift_bench_f(2.0f), at, 0x80FF0000u, 0xFFu, 1000);
                break;
            case 6: particle_type80_spawn(ps, seed, at, 0, 0); break;
            case 7:
                particle_type00_spawn(ps, seed, drift_bench_f(0.0f), {at.x, at.y, at.z}, 1,
                                      {drift_bench_f(0.3f), drift_bench_f(0.2f), drift_bench_f(-0.05f)});
                break;
            case 8: particle_type35_spawn(ps, seed, at, v, 0, 1000); break;
            default: particle_type31_spawn(ps, 0x80FFFFFFu, at, 3, moby.position);
        }
    }
    return ps;
}

void particles_bench_update_drift_types(benchmark::State& state) {
    const ParticleSystem fresh = drift_bench_pool();
    ParticleSystem ps = fresh;
    uint32_t seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        // The slots and their bookkeeping go back together, because the free-slot and live counts
        // describe that exact array; restoring one without the other would leave them disagreeing.
        // The copy runs with the clock paused. The seed is not reset, so random draws differ from
        // pass to pass.
        ps.particles = fresh.particles;
        ps.in_use = fresh.in_use;
        ps.first_free = fresh.first_free;
        ps.highest_used = fresh.highest_used;
        ps.live_count = fresh.live_count;
        state.ResumeTiming();
        particles_update(ps, seed);
        // Keeps the compiler from dropping the update as work whose result is unused.
        benchmark::DoNotOptimize(seed);
        benchmark::DoNotOptimize(ps.particles.data());
    }
    // Read from the starting pool, so it reports the load a pass begins with and not what survives
    // it.
    state.counters["live"] = static_cast<double>(fresh.live_count);
}
BENCHMARK(particles_bench_update_drift_types)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
