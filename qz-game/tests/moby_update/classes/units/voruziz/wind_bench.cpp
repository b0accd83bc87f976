// Level 14's wind zone: one tick with the hero in the wind and all 48 motes
// alive (the update with the motes' step, then its two hooks; target: under
// 20 us a tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/wind.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

void BM_VoruzizWindTick(benchmark::State& state) {
    test::VoruzizLevel v;
    const int32_t activity = v.add_cuboid(0, 0, 0, 30.0f);
    const int32_t push = v.add_cuboid(10, 0, 0, 5.0f);
    const int32_t motes = v.add_anchor({{{3, 4, 0}, {0, 2, 0}, {0, 0, 1.5f}}}, {-10, 0, 2}, {0, 0, 0});
    MobyRecord& m = v.moby(1);
    m.class_id = kVoruzizWindClass;
    m.pvars.assign(kVoruzizWindBlockBytes, 0);
    test::put_i32(m, voruziz_wind_pvar::kPushCuboid, push);
    test::put_f32(m, voruziz_wind_pvar::kPushSpeed, 6.0f);
    test::put_i32(m, voruziz_wind_pvar::kActivity, activity);
    test::put_i32(m, voruziz_wind_pvar::kMoteCuboid, motes);
    v.put_hero(10, 0, 0);
    v.level.view_position = {Ps2Float::from_host(0), Ps2Float::from_host(-30), Ps2Float::from_host(5),
                             Ps2Float::from_host(1)};
    ServicesContext ctx = v.context();
    voruziz_wind_update(ctx, 1);
    for (auto _ : state) {
        v.level.game.deferred.calls.clear();
        voruziz_wind_update(ctx, 1);
        voruziz_wind_frame_hook(ctx, 1);
        auto list = voruziz_wind_fx_hook(v.level.table, 1);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_VoruzizWindTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
