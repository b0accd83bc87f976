// The parked ship's update with its pulse, shadow and glow, and the trail
// mesh of a full ring.
#include <benchmark/benchmark.h>

#include <array>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/travel/ship/ship.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Builds a fresh services context on every pass and runs the ship's update before its glow. Both
// fill the deferred quad groups of slot 1, and the quad count of the last pass is checked after
// the loop.
void BM_ShipUpdateWithShadowAndGlow(benchmark::State& bench) {
    test::SyntheticLevel level = test::SyntheticLevelBuilder().static_moby(533, {f(10), f(20), f(5), f(1)}).build();
    GameState& game = level.play->game;
    MobyRecord& ship = level.play->tick.mobys[1];
    ship.matrix = {f(1), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(1), f(0), f(10), f(20), f(5), f(1)};
    // Centre and radius are in 1024ths of a unit: 10240 stands for 10 and 3072 for a radius of 3.
    ship.bounds = {f(10240), f(20480), f(5120), f(3072)};
    ship.state = 1;
    ship.effects_on = 1;
    ship.ship_effect_spread = 10;
    game.ship.present = 1;
    game.ship.slot = 1;
    level.play->tick.hero.position = {f(12), f(20), f(5), f(1)};
    level.play->tick.hero.health = 4;
    size_t quads = 0;
    for (auto _ : bench) {
        ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero,
                                                   level.play->tick.seed, *level.classes, game, 0);
        ship_update(ctx, 1);
        ship_glow_update(ctx, 1);
        quads = game.deferred.quad_groups_a[1].prims.size() + game.deferred.quad_groups_b[1].prims.size();
        // Emptied once the quads are counted, so that the calls queued by one pass do not pile up
        // into the next and change what is timed.
        game.deferred.calls.clear();
        game.deferred.second.clear();
        benchmark::DoNotOptimize(quads);
    }
    // One shadow quad and eight glow squares make 9; another count means that a part was skipped
    // and the timing covers less work.
    if (quads != 9) bench.SkipWithError("no shadow and glow");
}
BENCHMARK(BM_ShipUpdateWithShadowAndGlow)->Unit(benchmark::kMicrosecond);

void BM_ShipTrailMeshFullRing(benchmark::State& bench) {
    TrailRing ring;
    for (size_t i = 0; i < 32; ++i) {
        const float x = static_cast<float>(i);
        ring.left[i] = {f(x), f(1.0f + 0.1f * x), f(0.05f * x * x)};
        ring.right[i] = {f(x), f(-1.0f - 0.1f * x), f(0.05f * x * x)};
    }
    // From 17 the walk back passes index 0 and goes on at 31, so the wrap is part of the measured
    // work.
    ring.newest = 17;
    ring.count = 32;
    const std::array<uint64_t, 3> colours = {0x2058b03880a0c0ull, 0x2058b03880a0c0ull, 0x3080303880c080ull};
    size_t quads = 0;
    for (auto _ : bench) {
        const FxPrimBatch b = ship_trail_mesh(ring, colours, 1, false);
        quads = b.prims.size();
        benchmark::DoNotOptimize(b.prims.data());
    }
    // 32 points make 31 segments of four quads: 124.
    if (quads != 124) bench.SkipWithError("not every band built");
}
BENCHMARK(BM_ShipTrailMeshFullRing)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
