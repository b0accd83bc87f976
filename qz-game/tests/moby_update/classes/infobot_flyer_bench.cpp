// The flying infobot escaping along a path of 200 points (the nearest-point
// search over 1000 units in steps of 5, the speed, the turn and the move):
// one update (target: under 50 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/classes/infobot_flyer.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game {
namespace {

Ps2Float flyer_bench_f(float v) { return Ps2Float::from_host(v); }

void BM_InfobotFlyerEscaping(benchmark::State& state) {
    namespace fp = infobot_flyer_pvar;
    test::ArenaRig rig(1);
    PathPoints path;
    for (int i = 0; i < 200; ++i) {
        const float x = 100.0f + static_cast<float>(i), y = 100.0f + 0.3f * static_cast<float>(i % 7);
        path.push_back({flyer_bench_f(x), flyer_bench_f(y), flyer_bench_f(12.0f), flyer_bench_f(0.0f)});
    }
    rig.game().path_table = {path};
    MobyRecord& m = rig.moby(test::kMe);
    m.pvars.assign(fp::kBlock, 0);
    for (uint64_t i = 0; i < fp::kEscapePathCount; ++i)
        pvar_write_u32(rig.ctx.table, test::kMe, fp::kEscapePaths + 4 * i, i == 0 ? 0u : 0xFFFFFFFFu);
    pvar_write_u32(rig.ctx.table, test::kMe, fp::kCarrierKey, 0xFFFFFFFFu);
    rig.ctx.hero.position = {flyer_bench_f(90.0f), flyer_bench_f(100.0f), flyer_bench_f(12.0f), flyer_bench_f(1.0f)};
    for (auto _ : state) {
        // Put back each time (a few stores) so every update searches the same stretch.
        MobyRecord& me = rig.moby(test::kMe);
        me.state = 4;
        me.position = {flyer_bench_f(180.0f), flyer_bench_f(100.0f), flyer_bench_f(12.0f), flyer_bench_f(1.0f)};
        infobot_flyer_update(rig.ctx, test::kMe);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InfobotFlyerEscaping);

}  // namespace
}  // namespace qz::game
