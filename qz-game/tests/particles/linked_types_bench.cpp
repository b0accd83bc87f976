// particles_update over a full pool of the moby-linked types (26, 61, 62,
// 67, 68, 69, 71, 74, 78 and 79 in turn; target under 0.8 ms per tick), over
// 32 mobys whose snapshots, poses, joint points, private points and origins
// the tables hold, as the moby step leaves them. The pool is restored every
// 16 ticks, outside the timing, so it stays full.
#include <benchmark/benchmark.h>

#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type26.hpp"
#include "qz-game/src/particles/type61.hpp"
#include "qz-game/src/particles/type62.hpp"
#include "qz-game/src/particles/type67.hpp"
#include "qz-game/src/particles/type68.hpp"
#include "qz-game/src/particles/type69.hpp"
#include "qz-game/src/particles/type71.hpp"
#include "qz-game/src/particles/type74.hpp"
#include "qz-game/src/particles/type78.hpp"
#include "qz-game/src/particles/type79.hpp"

namespace qz::game {
namespace {

// Times particles_update on a pool filled with ten moby-linked particle types. linked_bench_pool
// first fills the moby tables, then spawns the types in rotation until the pool is full, using the
// same moby rows so that the links resolve. The benchmark keeps that system as a constant copy,
// updates a second one, and copies the first back every 16 ticks with the clock paused.
Ps2Float lbf(float v) { return Ps2Float::from_host(v); }

ParticleSystem linked_bench_pool() {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    ps.view_position = {lbf(50.0f), lbf(50.0f), lbf(10.0f)};
    ps.hero_vec2 = {lbf(50.0f), lbf(50.0f), lbf(5.0f), lbf(0.0f)};
    for (uint64_t m = 0; m < 32; ++m) {
        // The 32 mobys stand on a grid of 8 by 4, 2.5 apart: row 9 is at (42.5, 42.5).
        const float x = 40.0f + static_cast<float>(m % 8) * 2.5f, y = 40.0f + static_cast<float>(m / 8) * 2.5f;
        ParticleMobySnapshot s;
        s.position = {lbf(x), lbf(y), lbf(5.0f)};
        s.rows = {{{lbf(1), lbf(0), lbf(0)}, {lbf(0), lbf(1), lbf(0)}, {lbf(0), lbf(0), lbf(1)}}};
        // The type 68 spawn below passes the same class 9; a streak whose moby has another class
        // is released on its first update.
        s.class_id = 9;
        s.state = 1;
        ps.moby_snapshots.append(m, s);
        formats::Ps2Mat4 pose{};
        pose[0] = {lbf(1), lbf(0), lbf(0), lbf(0)};
        pose[3] = {lbf(x), lbf(y), lbf(6.0f), lbf(1.0f)};
        ps.joint_poses.append(std::pair<uint64_t, uint8_t>{m, 0}, pose);
        ps.moby_pvar_points.append(m, {{{x, y, 5.5f}, {x, y, 6.0f}, {x, y, 6.5f}}});
        ps.moby_pvar_origins.append(m, {x, y, 5.0f});
        ps.moby_positions[m] = s.position;
    }
    for (uint64_t m = 0; m < 32; ++m) {
        ps.joint_points.append(std::pair<uint64_t, uint16_t>{m, 0}, {50.0f, 50.0f, 6.0f});
        ps.joint_points.append(std::pair<uint64_t, uint16_t>{m, 0xFFFF}, {50.0f, 50.0f, 5.0f});
    }
    uint32_t seed = 12345;
    // Runs until the live count reaches the pool size, so the number of rounds is not fixed. As 32
    // and 10 are both even, a type meets only the 16 mobys whose row has the parity of n % 10.
    for (uint32_t n = 0; ps.live_count < static_cast<int32_t>(kParticlePoolSize); ++n) {
        const uint32_t m = n % 32;
        // Repeats the grid formula of the snapshots, so a particle starts next to the moby it is
        // linked to.
        const float x = 40.0f + static_cast<float>(m % 8) * 2.5f, y = 40.0f + static_cast<float>(m / 8) * 2.5f;
        const Ps2Vec at{lbf(x + 0.5f), lbf(y + 0.5f), lbf(5.5f), lbf(0.0f)};
        switch (n % 10) {
            // Here n % 20 is 0 or 10, so the spawns alternate between 0 and 0xFFFF, the two keys
            // that joint_points holds for a moby.
            case 0: particle_type26_fill(ps, seed, {40000.0f, m, 0x60808080u, 30000, static_cast<uint16_t>(n % 20 == 0 ? 0 : 0xFFFF), {x, y, 5.0f}}); break;
            case 1: particle_type61_spawn(ps, seed, 120000.0f, 2.0f, m, 0, {x, y, 6.0f}); break;
            // Both frame counts give an alpha step of 0, as 127 / 30000 truncates to 0, so these
            // glows do not fade away during the run.
            case 2: particle_type62_spawn(ps, seed, at, n % 20 == 2 ? 0 : 30000, 2); break;
            case 3: particle_type67_spawn(ps, seed, Type67Params{true, m, true, {0.5f, 0.0f, 0.0f}, at, 0, 0, 30000, 0, 0x40}); break;
            case 4: {
                Type68Params s;
                s.start = {x, y, 5.0f};
                s.moby = m;
                s.head_width = 2000.0f;
                s.length = 1.0f;
                s.class_id = 9;
                s.spread = 20;
                particle_type68_spawn(ps, s);
                break;
            }
            // The reference is one above the moby's row, which leaves 0 free to mean no moby.
            case 5: particle_type69_spawn(ps, seed, at, {lbf(0.001f), lbf(0.0f), lbf(0.0f), lbf(0.0f)}, 127, m + 1); break;
            case 6: {
                Type71Params t;
                t.position = at;
                t.velocity1 = {0.001f, 0.0f, 0.0f};
                t.velocity2 = {0.0f, 0.0f, 0.001f};
                t.colour_a = 0x80808080u;
                t.colour_b = 0x20FFFFFFu;
                t.reference = m + 1;
                t.length1 = 30000;
                particle_type71_spawn(ps, seed, t);
                break;
            }
            case 7: {
                Type74Frame f;
                f.position = {x, y, 5.0f};
                f.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
                particle_type74_spawn(ps, seed, m, f, at, {0.0f, 0.0f, 0.001f}, {0x80FFFFFFu, 0u, 30000, 20, 10}, 0);
                break;
            }
            case 8: particle_type78_spawn(ps, seed, Type78Params{true, m, at, 0.2f, 0.1f, 0x80FFFFFFu, 2, {0.001f, 0.0f, 0.0f}, 0, 30000, 3}); break;
            default: particle_type79_spawn(ps, seed, {true, m, {x, y, 5.0f}}, at, {0.0f, 0.0f, 0.0001f}); break;
        }
    }
    return ps;
}

void particles_bench_update_linked(benchmark::State& state) {
    const ParticleSystem fresh = linked_bench_pool();
    ParticleSystem ps = fresh;
    // The seed is not restored with the pool, so later rounds draw other numbers than the first.
    uint32_t seed = 1;
    uint64_t ticks = 0;
    for (auto _ : state) {
        ps.frame_number = ticks;
        particles_update(ps, seed);
        benchmark::DoNotOptimize(seed);
        // Counted after the update, so the copy happens after ticks 16, 32 and so on, and the next
        // update starts on a full pool.
        if (++ticks % 16 == 0) {
            state.PauseTiming();
            ps = fresh;
            state.ResumeTiming();
        }
    }
    // Taken after the last tick, so it shows whether the pool was still full when the timing
    // ended.
    state.counters["live"] = double(ps.live_count);
}
BENCHMARK(particles_bench_update_linked)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
