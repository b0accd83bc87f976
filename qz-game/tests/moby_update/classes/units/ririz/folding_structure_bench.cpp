// The folding structure's unfolding tick: the three words' seeks, its 60
// pieces placed and turned, their tilt tests and the camera pan (target:
// under 30 us a tick).
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/folding_structure.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The structure sits in row 1 with 70 free slots behind it, more than the 60 pieces need, so no
// spawn fails and each timed tick moves the full set.
void BM_FoldingStructureUnfoldingTick(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 70);
    auto record = std::make_shared<SharedLevelRecord>();
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {test::cuboid_at(0, 0, 10), test::cuboid_at(20, 10, 14), test::cuboid_at(40, -10, 6)};
    record->shapes = shapes;
    level.game.shared_level_record = record;
    level.game.current_level = 6;
    LevelGroupRecords groups;
    groups.level = 6;
    MobyRecord& m = level.table.records[1];
    m.class_id = 1028;
    m.state = 0;
    m.respawn_group = 7;
    m.position = {f(10), f(20), f(5), f(1)};
    m.matrix = {};
    m.matrix[1] = f(1.0f);
    m.matrix[4] = f(-1.0f);
    m.matrix[10] = f(1.0f);
    // Zeroing the block also sets the cuboid A word to 0, which already names the first cuboid;
    // only B and C need writing.
    m.pvars.assign(folding_structure_pvar::kBlock, 0);
    pvar_write_u32(level.table, 1, folding_structure_pvar::kCuboidB, 1);
    pvar_write_u32(level.table, 1, folding_structure_pvar::kCuboidC, 2);
    uint64_t frame = 1;
    {
        // One untimed tick from state 0 builds the pieces, so the loop measures moving them and
        // not spawning them.
        ServicesContext ctx = level.context(frame++);
        ctx.level_groups = &groups;
        folding_structure_update(ctx, 1);
    }
    namespace fw = folding_structure_word;
    for (auto _ : state) {
        state.PauseTiming();
        level.table.records[1].state = folding_structure_state::kUnfolding;
        // Every iteration starts from the same words. An extension of 10 is past the 5 that lets
        // the first tilt run, and a first tilt of 400 is past the 300 that lets the second run, so
        // all three words seek in the timed tick. The queues are emptied too, or they would grow
        // with the iteration count.
        level.game.console_globals[fw::kExtension] = f(10.0f).bits;
        level.game.console_globals[fw::kTiltA] = f(400.0f).bits;
        level.game.console_globals[fw::kTiltB] = f(200.0f).bits;
        level.game.flow_requests.clear();
        level.game.scene_requests.clear();
        level.game.moby_events.clear();
        ServicesContext ctx = level.context(frame++);
        ctx.level_groups = &groups;
        state.ResumeTiming();
        folding_structure_update(ctx, 1);
        benchmark::DoNotOptimize(level.table.records[2].position);
    }
    // Counts pieces, not ticks, so the reported rate is pieces per second.
    state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_FoldingStructureUnfoldingTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
