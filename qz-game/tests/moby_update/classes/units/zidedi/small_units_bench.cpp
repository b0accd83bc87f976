// The small units of level 13, one tick each: a timed group of eight with
// its master's countdown running (target: under 5 us per tick), and fifty
// of them together, followers riding their leader's path, trigger boxes the
// hero walks in and out of, hazard panels striking a moby and armed targets
// (target: under 30 us per tick).
#include <memory>

#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/hazard_panel.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/small.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/timed_targets.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/trigger_box.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

Ps2Float zidedi_bench_w(float v) { return Ps2Float::from_host(v); }

// The block has to be assigned before the writes that go into it. The time value of 30000 ticks
// makes a countdown long enough to outlast many iterations.
void zidedi_bench_target(test::MobyRunLevel& level, uint64_t row, uint8_t group) {
    MobyRecord& m = level.table.records[row];
    m.class_id = kZidediTimedTargetClass;
    m.state = 0;
    m.group = group;
    m.pvars.assign(zidedi_timed_targets_pvar::kBlock, 0);
    pvar_write_f32(level.table, row, zidedi_timed_targets_pvar::kHealth, zidedi_bench_w(3.0f));
    pvar_write_u32(level.table, row, zidedi_timed_targets_pvar::kTime, 30000);
}

void BM_ZidediTimedGroup8(benchmark::State& state) {
    namespace ztp = zidedi_timed_targets_pvar;
    test::MobyRunLevel level = test::MobyRunLevel::plain(9, 0);
    level.with_providers = false;
    level.game.groups.groups = {std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}};
    for (uint64_t k = 1; k <= 8; ++k) zidedi_bench_target(level, k, 0);
    uint64_t frame = 1;
    {
        ServicesContext ctx = level.context(frame);
        // This untimed round lets row 1 claim the group as its master. Its state is then set to
        // running by hand, in place of destroying a target.
        for (uint64_t k = 1; k <= 8; ++k) zidedi_timed_targets_update(ctx, k);
        level.table.records[1].state = zidedi_timed_targets_state::kRunning;
    }
    for (auto _ : state) {
        ServicesContext ctx = level.context(++frame);
        // Reloads the countdown before it can expire, since an expiry would reset the group and
        // end the case being timed. At one per tick a reload comes about every 29,900 iterations.
        if (pvar_read_u16(level.table, 1, ztp::kMain) < 100) pvar_write_u16(level.table, 1, ztp::kMain, 30000);
        // The countdown's tick sounds are added as events, and without this the list would grow
        // for as long as the benchmark runs.
        level.game.moby_events.clear();
        for (uint64_t k = 1; k <= 8; ++k) zidedi_timed_targets_update(ctx, k);
        benchmark::DoNotOptimize(level.table.records.data());
    }
    // The time shown is for the whole group's tick, while the item rate counts single targets.
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_ZidediTimedGroup8)->Unit(benchmark::kMicrosecond);

