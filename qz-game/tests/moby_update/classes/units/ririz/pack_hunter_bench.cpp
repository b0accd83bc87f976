// The pack hunters' share of a tick: twelve hunters of one group chasing the
// hero inside the unit arena's territory, each spreading round him among
// the other eleven (target: under 100 us for the twelve).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/pack_hunter.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace phb = pack_hunter_pvar;

// The arena, the rows and each hunter's first update are done before the timed loop, so one
// iteration costs twelve hunter updates with their animation steps, and the time reported is that
// of one tick for the whole group.
void BM_PackHunters12(benchmark::State& state) {
    test::UnitArena r(16);
    r.animated(kPackHunterClass, 11, 10);
    r.hero_at(110, 110);
    std::vector<uint64_t> rows;
    for (uint64_t k = 1; k <= 12; ++k) {
        // The twelve start on a grid 6 apart: k = 1 lands on (106, 100), k = 4 on (100, 106) and k
        // = 12 on (100, 118), so no two share a point.
        const float x = 100.0f + float(k % 4) * 6.0f, y = 100.0f + float(k / 4) * 6.0f;
        r.place(k, x, y, 8);
        MobyRecord& m = r.moby(k);
        m.class_id = kPackHunterClass;
        m.state = 0;
        m.always_active = 1;
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
        m.pvars.assign(phb::kBlock, 0);
        pvar_write_u32(r.ctx.table, k, phb::kRegion, uint32_t(test::kUnitTerritory));
        pvar_write_f32(r.ctx.table, k, phb::kRunSpeed, test::f32(3.0f));
        pvar_write_u32(r.ctx.table, k, phb::kAmbushCuboid, 0xffffffffu);
        pvar_write_u32(r.ctx.table, k, phb::kStartAwake, 1);
        rows.push_back(k);
    }
    r.group(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // The first update takes the hunters out of state 0 here, which keeps the start's work out of
    // the timing.
    for (uint64_t k : rows) pack_hunter_update(r.ctx, k);
    r.ctx.hero.hurt_countdown = 1000;  // they keep chasing
    uint64_t frame = 1;
    for (auto _ : state) {
        r.ctx.frame = frame++;
        for (uint64_t k : rows) {
            // An update may leave the chase, so the state is put back and the alert refilled
            // before the next one; otherwise later iterations would time some other state.
            if (r.moby(k).state != pack_hunter_state::kChase) r.moby(k).state = pack_hunter_state::kChase;
            pvar_write_u32(r.ctx.table, k, phb::kAlert, 1000);
            pack_hunter_update(r.ctx, k);
            moby_anim_advance(r.ctx, k);
        }
        benchmark::DoNotOptimize(r.moby(1).position);
    }
}
BENCHMARK(BM_PackHunters12)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
