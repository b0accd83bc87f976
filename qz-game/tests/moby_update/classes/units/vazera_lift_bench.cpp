// The lift's glow column of ten rings (240 quads) for a moving lift, one
// frame after another (target: under 30 us a frame).
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/units/vazera_units.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

// Times the making of one lift's glow batch in a small hand-built level. The setup runs once; each
// pass then moves the frame number on and draws again, with no update routine in between. The
// prims of all batches are summed and given as items, so the rate reported is quads per second
// rather than frames.
void BM_VazeraLiftGlowTenRings(benchmark::State& state) {
    using formats::test::f;
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    formats::ShapeRecord column = test::cuboid_at(40, 50, 20);
    test::put_shape_float(column, 40, 10.0f);  // rings from 10 to 30
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cylinders = {column};
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    level.game.shared_level_record = record;
    MobyRecord& m = level.table.records[1];
    m.class_id = kVazeraLiftClass;
    m.position = {f(40), f(50), f(20), f(1)};
    m.matrix[8] = f(0.3f);
    m.pvars.assign(vazera_lift_pvar::kBlock, 0);
    pvar_write_f32(level.table, 1, vazera_lift_pvar::kSpeed, f(0.07f));
    size_t quads = 0;
    for (auto _ : state) {
        // Raised before the draw, so no two passes draw the same frame.
        ++level.game.run_frame;
        const std::optional<FxPrimBatch> b = vazera_lift_glow_draw(level.table, level.game, 1);
        // The optional is read straight away, so the setup must yield a batch on each pass.
        quads += b->prims.size();
        benchmark::DoNotOptimize(b);
    }
    state.SetItemsProcessed(static_cast<int64_t>(quads));
}
BENCHMARK(BM_VazeraLiftGlowTenRings)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
