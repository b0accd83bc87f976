// One walker tick of the synthetic biped walking over its ground (the
// recording collision fake's log cleared each tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/creature/legs/leg_walker.hpp"
#include "qz-game/tests/support/biped_walker.hpp"

namespace qz::game {
namespace {

void leg_walker_solve(benchmark::State& state) {
    test::BipedLevel b;
    for (int i = 0; i < 60; ++i) b.tick_toward(14.0f, 1.0f);  // walking by now
    for (auto _ : state) {
        ServicesContext ctx = b.context();
        const uint32_t status = qz::game::leg_walker_solve(ctx, test::kBipedSlot, kLegWalkerOffset, 0.06666667f,
                                                           0.1f, 0.0055555557f, b.ground);
        benchmark::DoNotOptimize(status);
        b.ground.calls.clear();
    }
}
BENCHMARK(leg_walker_solve);

}  // namespace
}  // namespace qz::game
