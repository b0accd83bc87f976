// The ammo supply's one run: the hero in its cuboid with weapon 10 low, three
// pickups of it scattered along a 160-long square path around a moby to keep
// away from (target: under 50 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/small.hpp"
#include "qz-game/tests/support/swamp_arena.hpp"

namespace qz::game {
namespace {

// Times the tick that scatters pickups; the path measuring and the state copies stay outside the
// timed part.
void BM_AmmoSupplyRun(benchmark::State& state) {
    namespace asp = ammo_supply_pvar;
    using Ps2 = formats::Ps2Float;
    test::SwampArena arena{8};
    InventoryCopy inventory;
    arena.ctx.inventory = &inventory;
    for (uint32_t w : {10u, 15u, 20u}) {
        inventory.first_words[w] = 100;
        inventory.values[w] = 100;
    }
    // 10 of 100 rounds lies inside the 0 to 50 window: 70 short of 80, capped at 30, so three
    // pickups of 10. Weapons 15 and 20 stay full and get none.
    inventory.values[10] = 10;
    const auto p = [](float x, float y) { return Ps2Vec{Ps2::from_host(x), Ps2::from_host(y), Ps2::from_host(8), {}}; };
    arena.ctx.game.path_table = {PathPoints{}, PathPoints{p(100, 100), p(140, 100), p(140, 140), p(100, 140)}};
    MobyRecord& m = arena.moby(3);
    m.class_id = 1142;
    m.state = 0;
    m.pvars.assign(asp::kBlock, 0);
    const auto set = [&](uint64_t at, int32_t v) { pvar_write_u32(arena.ctx.table, 3, at, static_cast<uint32_t>(v)); };
    set(asp::kCuboid, test::kSwampArenaCuboid);
    set(asp::kPath, 1);
    set(asp::kHigh, 50);
    set(asp::kWant, 80);
    set(asp::kCap, 30);
    set(asp::kCount, 3);
    set(asp::kAvoid, 4);
    // The moby must be live to be avoided; on the path's first corner it makes the search step
    // past points within 12 of it.
    arena.moby(4).state = 1;
    arena.moby(4).position = p(100, 100);
    arena.hero_at(300, 300);
    // With the hero outside, this tick only measures the path and moves state 0 to 1.
    ammo_supply_update(arena.ctx, 3);
    arena.hero_at(120, 120);
    const MobyArray table = arena.ctx.table;
    const GameState game = arena.ctx.game;
    for (auto _ : state) {
        state.PauseTiming();
        // A run leaves the supply spent in state 2, so each iteration needs the measured state 1
        // back. The seed is not restored, so the draws differ between iterations.
        arena.ctx.table = table;
        arena.ctx.game = game;
        state.ResumeTiming();
        ammo_supply_update(arena.ctx, 3);
        benchmark::DoNotOptimize(arena.ctx.table.records.data());
    }
}
BENCHMARK(BM_AmmoSupplyRun)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
