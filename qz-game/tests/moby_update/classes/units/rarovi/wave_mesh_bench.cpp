// The level-15 pool of the first wave-mesh entry: strips of 148, 148 and 31
// points, both layers (target: under 60 us for the draw); and one tick of
// its update.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/wave_mesh.hpp"
#include "qz-game/src/particles/level_fx_meshes.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// Puts record 1 in the state a running pool has: strips in group 0, the set-up tick done and the
// wave already turning. Both benchmarks build it before their timed loop, so none of this is
// measured.
struct WmbField {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    WmbField() {
        level.game.current_level = 15;
        auto strips = std::make_shared<WaterStrips>();
        // The draw takes points two at a time, (n - 1) / 2 quads a strip: 73 + 73 + 15 = 161 a
        // layer, 322 for both.
        for (size_t n : {size_t{148}, size_t{148}, size_t{31}}) {
            LevelWaterStrip s;
            for (size_t i = 0; i < n; ++i) {
                const float t = static_cast<float>(i);
                // A zigzag band: x climbs from -20 in steps of 0.37 while y alternates between
                // -1.5 and 1.5.
                s.points.push_back({formats::Ps2Float::from_host(t * 0.37f - 20.0f),
                                    formats::Ps2Float::from_host(static_cast<float>(i % 2) * 3.0f - 1.5f),
                                    formats::Ps2Float::from_host(0.1f)});
                s.uvs.push_back({formats::Ps2Float::from_host(t / 16.0f),
                                 formats::Ps2Float::from_host(static_cast<float>(i % 2))});
            }
            strips->groups[0].push_back(std::move(s));
        }
        level.game.water_strips = strips;
        // State 0 with an empty block makes the first update the set-up tick, which grows the
        // block to the 16 bytes the draw requires.
        MobyRecord& m = level.table.records[1];
        m.state = 0;
        m.pvars.clear();
        m.position = {formats::Ps2Float::from_host(30), formats::Ps2Float::from_host(12),
                      formats::Ps2Float::from_host(-2), formats::Ps2Float::from_host(1)};
        // Frame 1 only sets the pool up; the other 38 turn the wave, so the draw meets a non-zero
        // angle and scroll.
        for (uint64_t f = 1; f < 40; ++f) {
            level.game.deferred.calls.clear();
            level.game.run_frame = f;
            ServicesContext ctx = level.context(f);
            wave_mesh_update(ctx, 1, 0);
        }
    }
};

void BM_WaveMeshDraw(benchmark::State& state) {
    WmbField field;
    size_t quads = 0;
    for (auto _ : state) {
        // Level 15 with this address selects entry 0, whose strips are in group 0, so the batch
        // has a value and can be dereferenced unchecked.
        const FxBatch drawn = wave_mesh_draw(field.level.table, field.level.game, 15, 0x2eac90, 1);
        quads = drawn->prims.size();
        benchmark::DoNotOptimize(drawn);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(quads));
}
BENCHMARK(BM_WaveMeshDraw)->Unit(benchmark::kMicrosecond);

void BM_WaveMeshTick(benchmark::State& state) {
    WmbField field;
    // Carries on from the fixture's last frame, 39.
    uint64_t frame = 40;
    for (auto _ : state) {
        // Each tick queues one draw and a queue of 64 takes no more; without the clear, later
        // iterations would time the full-queue path.
        field.level.game.deferred.calls.clear();
        field.level.game.run_frame = frame;
        ServicesContext ctx = field.level.context(frame++);
        wave_mesh_update(ctx, 1, 0);
        benchmark::DoNotOptimize(field.level.table.records.data());
    }
}
BENCHMARK(BM_WaveMeshTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
