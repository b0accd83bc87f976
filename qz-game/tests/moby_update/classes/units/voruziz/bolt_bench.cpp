// Level 14's electric bolt hazard: one tick of a bolt in flash with the hero
// beside it (the update with its rays and sweeps, then its ribbons drawn;
// target: under 15 us a tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/bolt.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

void BM_VoruzizBoltHazardTick(benchmark::State& state) {
    test::VoruzizLevel v;
    const ViewRecord view = view_frustum_record({0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 0.75f);
    const int32_t anchor = v.add_anchor({{{1, 0, 0}, {0, 5, 0}, {0, 0, 1}}}, {20, 0, 2}, {0, 0, 0.3f});
    MobyRecord& m = v.moby(1);
    m.class_id = kVoruzizBoltClass;
    m.position = {Ps2Float::from_host(20), Ps2Float::from_host(0), Ps2Float::from_host(2), Ps2Float::from_host(1)};
    m.pvars.assign(128, 0);
    test::put_i32(m, voruziz_bolt_pvar::kAnchor, anchor);
    test::put_f32(m, voruziz_bolt_pvar::kHalfWidth, 0.5f);
    pvar_write_u16(v.level.table, 1, voruziz_bolt_pvar::kOnTime, 60);
    v.level.view_position = {Ps2Float::from_host(0), Ps2Float::from_host(0), Ps2Float::from_host(2),
                             Ps2Float::from_host(1)};
    v.put_hero(21, 1, 2);
    ServicesContext ctx = v.context();
    ctx.view = &view;
    for (int i = 0; i < 3; ++i) voruziz_bolt_hazard_update(ctx, 1);  // on, in flash
    for (auto _ : state) {
        v.level.game.deferred.calls.clear();
        voruziz_bolt_hazard_update(ctx, 1);
        voruziz_bolt_hazard_frame_hook(ctx, 1);
        auto list = voruziz_bolt_hazard_fx(v.level.table, v.level.game, 1);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_VoruzizBoltHazardTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
