// The zurorad ferry under way along a 40-point route with the hero aboard,
// rewriting its 8-point deck region every tick (target: under 10 us a tick).
#include <benchmark/benchmark.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/ferry.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

void BM_ZuroradFerryUnderWayWithDeck(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 0);
    PathPoints route;
    for (int i = 0; i < 40; ++i) route.push_back({f(float(5 * i)), f(float(i % 7)), f(0), f(1)});
    level.game.path_table = {route, route, route, std::vector<Ps2Vec>(8)};
    MobyRecord& m = level.table.records[1];
    m.class_id = 424;
    m.state = zurorad_ferry_state::kStart;
    m.matrix[0] = f(1);
    m.matrix[5] = f(1);
    m.matrix[10] = f(1);
    m.pvars.assign(zurorad_ferry_pvar::kBlock, 0);
    for (uint64_t at : {zurorad_ferry_pvar::kPathA, zurorad_ferry_pvar::kPathB, zurorad_ferry_pvar::kPathC})
        pvar_write_u32(level.table, 1, at, 0);
    pvar_write_u32(level.table, 1, zurorad_ferry_pvar::kPathB, 1);
    pvar_write_u32(level.table, 1, zurorad_ferry_pvar::kPathC, 2);
    pvar_write_u32(level.table, 1, zurorad_ferry_pvar::kDeck, 3);
    level.hero.position = {f(1), f(0), f(0), f(1)};
    level.hero.ground_hit_kind = 1;
    level.hero.ground_hit_moby = 1;
    uint64_t frame = 10;
    for (auto _ : state) {
        // Keep it travelling: back to the start of the trip when it arrives.
        if (m.state == zurorad_ferry_state::kDocked) {
            m.state = zurorad_ferry_state::kTravelling;
            pvar_write_f32(level.table, 1, zurorad_ferry_pvar::kProgress, f(0));
            pvar_write_f32(level.table, 1, zurorad_ferry_pvar::kTarget, f(1));
        }
        ServicesContext ctx = level.context(frame++);
        zurorad_ferry_update(ctx, 1);
        benchmark::DoNotOptimize(level.game.path_table[3][0]);
    }
}
BENCHMARK(BM_ZuroradFerryUnderWayWithDeck)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
