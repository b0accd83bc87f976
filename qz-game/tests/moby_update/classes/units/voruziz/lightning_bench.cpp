// Level 14's sky lightning: the frame hook turning a bright bolt into its
// core and halo ribbons, 168 quads (target: under 20 us a tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/lightning.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

void BM_VoruzizLightningFrameHook(benchmark::State& state) {
    test::VoruzizLevel v;
    const ViewRecord view = view_frustum_record({0, 0, 50}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 0.75f);
    const int32_t spline = v.add_path({{120, 0, 0}, {130, 5, 0}, {140, -5, 0}});
    MobyRecord& m = v.moby(1);
    m.class_id = kVoruzizLightningClass;
    m.state = voruziz_lightning_state::kStriking;
    m.pvars.assign(128, 0);
    test::put_i32(m, voruziz_lightning_pvar::kSpline, spline);
    v.level.view_position = {Ps2Float::from_host(0), Ps2Float::from_host(0), Ps2Float::from_host(50),
                             Ps2Float::from_host(1)};
    ServicesContext ctx = v.context();
    ctx.view = &view;
    for (int i = 0; i < 15; ++i) voruziz_lightning_update(ctx, 1);  // grown and bright
    for (auto _ : state) {
        voruziz_lightning_frame_hook(ctx, 1);
        benchmark::DoNotOptimize(v.level.game.lightning_records.batches.data());
    }
}
BENCHMARK(BM_VoruzizLightningFrameHook)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
