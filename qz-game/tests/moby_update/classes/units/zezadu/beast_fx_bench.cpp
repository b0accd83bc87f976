// The swamp beast's effect draws of one frame: the beam's three cones, the
// shimmer at its full level, the fire line and a shock ring (target: under
// 80 us for the five draws with the tongue's).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/beast_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/swamp_arena.hpp"

namespace qz::game {
namespace {

void BM_BeastFxDraws(benchmark::State& state) {
    test::SwampArena a;
    a.beast(1);
    a.moby(2).class_id = 1046;
    a.moby(2).state = 1;
    a.moby(2).pvars.assign(32, 0);
    creature_host::set_pvar_f32(a.ctx.table, 2, 8, 2.0f);
    creature_host::set_pvar_f32(a.ctx.table, 2, 16, 3.0f);
    creature_host::set_pvar_f32(a.ctx.table, 1, 456, 1.0f);
    uint64_t frame = 0;
    size_t quads = 0;
    for (auto _ : state) {
        a.game().beast_effects.frame_copy = frame++;
        for (uint32_t address : {beast_fx_hook::kBeam, beast_fx_hook::kShimmer, beast_fx_hook::kFireLine})
            for (const FxPrimBatch& b : zezadu_beast_fx_hook_draw(a.ctx.table, a.game(), address, 1)) quads += b.prims.size();
        for (const FxPrimBatch& b : zezadu_beast_fx_hook_draw(a.ctx.table, a.game(), beast_fx_hook::kRing, 2))
            quads += b.prims.size();
    }
    benchmark::DoNotOptimize(quads);
}
BENCHMARK(BM_BeastFxDraws)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
