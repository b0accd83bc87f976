// Level 14's sentry light: the controller's frame hook and the cones hook of
// six sentries, every lamp and beacon lit (80 cone quads and 33 sprites
// each; target: under 60 us a tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/sentry.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/sentry_light.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

// The six sentries and their controller are written by hand in the states the hooks expect, so no
// update runs and the timing covers the hooks alone.
void BM_VoruzizSentryConesSixLit(benchmark::State& state) {
    test::VoruzizLevel v;
    constexpr uint64_t kController = 7;
    std::vector<uint16_t> members;
    for (uint64_t r = 1; r <= 7; ++r) {
        MobyRecord& m = v.moby(r);
        m.class_id = kVoruzizSentryClass;
        m.group = 2;
        m.state = r == kController ? sentry_state::kController : sentry_state::kPatrol;
        m.pvars.assign(kSentryBlockBytes, 0);
        m.position = {Ps2Float::from_host(10.0f * float(r)), Ps2Float::from_host(5.0f), Ps2Float::from_host(8.0f),
                      Ps2Float::from_host(1.0f)};
        // The beam direction is already of unit length (0.36 + 0.64 = 1) and slants downward.
        test::put_vec(m, sentry_pvar::kLampAxes, {0.6f, 0.0f, -0.8f, 0.0f});
        test::put_vec(m, sentry_pvar::kLampPosition, {10.0f * float(r), 5.0f, 8.0f, 1.0f});
        test::put_vec(m, sentry_pvar::kBeacon, {10.0f * float(r), 5.0f, 9.0f, 1.0f});
        // The controller's own lights stay at 0, leaving six lit sentries: 480 cone quads and 198
        // sprites.
        pvar_write_u32(v.level.table, r, sentry_pvar::kLights,
                       r == kController ? 0u : sentry_light_flag::kLamp | sentry_light_flag::kBeacon);
        members.push_back(static_cast<uint16_t>(r));
    }
    v.put_group(2, members);
    v.level.view_position = {Ps2Float::from_host(30.0f), Ps2Float::from_host(-20.0f), Ps2Float::from_host(12.0f),
                             Ps2Float::from_host(1.0f)};
    uint64_t quads = 0;
    for (auto _ : state) {
        ServicesContext ctx = v.context();
        // The hook comes before the drawing because it stores the view point that the cones are
        // built against.
        voruziz_sentry_frame_hook(ctx, kController);
        const std::vector<FxPrimBatch> lists = voruziz_sentry_cones_fx(v.level.table, v.level.game, kController);
        // Sums the primitives of both lists, so sprites count as items too: 678 a tick when all
        // six sentries are drawn.
        for (const FxPrimBatch& b : lists) quads += b.prims.size();
        // Keeps the compiler from discarding the lists as unused.
        benchmark::DoNotOptimize(lists.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(quads));
}
BENCHMARK(BM_VoruzizSentryConesSixLit)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
