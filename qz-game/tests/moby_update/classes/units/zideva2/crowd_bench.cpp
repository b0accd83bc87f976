// The level-18 boss fight's crowd: one tick of 11 orbs dropping in, chasing
// and striking and 6 mines falling, rolling and creeping (a share of the
// fight tick's target of 0.25 ms).
#include <cmath>

#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/mine.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/orb.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

Ps2Vec crowd_point(float x, float y, float z, float w = 1.0f) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

// Orbs in every moving state, mines falling, rolling and armed near the hero.
void crowd_place(test::Zideva2Arena& arena) {
    MobyArray& t = arena.level.table;
    const uint8_t orb_states[] = {1, 2, 3, 3, 3, 4, 4, 3, 2, 3, 1};
    for (uint64_t i = 0; i < 11; ++i) {
        const uint64_t row = test::kZideva2FirstOrb + i;
        MobyRecord& o = t[row];
        o.pvars.assign(vuduza_orb_pvar::kBlock, 0);
        o.state = orb_states[i];
        o.position = crowd_point(150.0f + 2.0f * static_cast<float>(i), 104, orb_states[i] == 1 ? 128.0f : 120.0f);
        pvar_write_u32(t, row, vuduza_orb_pvar::kRegion, 0xFFFFFFFFu);
        pvar_write_f32(t, row, vuduza_orb_pvar::kStretch, Ps2Float::from_host(orb_states[i] == 1 ? 1.0f : 0.0f));
    }
    const uint8_t mine_states[] = {1, 1, 2, 2, 3, 3};
    for (uint64_t i = 0; i < 6; ++i) {
        const uint64_t row = test::kZideva2FirstMine + i;
        MobyRecord& m = t[row];
        m.state = mine_states[i];
        m.always_active = 1;
        m.position = crowd_point(104.0f + 2.0f * static_cast<float>(i), 96, mine_states[i] == 1 ? 40.0f : 20.0f);
        pvar_write_f32(t, row, vuduza_mine_pvar::kFloor, Ps2Float::from_host(20.0f));
        pvar_write_vec4(t, row, vuduza_mine_pvar::kFall, crowd_point(0.01f, 0.0f, 0.0f, 0.0f));
        pvar_write_u32(t, row, vuduza_mine_pvar::kFuse, 1000000);
    }
}

void BM_VuduzaOrbsAndMinesTick(benchmark::State& state) {
    test::Zideva2Arena arena(true);
    arena.hero_at(108, 100, 20);
    crowd_place(arena);
    uint64_t ticks = 0;
    for (auto _ : state) {
        ServicesContext ctx = arena.context();
        ++arena.frame;
        for (uint64_t i = 0; i < 11; ++i) vuduza_orb_update(ctx, test::kZideva2FirstOrb + i);
        for (uint64_t i = 0; i < 6; ++i) vuduza_mine_update(ctx, test::kZideva2FirstMine + i);
        arena.level.game.deferred.calls.clear();
        // Keep the crowd busy: every 120 ticks back to where it started.
        if (++ticks % 120 == 0) {
            state.PauseTiming();
            crowd_place(arena);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * 17);
}
BENCHMARK(BM_VuduzaOrbsAndMinesTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
