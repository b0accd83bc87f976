// The bolt update over 300 resting bolts on a floor, spinning and glinting
// (target: under 0.3 ms per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/tests/support/bolt_level.hpp"

namespace qz::game {
namespace {

void BM_BoltUpdate300Resting(benchmark::State& state) {
    test::BoltLevel b(300, 0, 200.0f, 200.0f);
    for (uint64_t s = 1; s <= 300; ++s)
        b.place(s, uint16_t(13 + s % 4), 2.0f + float(s % 20) * 2.2f, 2.0f + float(s / 20) * 3.0f, 0.5f);
    uint64_t frame = 1;
    {
        ServicesContext ctx = b.context(frame++);
        for (uint64_t s = 1; s <= 300; ++s) bolt_update(ctx, s);
    }
    for (auto _ : state) {
        ServicesContext ctx = b.context(frame++);
        for (uint64_t s = 1; s <= 300; ++s) bolt_update(ctx, s);
        for (BoltGlint& g : b.level.game.bolt_glints)
            if (g.ticks > 0) --g.ticks;
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_BoltUpdate300Resting)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
