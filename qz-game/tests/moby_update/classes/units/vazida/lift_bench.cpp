// The level-16 lift's glow: ten rings of 24 quads over a shaft 20 high
// (target: under 15 us for the hook); and one travelling tick of the lift.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/lift.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

// Puts the lift in slot 1 of a two-record table and runs it until it is on its way down. The block
// starts as zeros, so the shaft index stays 0 and picks the single cylinder given here.
struct VltBenchField {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    VltBenchField() {
        level.game.current_level = 16;
        formats::ShapeRecord shaft = test::cuboid_at(40, 50, 20);
        // Byte 40 holds the half-height, so the shaft runs from 10 to 30. With the offset 0.25 and
        // the spacing 2 set below, the rings sit at 10.25, 12.25 and so on up to 28.25, which
        // makes ten.
        test::put_shape_float(shaft, 40, 10.0f);
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cylinders = {shaft};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        MobyRecord& m = level.table.records[1];
        m.class_id = kVazidaLiftClass;
        m.position = {formats::Ps2Float::from_host(40), formats::Ps2Float::from_host(50),
                      formats::Ps2Float::from_host(0), formats::Ps2Float::from_host(1)};
        for (size_t k = 0; k < 16; ++k) m.matrix[k] = formats::Ps2Float::from_host(k % 5 == 0 ? 1.0f : 0.0f);
        m.pvars.assign(vazida_lift_pvar::kBlock, 0);
        pvar_write_f32(level.table, 1, vazida_lift_pvar::kRingSpacing, formats::Ps2Float::from_host(2.0f));
        pvar_write_f32(level.table, 1, vazida_lift_pvar::kRingOffset, formats::Ps2Float::from_host(0.25f));
        // Placed at the top, then called down by a hero waiting below.
        ServicesContext ctx = level.context(1);
        vazida_lift_update(ctx, 1);
        level.hero.position = {formats::Ps2Float::from_host(45), formats::Ps2Float::from_host(50),
                               formats::Ps2Float::from_host(10.5f), formats::Ps2Float::from_host(1)};
        ServicesContext next = level.context(2);
        vazida_lift_update(next, 1);
        // These 37 ticks take it past its speeding up: at 1/300 a tick it needs about 30 to reach
        // 0.1.
        for (uint64_t f = 3; f < 40; ++f) {
            level.game.deferred.calls.clear();
            ServicesContext c = level.context(f);
            vazida_lift_update(c, 1);
        }
        // Frame 77 turns the rings by 77 times 1.5 degrees, 115.5, so the timed batch is not the
        // unturned one.
        level.game.run_frame = 77;
    }
};

void BM_VazidaLiftGlow(benchmark::State& state) {
    VltBenchField field;
    size_t quads = 0;
    for (auto _ : state) {
        const FxBatch glow = vazida_lift_glow(field.level.table, field.level.game, 1);
        quads = glow->prims.size();
        benchmark::DoNotOptimize(glow);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(quads));
}
BENCHMARK(BM_VazidaLiftGlow)->Unit(benchmark::kMicrosecond);

void BM_VazidaLiftTick(benchmark::State& state) {
    VltBenchField field;
    // Each iteration starts again from this copy. Without it the lift would reach the bottom after
    // some 200 ticks and the loop would go on to time a resting lift.
    const std::vector<MobyRecord> table = field.level.table.records;
    uint64_t frame = 40;
    for (auto _ : state) {
        // A queue of 64 calls takes no further glow request, so it is emptied to keep each tick on
        // the same path.
        field.level.game.deferred.calls.clear();
        ServicesContext ctx = field.level.context(frame++);
        vazida_lift_update(ctx, 1);
        benchmark::DoNotOptimize(field.level.table.records.data());
        // Copying the table back is left out of the measured time.
        state.PauseTiming();
        field.level.table.records = table;
        field.level.game.moby_events.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VazidaLiftTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
