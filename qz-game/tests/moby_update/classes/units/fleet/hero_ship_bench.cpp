// The fleet hero ship flying: one update a tick (flight routine, chase
// camera, collision probe, HUD hook queued, aim), steering and boosting
// (target: well under the 0.3 ms of a whole flight tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/hero_ship.hpp"
#include "qz-game/tests/support/fleet_arena.hpp"

namespace qz::game {
namespace {

void BM_FleetHeroShipFlightTick(benchmark::State& state) {
    test::FleetArena arena;
    arena.hero_at(331, 300, 210);
    uint64_t frame = 1;
    const auto tick = [&] {
        arena.ctx.frame = frame++;
        fleet_hero_ship_update(arena.ctx, test::kFleetShipRow);
    };
    tick();
    arena.pad(fleet_ship_pad::kTriangle);
    tick();
    arena.pad(0);
    for (int k = 0; k < 140; ++k) tick();
    uint32_t n = 0;
    for (auto _ : state) {
        ++n;
        arena.pad((n / 60) % 2 != 0 ? fleet_ship_pad::kCross : 0, (n / 90) % 2 != 0 ? 0.6f : -0.4f, 0.1f);
        tick();
        GameState& g = arena.game();
        g.scene_requests.clear();
        g.deferred.calls.clear();
        g.moby_events.clear();
        benchmark::DoNotOptimize(arena.ctx.table[test::kFleetShipRow].position);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FleetHeroShipFlightTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
