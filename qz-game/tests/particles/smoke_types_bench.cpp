// The update pass over a full pool of the smoke types 10, 22, 34, 43 and 44
// in turn (target under 0.6 ms per tick): each timed pass starts from the
// same freshly spawned pool, so no puff has faded away.
#include <benchmark/benchmark.h>

#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type10.hpp"
#include "qz-game/src/particles/type22.hpp"
#include "qz-game/src/particles/type34.hpp"
#include "qz-game/src/particles/type43.hpp"
#include "qz-game/src/particles/type44.hpp"

namespace qz::game {
namespace {

// Converts the plain literals below to the console's float type.
Ps2Float smoke_bench_f(float v) { return Ps2Float::from_host(v); }

// Built from a fixed seed, so every run of the benchmark times the same set of records.
ParticleSystem smoke_bench_pool() {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    ps.view_value = smoke_bench_f(0.7f);
    ps.hero_vec3 = {smoke_bench_f(0.001f), smoke_bench_f(0.0f), smoke_bench_f(0.0f), smoke_bench_f(0.0f)};
    uint32_t seed = 1;
    // The remainder by 5 deals the types out in turn, which mixes them along the pool and gives
    // each about a fifth of it. The positions form a grid 64 wide, so no two puffs coincide.
    for (uint32_t n = 0; n < kParticlePoolSize; ++n) {
        const float x = static_cast<float>(n % 64), y = static_cast<float>(n / 64);
        const Ps2Vec at{smoke_bench_f(x), smoke_bench_f(y), smoke_bench_f(1.0f), smoke_bench_f(1.0f)};
        const Ps2Vec v{smoke_bench_f(0.01f), smoke_bench_f(-0.02f), smoke_bench_f(0.03f), smoke_bench_f(0.0f)};
        switch (n % 5) {
            case 0: particle_type10_spawn(ps, seed, at, v); break;
            case 1: {
                Type22Params p;
                p.position = at;
                p.velocity = {v.x, v.y, v.z};
                p.size = smoke_bench_f(300000.0f);
                p.colour_a = 0x407F7F7F;
                p.colour_b = 0x00272727;
                p.frames = 2000;
                particle_type22_spawn(ps, seed, p);
                break;
            }
            case 2: {
                // Height 1.0 under a top of 1.5 lies within the last 0.8666667, where an update
                // makes a random draw, yet not above the top, where the rise would be stopped.
                Type34Params p;
                p.size_cap = smoke_bench_f(1.0f);
                p.frames = 2000;
                p.phase = smoke_bench_f(0.3f);
                p.phase_step = smoke_bench_f(0.05f);
                p.amplitude = smoke_bench_f(0.01f);
                // Just under its top, so the draws near the top are timed too.
                particle_type34_spawn(ps, smoke_bench_f(9000.0f), smoke_bench_f(1.5f), at, {v.x, v.y, v.z}, p);
                break;
            }
            case 3: {
                Type43Params p;
                p.position = {at.x, at.y, at.z};
                p.velocity = {v.x, v.y, v.z};
                p.size = smoke_bench_f(20000.0f);
                p.frames = 2000;
                p.colour = {200, 200, 200, 90};
                particle_type43_spawn(ps, seed, p);
                break;
            }
            default: {
                Type44Params p;
                p.size = smoke_bench_f(60000.0f);
                p.growth = smoke_bench_f(3000.0f);
                p.drag = smoke_bench_f(0.85f);
                p.position = {at.x, at.y, at.z};
                p.velocity = {v.x, v.y, v.z};
                p.frames = 2000;
                p.colour = 0xFFFFFF;
                p.spin = 2;
                p.alpha = 30;
                particle_type44_spawn(ps, p, 0);
            }
        }
    }
    return ps;
}

void particles_bench_update_smoke_types(benchmark::State& state) {
    // The fresh pool is const and serves as the master copy; the passes work on ps.
    const ParticleSystem fresh = smoke_bench_pool();
    ParticleSystem ps = fresh;
    uint32_t seed = 1;
    for (auto _ : state) {
        // Restoring the pool is kept out of the measured time. The records go back together with
        // the bookkeeping that describes them, since one without the other would leave the pool
        // inconsistent. The seed is not restored, so the draws differ from pass to pass.
        state.PauseTiming();
        ps.particles = fresh.particles;
        ps.in_use = fresh.in_use;
        ps.first_free = fresh.first_free;
        ps.highest_used = fresh.highest_used;
        ps.live_count = fresh.live_count;
        state.ResumeTiming();
        particles_update(ps, seed);
        // Marking the seed and the records as used keeps the optimiser from dropping the work
        // whose results nothing else reads.
        benchmark::DoNotOptimize(seed);
        benchmark::DoNotOptimize(ps.particles.data());
    }
    // Reported so that a time can be read against the number of particles updated.
    state.counters["live"] = static_cast<double>(fresh.live_count);
}
BENCHMARK(particles_bench_update_smoke_types)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
