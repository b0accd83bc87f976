// particles_update over a full pool of sparks and embers (types 21 and 11,
// half each; target under 0.6 ms per tick): the sparks leave children on
// odd frames (refused by the full pool, their draws made), the embers fly,
// burst and change stage. The pool is restored every 32 ticks, outside the
// timing, so it stays full.
#include <benchmark/benchmark.h>

#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type11.hpp"
#include "qz-game/src/particles/type21.hpp"

namespace qz::game {
namespace {

ParticleSystem sparks_bench_pool() {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    ps.view_position = {Ps2Float::from_host(3.0f), Ps2Float::from_host(0.0f), Ps2Float::from_host(1.0f)};
    uint32_t seed = 12345;
    for (uint32_t n = 0; n < kParticlePoolSize; ++n) {
        const Ps2Vec at{Ps2Float::from_host(float(n % 64) * 0.1f), Ps2Float::from_host(float(n / 64) * 0.1f),
                        Ps2Float::from_host(1.0f), Ps2Float::from_host(1.0f)};
        if (n % 2 == 0) {
            particle_type21_spawn(
                ps, Ps2Float::from_host(20000.0f), at,
                {Ps2Float::from_host(0.01f), Ps2Float::from_host(0.02f), Ps2Float::from_host(0.03f), Ps2Float{}},
                0x4F007FFFu, 0x1FFFFFFFu, 30000, 1, 0);
        } else {
            Type11Args a;
            a.f_bits = int32_t(Ps2Float::from_host(400000.0f).bits);
            a.speed = Ps2Float::from_host(0.15f);
            a.position = at;
            a.colour_a = 0x80FF8020u;
            a.colour_b = 0x40200810u;
            a.frames = 40 + int32_t(n % 60);
            a.flags = n % 3 == 0 ? 2 : 0;
            particle_type11_spawn(ps, seed, a);
        }
    }
    return ps;
}

void particles_bench_update_sparks(benchmark::State& state) {
    const ParticleSystem fresh = sparks_bench_pool();
    ParticleSystem ps = fresh;
    uint32_t seed = 1;
    uint64_t ticks = 0;
    for (auto _ : state) {
        ps.frame_number = ticks;
        particles_update(ps, seed);
        benchmark::DoNotOptimize(seed);
        if (++ticks % 32 == 0) {
            state.PauseTiming();
            ps = fresh;
            state.ResumeTiming();
        }
    }
    state.counters["live"] = double(ps.live_count);
}
BENCHMARK(particles_bench_update_sparks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
