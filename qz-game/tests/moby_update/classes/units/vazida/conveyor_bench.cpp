// The level-16 belt hook: both passes (glow and layer) of a belt 40 units
// long, 82 quads each (target: under 10 us for the hook); and one tick of
// the conveyor with three pieces in its group.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/conveyor.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

// One belt in the middle of its run, shared by both benchmarks: row 1 carries the belt's settings,
// and rows 2 to 4 are the further pieces of its group. The constructor ends with one update, so
// the timed code meets a started conveyor and not the start itself.
struct VcvBenchField : test::UnitArena {
    VcvBenchField() : UnitArena(5) {
        game().current_level = 16;
        // The level record is shared, so the shapes and then the record are copied, and the
        // arena's pointer is swapped to the copy.
        auto shapes = std::make_shared<formats::LevelShapes>(*game().shared_level_record->shapes);
        formats::ShapeRecord belt = test::cuboid_at(110, 110, 8);
        // Floats 0, 20 and 40 are half-sizes: 20 gives a belt from x 90 to 130, and 0.5 puts its
        // top face at z 8.5.
        test::put_shape_float(belt, 0, 20.0f);
        test::put_shape_float(belt, 20, 2.0f);
        test::put_shape_float(belt, 40, 0.5f);
        // The inverse of the first axis, 1 / 20, has to match the length set above.
        test::put_shape_float(belt, 64, 0.05f);
        shapes->cuboids.push_back(belt);
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        record->shapes = shapes;
        game().shared_level_record = record;
        for (uint64_t row = 1; row <= 4; ++row) {
            MobyRecord& m = moby(row);
            m.class_id = kVazidaConveyorClass;
            m.state = 0;
            // The draw gives no batch for a block of just kBlock bytes, hence the extra four.
            m.pvars.assign(vazida_conveyor_pvar::kBlock + 4, 0);
            place(row, 92.0f + 8.0f * static_cast<float>(row), 110, 8);
            // Identity: k % 5 == 0 picks lanes 0, 5, 10 and 15.
            for (size_t k = 0; k < 16; ++k) m.matrix[k] = creature_host::w(k % 5 == 0 ? 1.0f : 0.0f);
        }
        pvar_write_u32(ctx.table, 1, vazida_conveyor_pvar::kBelt, 5);
        pvar_write_u32(ctx.table, 1, vazida_conveyor_pvar::kForwardEnd, 0);
        pvar_write_u32(ctx.table, 1, vazida_conveyor_pvar::kBackwardEnd, 1);
        group(6, {1, 2, 3, 4});
        hero_at(104, 111, 8);
        vazida_conveyor_update(ctx, 1);
    }
};

void BM_VazidaConveyorBeltHook(benchmark::State& state) {
    VcvBenchField field;
    size_t quads = 0;
    for (auto _ : state) {
        const std::optional<FxPrimBatch> glow = vazida_conveyor_draw(field.ctx.table, field.game(), 1, false);
        const std::optional<FxPrimBatch> layer = vazida_conveyor_draw(field.ctx.table, field.game(), 1, true);
        quads = glow->prims.size() + layer->prims.size();
        benchmark::DoNotOptimize(glow);
        benchmark::DoNotOptimize(layer);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(quads));
}
BENCHMARK(BM_VazidaConveyorBeltHook)->Unit(benchmark::kMicrosecond);

void BM_VazidaConveyorTick(benchmark::State& state) {
    VcvBenchField field;
    // Taken after the first update and put back after each timed tick. Otherwise the speed would
    // reach its target after about 20 ticks and the push records would no longer be written, while
    // the deferred list, two calls a tick, would fill up at 64.
    const std::vector<MobyRecord> table = field.ctx.table.records;
    const GameState game = field.game();
    for (auto _ : state) {
        ++field.ctx.frame;
        vazida_conveyor_update(field.ctx, 1);
        benchmark::DoNotOptimize(field.ctx.table.records.data());
        // Keeps the copying of the table and game state out of the measured time.
        state.PauseTiming();
        field.ctx.table.records = table;
        field.game() = game;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VazidaConveyorTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
