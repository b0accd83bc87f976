// 50 pose critters, hover helps and valve wheels of levels 11 and 12
// together: 20 critters resting and turning with the hero among them, 10
// hover helps watching a hovering, steering hero, and 20 wheels turning
// (each put back to its start once done) (target: under 30 us a tick).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/valve_wheel.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/pose_switcher.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/thruster_help.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

// Times one tick of three unit updates over rows 1 to 50 of a single level table. The setup fills
// the rows by index range and the timed loop picks the update by the same ranges, so the two must
// change together. The loop writes by hand what this rig does not produce itself: the animation
// flags, the pad buttons and the restart of finished wheels.
Ps2Float pose_bench_w(float v) { return Ps2Float::from_host(v); }

void BM_RererCrittersHelpsAndWheels50(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(52, 4);
    level.game.current_level = 12;
    level.classes->data[kRererPoseSwitcherClass] = test::creature_class_data(7, 4);
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {test::cuboid_at(10.0f, 10.0f, 0.0f)};
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    level.game.shared_level_record = record;
    level.game.level_bytes.assign(128, 0);
    level.game.help_state.help_table =
        std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{12000, 0, 12003, 0, 12004, 0});
    level.game.groups.groups.resize(1);
    // Row 51 is the member of group 0. It lies outside rows 1 to 50, so the timed loop does not
    // update it.
    level.game.groups.groups[0] = std::vector<uint16_t>{51, 0xFFFF};
    level.table.records[51].state = 1;
    level.hero.position = {pose_bench_w(10), pose_bench_w(10), pose_bench_w(1), pose_bench_w(1)};
    level.hero.state = kRererThrusterHelpHoverState;
    level.hero.stick_magnitude = pose_bench_w(0.8f);
    for (uint64_t k = 0; k < 50; ++k) {
        const uint64_t row = 1 + k;
        MobyRecord& m = level.table.records[row];
        m.state = 0;
        // Critters stand at x 0 to 19 with the hero at x 10. Those at 2 to 18 are closer than 9,
        // the limit below which the base pose is held, while those at 0, 1 and 19 count as away.
        m.position = {pose_bench_w(float(k)), pose_bench_w(10), pose_bench_w(0), pose_bench_w(1)};
        if (k < 20) {
            m.class_id = kRererPoseSwitcherClass;
        } else if (k < 30) {
            m.class_id = kRererThrusterHelpClass;
            m.pvars.assign(16, 0);
        } else {
            m.class_id = kDadurudeValveWheelClass;
            // The block must have its size before the link is written into it.
            m.pvars.assign(dadurude_valve_wheel_pvar::kBlock, 0);
            pvar_write_u32(level.table, row, dadurude_valve_wheel_pvar::kLink, 50);
        }
    }
    // Must follow the loop, which gives row 50 the wheel class and state 0. The wheels name this
    // row in their link field.
    MobyRecord& link = level.table.records[50];
    link.class_id = kDadurudeValveWheelLinkClass;
    link.state = kDadurudeValveWheelLinkState;
    uint64_t frame = 20;
    for (auto _ : state) {
        ServicesContext ctx = level.context(++frame);
        level.hero.input.pad.buttons = frame % 90 < 45 ? 0x1u : 0x0u;
        level.game.help_state.reset_word = -1;
        for (uint64_t k = 0; k < 50; ++k) {
            const uint64_t row = 1 + k;
            MobyRecord& m = level.table.records[row];
            if (k < 20) {
                // Bit 0x2 ends a transition. A critter gets it on one tick in eight, staggered by
                // k, so two or three of the 20 see it on the same tick.
                m.anim.advance_flags = frame % 8 == k % 8 ? 0x2 : 0x0;
                rerer_pose_switcher_update(ctx, row);
            } else if (k < 30) {
                rerer_thruster_help_update(ctx, row);
            } else {
                // Restarted before the update, so the call below finds a turning wheel in the same
                // tick.
                if (m.state == kDadurudeValveWheelDone) {
                    m.state = kDadurudeValveWheelTurning;
                    m.rotation.z = pose_bench_w(0.0f);
                }
                dadurude_valve_wheel_update(ctx, row);
            }
        }
        benchmark::DoNotOptimize(level.table.records.data());
    }
}
BENCHMARK(BM_RererCrittersHelpsAndWheels50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
