// particles_moby_step with 500 linked particles on 200 mobys (target under
// 50 us), and the update pass over a full pool of particles whose routine
// counts down (the pass's own cost; target under 0.6 ms per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/services/pvars.hpp"
#include "qz-game/src/particles/moby_links.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type01.hpp"
#include "qz-game/src/particles/type04.hpp"
#include "qz-game/src/particles/type05.hpp"
#include "qz-game/src/particles/type08.hpp"
#include "qz-game/src/particles/type23.hpp"
#include "qz-game/src/particles/type41.hpp"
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

// A full pool of the fading sprites and flipbooks (types 1, 4, 5, 8, 23 and
// 41 in turn), with lives long enough that none goes while it is timed
// (target under 0.6 ms per tick).
ParticleSystem particles_bench_fading_pool() {
    formats::FxTextureSlots table;
    for (uint32_t i = 0; i < 48; ++i) table.addresses.push_back(0x1000 + 4 * i);
    table.base = 0x1000;
    table.slots.assign(256, 3);
    ParticleSystem ps = particle_system_new(table, {});
    uint32_t seed = 9;
    const Ps2Vec at{ps2::kOne, ps2::kOne, ps2::kOne, ps2::kZero};
    const Ps2Vec v{Ps2Float::from_host(0.01f), ps2::kZero, Ps2Float::from_host(0.02f), ps2::kZero};
    for (uint32_t n = 0; ps.live_count < static_cast<int32_t>(kParticlePoolSize); ++n) {
        switch (n % 6) {
        case 0: particle_type01_spawn(ps, at, 200); break;
        case 1: particle_type04_spawn(ps, seed, {at, v, 0x80808080u, 0x10204080u, 30000, 10, 40, 0}); break;
        case 2: particle_type05_spawn(ps, Ps2Float::from_host(100.0f), ps2::kOne, at, {1, 2, 3}, 30000); break;
        case 3: particle_type08_spawn(ps, Ps2Float::from_host(100.0f), at, v, 0x80808080u, 0x10204080u, 30000); break;
        case 4: {
            const uint32_t slot = particle_type23_spawn(ps, seed, ps2::kOne, ps2::kOne, ps2::kOne, ps2::kOne, at, 3, v,
                                                        0x00808080u).second;
            ps.particles[slot].set_puff_phase(2);
            ps.particles[slot].set_puff_fade_frames(255);
            ps.particles[slot].set_puff_peak_alpha(128);
            break;
        }
        default: particle_type41_spawn(ps, ps2::kOne, at, 0, 1, 0x80808080u, 255, kStillSpriteForever, 255); break;
        }
        const uint32_t last = static_cast<uint32_t>(ps.highest_used);
        if (ps.particles[last].type() == 1 || ps.particles[last].type() == 23) ps.particles[last].set_frames(30000);
    }
    return ps;
}

void particles_bench_fading_update(benchmark::State& state) {
    const ParticleSystem fresh = particles_bench_fading_pool();
    ParticleSystem ps = fresh;
    uint32_t seed = 1, ticks = 0;
    for (auto _ : state) {
        if (++ticks == 20000) {
            state.PauseTiming();
            ps = fresh;
            ticks = 0;
            state.ResumeTiming();
        }
        particles_update(ps, seed);
        benchmark::DoNotOptimize(ps.live_count);
    }
    if (ps.live_count != static_cast<int32_t>(kParticlePoolSize)) state.SkipWithError("particles went while timed");
}
BENCHMARK(particles_bench_fading_update)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
