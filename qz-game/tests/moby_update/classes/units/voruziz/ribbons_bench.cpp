// Level 14's ribbon kill zone: one tick with the hero beside it and the
// ribbons in view (the update with its animation, then its two hooks;
// target: under 10 us a tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/ribbons.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

void BM_VoruzizRibbonsTick(benchmark::State& state) {
    test::VoruzizLevel v;
    const ViewRecord view = view_frustum_record({0, -20, 2}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 1.0f, 0.75f);
    const int32_t zone = v.add_cuboid(0, 40, 1, 2.0f);
    MobyRecord& m = v.moby(1);
    m.class_id = kVoruzizRibbonsClass;
    m.position = {Ps2Float::from_host(0), Ps2Float::from_host(0), Ps2Float::from_host(1), Ps2Float::from_host(1)};
    m.pvars.assign(kVoruzizRibbonsBlockBytes, 0);
    test::put_f32(m, voruziz_ribbons_pvar::kSpacing, 0.5f);
    for (uint64_t k = 0; k < 3; ++k) test::put_i32(m, voruziz_ribbons_pvar::kRails + 4 * k, int32_t(4 + k));
    test::put_i32(m, voruziz_ribbons_pvar::kKillZone, zone);
    v.level.view_position = {Ps2Float::from_host(0), Ps2Float::from_host(-20), Ps2Float::from_host(2),
                             Ps2Float::from_host(1)};
    v.put_hero(3, 3, 1);
    ServicesContext ctx = v.context();
    ctx.view = &view;
    voruziz_ribbons_update(ctx, 1);
    for (auto _ : state) {
        v.level.game.deferred.calls.clear();
        v.level.game.moby_events.clear();
        voruziz_ribbons_update(ctx, 1);
        voruziz_ribbons_frame_hook(ctx, 1);
        auto lists = voruziz_ribbons_fx_hook(v.level.table, 1);
        benchmark::DoNotOptimize(lists);
    }
}
BENCHMARK(BM_VoruzizRibbonsTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
