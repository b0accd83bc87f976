// The sea and liquid update of one tick over all 27 kinds, each moby
// running (the hero above the pools' window, within their sight, no lava
// crossing): the phases, the fades and the 27 draw calls.
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/water/sea/sea_update.hpp"
#include "qz-game/tests/support/sea_world.hpp"

namespace qz::game {
namespace {

void BM_SeaUpdate27Kinds(benchmark::State& state) {
    test::SeaLevel l;
    ServicesContext ctx = l.ctx();
    l.hero_at(ctx, 110.0f, 100.0f, 190.0f);
    for (uint64_t row = 0; row < 27; ++row) sea_update(ctx, test::sea_moby_slot(row), static_cast<uint8_t>(row));
    uint64_t frame = 0;
    for (auto _ : state) {
        ctx.game.deferred.calls.clear();
        ctx.game.deferred.third.clear();
        ctx.frame = ++frame;
        for (uint64_t row = 0; row < 27; ++row) sea_update(ctx, test::sea_moby_slot(row), static_cast<uint8_t>(row));
        benchmark::DoNotOptimize(ctx.game.water_state.sea_slots);
    }
    state.counters["draw_calls"] =
        static_cast<double>(ctx.game.deferred.calls.size() + ctx.game.deferred.third.size());
}
BENCHMARK(BM_SeaUpdate27Kinds);

}  // namespace
}  // namespace qz::game
