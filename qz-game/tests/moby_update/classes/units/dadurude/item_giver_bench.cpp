// 50 of level 11's talkers and hidden pickups together: item givers with
// the hero standing in their cuboid, guides with the hero close, pickups
// waiting to be walked up to (target: under 30 us a tick).
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/hidden_pickup.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/item_giver.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

Ps2Float talker_bench_w(float v) { return Ps2Float::from_host(v); }

void BM_DadurudeTalkersAndPickups50(benchmark::State& state) {
    // Rows 1 to 50 hold the units under test; the setup below leaves row 0 alone.
    test::MobyRunLevel level = test::MobyRunLevel::plain(52, 4);
    level.game.current_level = 11;
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {test::cuboid_at(10.0f, 10.0f, 0.0f), test::cuboid_at(30.0f, 10.0f, 0.0f)};
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    level.game.shared_level_record = record;
    level.game.owned_items.assign(37, 0);
    level.game.level_bytes.assign(128, 0);
    // Inside cuboid 0, the one the item givers name, and half a unit from the mobies placed at x
    // 10.
    level.hero.position = {talker_bench_w(10.5f), talker_bench_w(10), talker_bench_w(0), talker_bench_w(1)};
    for (uint64_t k = 0; k < 50; ++k) {
        MobyRecord& m = level.table.records[1 + k];
        m.state = 0;
        m.always_active = 1;
        m.respawn_group = 255;
        // The x positions repeat as 10, 13, 16, 19 and 22, so the guides stand at different
        // distances from the hero.
        m.position = {talker_bench_w(10.0f + float(k % 5) * 3.0f), talker_bench_w(10), talker_bench_w(0),
                      talker_bench_w(1)};
        // Fifty mobies split into 17 item givers, 17 guides and 16 pickups.
        switch (k % 3) {
            case 0:
                m.class_id = kDadurudeItemGiverClass;
                // The block gets its size before the pvar write that follows, here and in the
                // guide case.
                m.pvars.assign(dadurude_item_giver_pvar::kBlock, 0);
                pvar_write_u32(level.table, 1 + k, dadurude_item_giver_pvar::kCuboid, 0);
                break;
            case 1:
                m.class_id = kDadurudeGuideClass;
                m.pvars.assign(dadurude_guide_pvar::kBlock, 0);
                pvar_write_u32(level.table, 1 + k, dadurude_guide_pvar::kCheckpoint, 1);
                break;
            default:
                m.class_id = kDadurudeHiddenPickupClass;
                // At y 14 the pickups are at least 4 from the hero, beyond their reach of 2.
                // Otherwise they would be collected early and the remaining iterations would time
                // removed mobies.
                m.position.y = talker_bench_w(14);  // out of the hero's reach
                break;
        }
    }
    uint64_t frame = 1;
    // Only this loop is timed. The mobies keep their state between iterations, so the first one
    // does the start work and later ones measure the running units.
    for (auto _ : state) {
        ServicesContext ctx = level.context(++frame);
        for (uint64_t k = 0; k < 50; ++k) {
            const uint64_t row = 1 + k;
            MobyRecord& m = level.table.records[row];
            if (m.class_id == kDadurudeItemGiverClass) {
                dadurude_item_giver_update(ctx, row);
            } else if (m.class_id == kDadurudeGuideClass) {
                dadurude_guide_update(ctx, row);
            } else {
                // Kept waiting: state 2 only while the hero is out of reach.
                if (m.state == 1) m.state = kDadurudeHiddenPickupCollectable;
                dadurude_hidden_pickup_update(ctx, row);
            }
        }
        // Both lists are emptied each tick because the number of iterations is open; entries
        // piling up would cost memory and distort the timing.
        level.game.flow_requests.clear();
        level.game.change_log.clear();
        // Keeps the compiler from dropping work whose result is not read afterwards.
        benchmark::DoNotOptimize(level.table.records.data());
    }
}
// Reported in microseconds, the unit of the target of 30 a tick.
BENCHMARK(BM_DadurudeTalkersAndPickups50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