void BM_ZidediSmallUnits50(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(60, 0);
    level.with_providers = false;
    level.game.current_level = 13;
    PathPoints path;
    // A path of 40 points, 78 units long.
    for (int i = 0; i < 40; ++i)
        path.push_back({zidedi_bench_w(2.0f * static_cast<float>(i)), zidedi_bench_w(0), zidedi_bench_w(0),
                        zidedi_bench_w(0)});
    // The fourth lanes are still 0 here; the followers' first tick fills in the lengths, so it
    // falls inside the timed loop.
    level.game.path_table = {path};
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {test::cuboid_at(0.0f, 0.0f, 0.0f)};
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    level.game.shared_level_record = record;
    // The group is present but empty, so the target loop below can push its rows into it.
    level.game.groups.groups = {std::vector<uint16_t>{}};
    // Row 1 the leader, 2..13 followers, 14..26 boxes, 27..39 panels, 40..51 targets, 52 a struck moby.
    level.table.records[1].class_id = 100;
    // State 7 is past the early states in which followers merely copy the position, so the path
    // search is what gets timed.
    level.table.records[1].state = 7;
    for (uint64_t k = 2; k <= 13; ++k) {
        MobyRecord& m = level.table.records[k];
        m.class_id = kZidediSmallClass;
        m.state = 0;
        // The zeroed block also selects path 0.
        m.pvars.assign(zidedi_small_pvar::kBlock, 0);
        pvar_write_u32(level.table, k, zidedi_small_pvar::kLeader, 1);
    }
    for (uint64_t k = 14; k <= 26; ++k) {
        MobyRecord& m = level.table.records[k];
        m.class_id = kZidediTriggerBoxClass;
        m.state = 0;
        // Bytes of 255 make each word read as -1 until it is written, so only the cuboid index and
        // the inside flag hold 0.
        m.pvars.assign(zidedi_trigger_box_pvar::kBlock, 255);
        pvar_write_u32(level.table, k, zidedi_trigger_box_pvar::kCuboid, 0);
        m.pvars[zidedi_trigger_box_pvar::kInside] = 0;
    }
    for (uint64_t k = 27; k <= 39; ++k) {
        MobyRecord& m = level.table.records[k];
        m.class_id = 404;
        m.state = 0;
        m.pvars.assign(zidedi_hazard_panel_pvar::kBlock, 0);
        pvar_write_u32(level.table, k, zidedi_hazard_panel_pvar::kLink, 1);
        pvar_write_u16(level.table, k, zidedi_hazard_panel_pvar::kWidth, 4);
        pvar_write_u16(level.table, k, zidedi_hazard_panel_pvar::kHeight, 2);
    }
    for (uint64_t k = 40; k <= 51; ++k) {
        zidedi_bench_target(level, k, 0);
        level.game.groups.groups[0]->push_back(static_cast<uint16_t>(k));
    }
    level.table.records[52].state = 1;
    // The fake neighbour search always answers with row 52, which gives the panels a moby to
    // strike.
    level.rig->neighbours.sphere_answer = {52};
    level.rig->neighbours.log = nullptr;  // the fake's call log would grow every tick
    uint64_t frame = 1;
    for (auto _ : state) {
        ServicesContext ctx = level.context(++frame);
        // The leader advances one unit a tick along x from 0 to 77 and then jumps back to 0.
        const float x = static_cast<float>(frame % 78);
        level.table.records[1].position = {zidedi_bench_w(x), zidedi_bench_w(0.5f), zidedi_bench_w(0), zidedi_bench_w(0)};
        // The hero stands at the cuboid's centre on odd frames and 5 units away on even ones, so
        // the boxes see a change every tick.
        ctx.hero.position = {zidedi_bench_w((frame & 1) != 0 ? 0.0f : 5.0f), zidedi_bench_w(0), zidedi_bench_w(0),
                             zidedi_bench_w(1)};
        level.rig->neighbours.sphere_asked.clear();
        // Empties the struck moby's damage slot, so a hit from an earlier iteration does not
        // occupy it.
        level.table.records[52].damage_slot = 255;
        for (uint64_t k = 2; k <= 13; ++k) {
            // The leader's jump back to 0 would send its followers off alone, so a follower past
            // state 1 is put back to it. State 0 is left as it is, so that the start can run.
            if (level.table.records[k].state >= 2) level.table.records[k].state = 1;
            zidedi_small_update(ctx, k);
        }
        for (uint64_t k = 14; k <= 26; ++k) zidedi_trigger_box_update(ctx, k);
        for (uint64_t k = 27; k <= 39; ++k) zidedi_hazard_panel_update(ctx, k);
        for (uint64_t k = 40; k <= 51; ++k) zidedi_timed_targets_update(ctx, k);
        benchmark::DoNotOptimize(level.table.records.data());
    }
    // Rows 2 to 51 are updated: 12 followers, 13 boxes, 13 panels and 12 targets. The leader and
    // the struck moby are not counted.
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_ZidediSmallUnits50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
