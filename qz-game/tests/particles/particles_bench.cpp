// particles_moby_step with 500 linked particles on 200 mobys (target under
// 50 us), and the update pass over a full pool of particles whose routine
// counts down (the pass's own cost; target under 0.6 ms per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/services/pvars.hpp"
#include "qz-game/src/particles/moby_links.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

void particles_bench_moby_step(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(200, 0);
    for (uint64_t i = 1; i <= 200; ++i) {
        MobyRecord& m = level.table.records[i];
        m.class_id = 100;
        m.state = 1;
        m.position = {Ps2Float::from_host(float(i)), ps2::kOne, ps2::kOne, ps2::kOne};
        m.pvars.assign(512, 0);
    }
    level.game.class_joints[100] = {{}, {0}};
    ParticleSystem& ps = *level.particles;
    ps = particle_system_new(std::nullopt, {});
    // The linking types in turn, each on one of the 200 mobys.
    const std::array<std::pair<uint8_t, uint32_t>, 5> links = {{{14, 40}, {61, 32}, {55, 48}, {26, 32}, {74, 44}}};
    for (uint32_t n = 0; n < 500; ++n) {
        const auto [type, offset] = links[n % links.size()];
        const uint32_t slot = particle_alloc(ps, type).second;
        ps.particles[slot].set_u32(offset, n % 200 + 2);
        if (type == 55) ps.particles[slot].set_u16(56, 100);
        if (type == 55 || type == 26) ps.particles[slot].set_u16(type == 55 ? 52 : 38, n % 3 == 0 ? 0x8000 : 1);
        if (type == 61) ps.particles[slot].set_u8(46, 1);
    }
    for (auto _ : state) {
        ServicesContext ctx = level.context(1);
        particles_moby_step(ctx);
        benchmark::DoNotOptimize(ps.joint_points.size());
    }
}
BENCHMARK(particles_bench_moby_step)->Unit(benchmark::kMicrosecond);

void particles_bench_countdown(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    Particle& p = ps.particles[slot];
    seed = seed * 1103515245u + 12345u;
    p.set_frames(static_cast<int16_t>(p.frames() - 1));
}

void particles_bench_update(benchmark::State& state) {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    ps.update[10] = particles_bench_countdown;
    for (uint32_t n = 0; n < kParticlePoolSize; ++n) particle_alloc(ps, 10);
    uint32_t seed = 1;
    for (auto _ : state) {
        particles_update(ps, seed);
        benchmark::DoNotOptimize(seed);
    }
}
BENCHMARK(particles_bench_update)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
