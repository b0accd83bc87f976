// The level-11 panel door opening with its 24 panels (target: under 10 us a
// tick), and 50 of the small units of levels 11 and 12 together (flap gates,
// group watchers, parachutes, ricochet shots and item givers; target: under
// 30 us a tick).
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/flap_gate.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/group_watch.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/panel_door.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/parachute.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/item_giver.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/shot.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

Ps2Float panel_bench_w(float v) { return Ps2Float::from_host(v); }

void BM_DadurudePanelDoorOpening(benchmark::State& state) {
    namespace pd = dadurude_panel_door_pvar;
    // 30 free slots leave room for the 24 panels; with fewer, some would be missing and the layout
    // would have less to do.
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 30);
    level.game.current_level = 11;
    MobyRecord& d = level.table.records[1];
    d.class_id = kDadurudePanelDoorClass;
    d.state = 0;
    d.position = {panel_bench_w(100), panel_bench_w(100), panel_bench_w(5), panel_bench_w(0)};
    d.matrix[0] = panel_bench_w(1.0f);
    d.matrix[5] = panel_bench_w(1.0f);
    d.pvars.assign(pd::kBlock, 0);
    // No controller, so nothing but the benchmark moves the door from state to state.
    pvar_write_u32(level.table, 1, pd::kController, 0xffffffffu);
    uint64_t frame = 1;
    {
        // The first update spawns the panels and runs before the timed loop, so spawning is not
        // part of the measured tick.
        ServicesContext ctx = level.context(frame++);
        panel_door_update(ctx, 1);
    }
    // State 3 is the one in which the progress runs, so the wait and the first fade are skipped.
    // The row is looked up again instead of through d, which would dangle if spawning had moved
    // the records.
    level.table.records[1].state = 3;
    for (auto _ : state) {
        // Every 300 frames the opening starts over. Progress and speed go back with the state:
        // with progress still at 1, state 3 would end at once and the loop would time the later
        // states.
        if (frame % 300 == 0) {
            pvar_write_f32(level.table, 1, pd::kProgress, panel_bench_w(0.0f));
            pvar_write_f32(level.table, 1, pd::kSpeed, panel_bench_w(0.0f));
            level.table.records[1].state = 3;
        }
        ServicesContext ctx = level.context(++frame);
        panel_door_update(ctx, 1);
        // Keeps the compiler from dropping writes that nothing reads afterwards.
        benchmark::DoNotOptimize(level.table.records.data());
    }
}
BENCHMARK(BM_DadurudePanelDoorOpening)->Unit(benchmark::kMicrosecond);

void BM_DadurudeRererSmallUnits50(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(51, 40);
    level.game.current_level = 12;
    level.game.level_tables = std::make_shared<TalkTables>();
    level.game.groups.groups.assign(4, std::nullopt);
    // Group 1 is the one filled group, and the watchers below are pointed at it; the other three
    // stay empty.
    level.game.groups.groups[1] = std::vector<uint16_t>{60, 61};
    level.hero.position = {panel_bench_w(50), panel_bench_w(50), panel_bench_w(5), panel_bench_w(1)};
    for (uint64_t k = 0; k < 50; ++k) {
        MobyRecord& m = level.table.records[1 + k];
        m.state = 0;
        // The units stand in a line from x 40 to 89 at y 60, with the hero at (50, 50), so the
        // nearest one is 10 units from him.
        m.position = {panel_bench_w(40.0f + float(k)), panel_bench_w(60.0f), panel_bench_w(5), panel_bench_w(0)};
        switch (k % 5) {
            case 0:
                m.class_id = kDadurudeFlapGateClass;
                m.pvars.assign(dadurude_flap_gate_pvar::kBlock, 0);
                pvar_write_u32(level.table, 1 + k, dadurude_flap_gate_pvar::kTrigger, 0xffffffffu);
                break;
            case 1:
                m.class_id = kDadurudeGroupWatchClass;
                m.pvars.assign(dadurude_group_watch_pvar::kBlock, 0);
                pvar_write_u32(level.table, 1 + k, dadurude_group_watch_pvar::kGroup, 1);
                break;
            case 2:
                m.class_id = kDadurudeParachuteClass;
                // Overrides the 0 set above, so the parachute is in flight from the first tick and
                // skips its start.
                m.state = 2;
                m.pvars.assign(dadurude_parachute_pvar::kBlock, 0);
                pvar_write_u32(level.table, 1 + k, dadurude_parachute_pvar::kPickup, 1);
                break;
            case 3:
                m.class_id = kRererShotClass;
                m.pvars.assign(rerer_shot_pvar::kBlock, 0);
                pvar_write_vec4(level.table, 1 + k, rerer_shot_pvar::kVelocity,
                                {panel_bench_w(0.0f), panel_bench_w(0.0f), panel_bench_w(0.0f), panel_bench_w(0.0f)});
                // Far more than the 1,000 ticks between two resets, so the count does not end the
                // shot while it is being timed.
                pvar_write_u16(level.table, 1 + k, rerer_shot_pvar::kCount, 30000);
                break;
            default:
                m.class_id = kRererItemGiverClass;
                m.pvars.assign(64, 0);
                break;
        }
    }
    // Back to the start every 1,000 ticks: shots and parachutes stay in flight.
    level.table.records[0].state = 1;
    // Copied after the setup and before any update, so each reset brings back the start states
    // too.
    const MobyArray start = level.table;
    uint64_t frame = 1;
    for (auto _ : state) {
        // The copy happens inside the timed loop, so its cost is part of the result, spread over
        // 1,000 ticks.
        if (frame % 1000 == 0) level.table = start;
        ServicesContext ctx = level.context(++frame);
        for (uint64_t k = 0; k < 50; ++k) {
            const uint64_t row = 1 + k;
            // Has to pair the same remainders with the same classes as the setup, or a routine
            // would run on another class's block.
            switch (k % 5) {
                case 0: flap_gate_update(ctx, row); break;
                case 1: group_watch_update(ctx, row); break;
                case 2: parachute_update(ctx, row); break;
                case 3: rerer_shot_update(ctx, row); break;
                default: rerer_item_giver_update(ctx, row); break;
            }
        }
        benchmark::DoNotOptimize(level.table.records.data());
    }
}
BENCHMARK(BM_DadurudeRererSmallUnits50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
