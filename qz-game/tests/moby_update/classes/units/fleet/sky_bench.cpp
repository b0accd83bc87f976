// The fleet sky's effect hook: its two beams and five backdrop squares from
// the moby's block and the game state's sky values (target: under 5 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/sky.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// Times one frame of the fleet sky: the update, its frame hook and the drawing hook that returns
// the batches. One untimed update runs first, because a sky in state 0 spends that tick on its
// start and doesn't animate. The viewer shifts between frames, so the beams are worked out afresh.
void BM_FleetSkyHook(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 8);
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    MobyRecord& m = level.table.records[1];
    m.class_id = kFleetSkyClass;
    m.state = 0;
    m.position = {w(100.0f), w(50.0f), w(20.0f), w(1.0f)};
    m.rotation.z = w(1.5f);
    m.pvars.assign(fleet_sky_pvar::kBlock, 0);
    pvar_write_f32(level.table, 1, fleet_sky_pvar::kWidthB, w(40.0f));
    // This is -1, meaning no matrix, so the update sets no snapshot value.
    pvar_write_u32(level.table, 1, fleet_sky_pvar::kMatrix, 0xFFFFFFFFu);
    level.game.sky_effects.directions = {1, -1, 1, -1, 1};
    uint64_t frame = 1;
    {
        ServicesContext ctx = level.context(frame);
        fleet_sky_update(ctx, 1);
    }
    for (auto _ : state) {
        level.view_position = {w(100.0f + static_cast<float>(frame % 50)), w(0.0f), w(25.0f), w(1.0f)};
        // The update adds calls to this queue, and without clearing it would fill up and later
        // rounds would do less work.
        level.game.deferred.calls.clear();
        ServicesContext ctx = level.context(++frame);
        fleet_sky_update(ctx, 1);
        fleet_sky_frame_hook(ctx, 1);
        const FxBatches out = fleet_sky_hook(level.table, level.game, 1);
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_FleetSkyHook)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
