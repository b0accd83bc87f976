// The zurorad flame's hooks at their busiest: the frame hook of a flame with
// an 8 x 6 sheet whose steam and embers both burst (16 and 16 particles) and
// whose light walks (target: under 30 us of a 16.7 ms tick), and its draw
// list of 48 quads (target: under 20 us); 7.2 us and 4.3 us here. The
// particles the frame hook made are freed after each run so that the pool
// never fills.
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/flame.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/flame_sheet.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/tests/support/zurorad_flame_rig.hpp"

namespace qz::game {
namespace {

namespace zfb = zurorad_flame_pvar;

void BM_ZuroradFlameFrameHook(benchmark::State& state) {
    test::ZuroradFlameRig rig;
    rig.level.rig->routines.creature = nullptr;  // the embers spawned into the pool too
    rig.update();
    for (auto _ : state) {
        rig.set_u8(zfb::kFlags, rig.u8(zfb::kFlags) | 0x2u);
        pvar_write_u32(rig.level.table, test::kZuroradFlameSlot, zfb::kSteamCountdown, 1);
        pvar_write_u16(rig.level.table, test::kZuroradFlameSlot, zfb::kEmberCountdown, 1);
        ++rig.frame;
        rig.hook();
        ParticleSystem& ps = *rig.level.particles;
        if (ps.live_count != 32) state.SkipWithError("not both bursts");
        for (uint32_t slot = 0; slot < 32; ++slot) particle_free(ps, slot);
    }
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_ZuroradFlameFrameHook)->Unit(benchmark::kMicrosecond);

void BM_ZuroradFlameDrawHook(benchmark::State& state) {
    test::ZuroradFlameRig rig;
    rig.update();
    for (auto _ : state) {
        ++rig.level.game.run_frame;
        const std::optional<FxPrimBatch> batch =
            zurorad_flame_draw_hook(rig.level.table, rig.level.game, test::kZuroradFlameSlot);
        if (!batch || batch->prims.size() != 48) state.SkipWithError("not the 48 quads");
        benchmark::DoNotOptimize(batch->prims.data());
    }
    state.SetItemsProcessed(state.iterations() * 48);
}
BENCHMARK(BM_ZuroradFlameDrawHook)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
