// The boss ship's missiles and mines in flight at the busiest moment of the
// fight: 21 missiles steering after the player's ship and smoking, 21 mines
// drifting toward it, one tick of the 42 (a share of the busiest boss tick's
// budget of 0.4 ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_parts.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {
namespace {

using formats::Ps2Float;

// The w lane is 1.0, which makes each result a full position. It can be assigned to a record or
// written to a vector pvar as it stands.
Ps2Vec parts_bench_point(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(1.0f)};
}

void BM_VizodShipMissilesAndMinesTick(benchmark::State& state) {
    test::ZidediArena r;
    MobyRecord& boss = r.moby(2);
    boss.class_id = kVizodShipClass;
    boss.state = 3;
    boss.position = parts_bench_point(600, 600, 400);
    r.game().controlled.flag = 1;
    r.game().controlled.row = test::kShipRow;
    r.moby(test::kShipRow).position = parts_bench_point(512, 470, 320);
    r.moby(test::kShipRow).pvars.resize(320);
    std::vector<uint64_t> missiles, mines;
    for (int i = 0; i < 42; ++i) {
        // Even numbers become missiles and odd ones mines, so the 42 split into 21 and 21 and
        // alternate along the line laid out below.
        const bool missile = i % 2 == 0;
        const uint64_t row = spawn_moby(r.ctx, missile ? kVizodShipMissileClass : kVizodShipMineClass).slot;
        MobyRecord& m = r.moby(row);
        m.state = 0;
        m.always_active = 1;
        // The units stand one apart on a diagonal, from (540, 500) for the first to (581, 459) for
        // the last, so no two start on the same point.
        m.position = parts_bench_point(540 + float(i), 500 - float(i), 330);
        if (missile) {
            m.pvars.assign(vizod_missile_pvar::kBlock, 0);
            // Links hold the row plus one and 0 means none, so 3 is the boss in row 2.
            pvar_write_u32(r.ctx.table, row, vizod_missile_pvar::kLauncher, 3);
            pvar_write_u32(r.ctx.table, row, vizod_missile_pvar::kTarget, uint32_t{test::kShipRow + 1});
            // The last seen point must equal the target's position. A missile whose target is 3.0
            // or more from that point drops its lock, and the steering would go unmeasured.
            pvar_write_vec4(r.ctx.table, row, vizod_missile_pvar::kSeen, r.moby(test::kShipRow).position);
            pvar_write_u32(r.ctx.table, row, vizod_missile_pvar::kFuel, 100000);
            pvar_write_f32(r.ctx.table, row, vizod_missile_pvar::kSpeed, Ps2Float::from_host(0.3f));
            pvar_write_f32(r.ctx.table, row, vizod_missile_pvar::kTopSpeed, Ps2Float::from_host(0.6f));
            missiles.push_back(row);
        } else {
            m.pvars.assign(vizod_mine_pvar::kBlock, 0);
            pvar_write_u32(r.ctx.table, row, vizod_mine_pvar::kBoss, 3);
            pvar_write_u32(r.ctx.table, row, vizod_mine_pvar::kLife, 100000);
            pvar_write_f32(r.ctx.table, row, vizod_mine_pvar::kHealth, Ps2Float::from_host(20.0f));
            mines.push_back(row);
        }
    }
    // Taken once all 42 are filled in, this copy is the state each iteration starts from.
    const MobyArray start = r.ctx.table;
    for (auto _ : state) {
        for (const uint64_t row : missiles) vizod_ship_parts_update(r.ctx, row);
        for (const uint64_t row : mines) vizod_ship_mine_update(r.ctx, row);
        // Putting the table back and emptying the events is kept off the clock. Without the
        // restore the units would move on, and later iterations would time another scene.
        state.PauseTiming();
        r.ctx.table = start;
        r.game().moby_events.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VizodShipMissilesAndMinesTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
