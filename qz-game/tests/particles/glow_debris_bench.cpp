// The update pass over a full pool of the debris and glow types (2, 12, 13,
// 15, 16, 18, 25 and 28 in turn), the pool restored every ten ticks so that
// it stays full while timed (target under 0.8 ms per tick).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>

#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type02.hpp"
#include "qz-game/src/particles/type12.hpp"
#include "qz-game/src/particles/type13.hpp"
#include "qz-game/src/particles/type15.hpp"
#include "qz-game/src/particles/type16.hpp"
#include "qz-game/src/particles/type18.hpp"
#include "qz-game/src/particles/type25.hpp"
#include "qz-game/src/particles/type28.hpp"

namespace qz::game {
namespace {

Ps2Float gdb_f(float v) { return Ps2Float::from_host(v); }

// The seed starts from a constant, so nothing in the build depends on the clock or on an earlier
// run.
ParticleSystem gdb_pool() {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    uint32_t seed = 9;
    const Ps2Vec at{gdb_f(300), gdb_f(300), gdb_f(300), formats::ps2::kZero};
    const Ps2Vec v{gdb_f(0.01f), formats::ps2::kZero, gdb_f(0.02f), formats::ps2::kZero};
    // The loop ends on live_count, not on n, so a spawn that adds more or fewer than one particle
    // shifts the mix without leaving the pool short. At least one case must keep raising the
    // count, or the loop would not end.
    for (uint32_t n = 0; ps.live_count < static_cast<int32_t>(kParticlePoolSize); ++n) {
        switch (n % 8) {
            case 0: {
                Type02Params g;
                g.position = at;
                g.velocity = {v.x, v.y, v.z};
                g.start_size = formats::ps2::kOne;
                g.end_size = formats::ps2::kOne;
                g.time_a = g.time_b = g.time_c = 20;
                particle_type02_spawn(ps, seed, g);
                break;
            }
            case 1: {
                Type12Result r;
                particle_type12_spawn(r, ps, 100.0f, at, v, 1, 0, {60.0f, 0.5f, 0.5f, 0, 2.0f, 0});
                break;
            }
            case 2: {
                // Type 13 takes two steps here: the alloc call yields the slot index, then the
                // fill writes that particle in place.
                const uint32_t slot = particle_alloc(ps, 13).second;
                Type13Fill fill;
                fill.position = at;
                fill.life = 20;
                // The bit_cast keeps the float's bit pattern; a plain conversion would store the
                // integer 50000 instead.
                fill.q = std::bit_cast<uint32_t>(50000.0f);
                fill.size = gdb_f(1.01f);
                fill.spin = formats::ps2::kOne;
                particle_type13_fill(ps.particles[slot], fill);
                break;
            }
            case 3: {
                ParticleWords w{};
                for (int k = 0; k < 4; ++k) w[k] = at[k].bits;
                w[6] = gdb_f(0.02f).bits;
                w[8] = gdb_f(30000.0f).bits;
                // Words 11 to 13 are plain integers, while 6 and 8 carry float bits, so the two
                // kinds must not be swapped.
                w[11] = 60;
                w[12] = w[13] = 0xFFFFFFFFu;
                particle_type15_spawn(ps, seed, w);
                break;
            }
            case 4: {
                Type16Words w{};
                for (int k = 0; k < 3; ++k) w[k] = at[k].bits;
                w[6] = gdb_f(0.1f).bits;
                w[8] = gdb_f(30000.0f).bits;
                w[11] = 60;
                w[12] = 2;
                particle_type16_spawn(ps, seed, w);
                break;
            }
            case 5: particle_type18_spawn(ps, seed, at, {at, at, at}); break;
            case 6: particle_type25_spawn(ps, at, v, 0, gdb_f(40000.0f)); break;
            default: {
                const uint32_t slot = particle_type28_spawn(ps, seed, gdb_f(0.003f), at, {}).second;
                // The slot is known only once the spawn returns, so this value is written
                // afterwards.
                ps.particles[slot].set_f32(36, gdb_f(0.05f));
                break;
            }
        }
    }
    return ps;
}

void glow_debris_bench_update(benchmark::State& state) {
    // An untouched master copy, so a restore is one assignment and not a rebuild.
    const ParticleSystem fresh = gdb_pool();
    ParticleSystem ps = fresh;
    uint32_t seed = 1, ticks = 0;
    int32_t lowest = ps.live_count;
    for (auto _ : state) {
        // The first nine passes see ticks 1 to 9. The tenth restores the pool and runs as tick 0,
        // so later cycles cover 0 to 9, ten updates per restore. The seed is not reset.
        if (++ticks == 10) {
            // Pausing keeps the pool copy out of the measured time.
            state.PauseTiming();
            ps = fresh;
            ticks = 0;
            state.ResumeTiming();
        }
        ps.frame_number = ticks;
        particles_update(ps, seed);
        // Sampled after each update, this shows how far the pool drained between restores; a low
        // figure means some passes had less work.
        lowest = std::min(lowest, ps.live_count);
        benchmark::DoNotOptimize(ps.live_count);
    }
    state.counters["lowest_live"] = static_cast<double>(lowest);
}
// In this unit the 0.8 ms target reads as 800.
BENCHMARK(glow_debris_bench_update)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
