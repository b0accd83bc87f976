// particles_moby_step with 500 linked particles on 200 mobys (target under
// 50 us), the update pass over a full pool of particles whose routine
// counts down (the pass's own cost; target under 0.6 ms per tick), 100
// effect requests (target under 50 us), 100 emitters throwing bursts of 8
// (target under 0.2 ms) and the update pass over a full pool of mixed types
// (target under 0.8 ms per tick).
#include <benchmark/benchmark.h>

#include <bit>
#include <vector>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/emitters.hpp"
#include "qz-game/src/particles/fx_requests.hpp"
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


// ---- Effect requests, emitters and a mixed pool -----------------------------------

// Every effect kind in turn, five times over: payloads of small floats about
// the middle of the world.
std::vector<FxRequest> particles_bench_requests() {
    std::vector<FxRequest> out;
    for (uint32_t n = 0; n < 100; ++n) {
        FxRequest r;
        r.set_u8(0, static_cast<uint8_t>(n % kFxRequestKinds));
        r.set_u8(1, 3);
        for (uint32_t o = 4; o + 4 <= kFxRequestSize; o += 4)
            r.set_f32(o, Ps2Float::from_host(100.0f + static_cast<float>((o + n) % 12)));
        out.push_back(r);
    }
    return out;
}

formats::FxTextureSlots particles_bench_textures() {
    formats::FxTextureSlots t;
    t.base = 0x2000;
    for (uint32_t i = 0; i < kParticleTypeCount; ++i) t.addresses.push_back(0x2000 + 2 * i + 1);
    t.slots.assign(2 * kParticleTypeCount + 2, 7);
    return t;
}

void particles_bench_apply_fx_requests(benchmark::State& state) {
    const std::vector<FxRequest> requests = particles_bench_requests();
    ParticleSystem fresh = particle_system_new(particles_bench_textures(), {});
    fresh.hero_point = {Ps2Float::from_host(100.0f), Ps2Float::from_host(100.0f), Ps2Float::from_host(20.0f)};
    ParticleSystem ps = fresh;
    for (auto _ : state) {
        state.PauseTiming();
        ps = fresh;
        state.ResumeTiming();
        for (const FxRequest& r : requests) apply_fx_request(ps, r, 1);
        benchmark::DoNotOptimize(ps.live_count);
    }
    state.counters["made"] = static_cast<double>(ps.created_count);
}
BENCHMARK(particles_bench_apply_fx_requests)->Unit(benchmark::kMicrosecond);

// Every option of the step and the update: velocities along random angles,
// rotated offsets, colour cycling, fading and rotated acceleration.
constexpr uint32_t kBenchAllFlags = 0x1000 | 0x2000 | 0x4000 | 0x2 | 0x4 | 0x8 | 0x110 | 0x880 | 0x80000000u | 0x8000;
// Random velocities in a box, no rotation.
constexpr uint32_t kBenchPlainFlags = 0x2 | 0x4 | 0x8 | 0x110 | 0x880;

// A definition that throws `count` particles every frame from a box of 2.
std::vector<uint8_t> particles_bench_definition(uint8_t count, uint32_t flags) {
    std::vector<uint8_t> d(224, 0);
    auto put = [&d](uint32_t k, uint32_t v) {
        for (uint32_t i = 0; i < 4; ++i) d[4 * k + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto putf = [&put](uint32_t k, float v) { put(k, std::bit_cast<uint32_t>(v)); };
    put(28, flags);
    for (uint32_t k = 8; k < 11; ++k) putf(k, 1024.0f);
    for (const auto& [k, v] : std::initializer_list<std::pair<uint32_t, float>>{
             {2, -0.002f}, {14, 0.01f}, {16, 0.3f}, {17, 0.1f}, {18, 1.0f}, {19, 0.01f}, {25, 1.0f}, {26, 1.0f},
             {27, 1.0f}, {30, 5000.0f}, {34, 0.1f}, {36, 30.0f}, {37, 30.0f}, {38, 30.0f}, {42, 1000.0f},
             {43, 2000.0f}, {44, 0.5f}, {45, 0.5f}, {46, 0.5f}, {47, 1.0f}, {51, 1.0f}, {52, 1.0f}, {53, 1.0f}})
        putf(k, v);
    put(48, 60);
    d[196] = count;
    d[197] = 0;
    return d;
}

std::vector<EmitterRecord> particles_bench_emitters(uint8_t count, uint32_t flags = kBenchAllFlags) {
    std::vector<EmitterRecord> out(100);
    for (uint32_t e = 0; e < out.size(); ++e) {
        out[e].definition = particles_bench_definition(count, flags);
        out[e].position = {Ps2Float::from_host(100.0f + static_cast<float>(e)), Ps2Float::from_host(200.0f),
                           Ps2Float::from_host(30.0f)};
        out[e].rotation = {Ps2Float::from_host(0.1f), Ps2Float::from_host(0.2f), Ps2Float::from_host(0.3f)};
    }
    return out;
}

// state.range(0): 1 every option, 0 the plain emitters.
void particles_bench_emitter_bursts(benchmark::State& state) {
    const ParticleSystem fresh = particle_system_new(
        std::nullopt, particles_bench_emitters(8, state.range(0) != 0 ? kBenchAllFlags : kBenchPlainFlags));
    ParticleSystem ps = fresh;
    uint32_t seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        ps = fresh;
        state.ResumeTiming();
        for (uint64_t e = 0; e < 100; ++e) emitter_step(ps, seed, e, nullptr, 0);
        benchmark::DoNotOptimize(ps.live_count);
    }
    if (ps.created_count != 800) state.SkipWithError("the bursts were not all made");
}
BENCHMARK(particles_bench_emitter_bursts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A full pool: emitter particles, effect-request particles and the fading
// sprites, then one update pass per iteration (the pool refilled every 20).
void particles_bench_mixed_update(benchmark::State& state) {
    ParticleSystem fresh = particles_bench_fading_pool();
    fresh.emitters = particles_bench_emitters(8);
    // Every third slot becomes an emitter particle or a request's particle.
    const std::vector<FxRequest> requests = particles_bench_requests();
    uint32_t seed = 3;
    for (uint32_t s = 0; s < kParticlePoolSize; s += 3) particle_free(fresh, s);
    for (uint32_t n = 0; fresh.live_count < static_cast<int32_t>(kParticlePoolSize); ++n) {
        if (n % 2 == 0) emitter_step(fresh, seed, n % 100, nullptr, 0);
        else apply_fx_request(fresh, requests[n % requests.size()], 1);
    }
    ParticleSystem ps = fresh;
    uint32_t ticks = 0;
    for (auto _ : state) {
        if (++ticks == 20) {
            state.PauseTiming();
            ps = fresh;
            ticks = 0;
            state.ResumeTiming();
        }
        particles_update(ps, seed);
        benchmark::DoNotOptimize(ps.live_count);
    }
}
BENCHMARK(particles_bench_mixed_update)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
