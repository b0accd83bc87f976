// The level-18 boss's drones: eight of one group launched and flying (the
// odd one diving, landing and blowing up), one tick of all eight with the
// frame's glow and trail hooks.
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/drones.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

void BM_VuduzaDronesTick(benchmark::State& state) {
    test::Zideva2Arena arena;
    arena.drones_ready();
    arena.ground_at(20.0);
    // Two more drones in the group, in the first dynamic rows.
    std::vector<uint16_t>& group = *arena.level.game.groups.groups[test::kZideva2DroneGroup];
    for (uint16_t row : {uint16_t{13}, uint16_t{14}}) {
        MobyRecord& d = arena.m(row);
        d.class_id = kVuduzaDroneClass;
        d.state = 0;
        d.group = test::kZideva2DroneGroup;
        d.pvars.assign(vuduza_drone_pvar::kBlock, 0);
        d.position = arena.m(test::kZideva2FirstDrone).position;
        group.push_back(row);
    }
    const auto tick = [&] {
        ServicesContext ctx = arena.context();
        ++arena.frame;
        for (uint16_t row : group) vuduza_drones_update(ctx, row);
        auto glows = vuduza_drones_glow_hook(arena.level.table, arena.level.game, group.front());
        auto trails = vuduza_drones_trail_hook(arena.level.table, arena.level.game, group.front());
        benchmark::DoNotOptimize(glows);
        benchmark::DoNotOptimize(trails);
        arena.level.game.deferred.calls.clear();
        arena.level.game.moby_events.clear();
    };
    tick();
    arena.launch_drones(Ps2Vec{Ps2Float::from_host(110.0f), Ps2Float::from_host(100.0f), Ps2Float::from_host(30.0f),
                               Ps2Float::from_host(1.0f)},
                        true);
    for (int i = 0; i < 30; ++i) tick();
    for (auto _ : state) tick();
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_VuduzaDronesTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
