// Twelve rerer copters flying the loop with a doubled point, seen by the
// camera, one of them shot down every 60 ticks (and shown again out of view
// when its countdown ends): one tick of all twelve.
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_update/classes/units/rerer/copter.hpp"
#include "qz-game/tests/support/rerer_copters.hpp"

namespace qz::game {
namespace {

void BM_RererCopters12(benchmark::State& state) {
    test::RererCopterField field(12);
    for (uint64_t row = 1; row <= 12; ++row) field.set_i32(row, rerer_copter_pvar::kStart, int32_t(row % 9));
    field.with_view = true;
    uint64_t tick = 0;
    for (auto _ : state) {
        ++tick;
        field.with_view = tick % 600 < 400;
        if (tick % 60 == 0) field.hit(1 + (tick / 60) % 12);
        field.tick();
        benchmark::DoNotOptimize(field.level.table.records[1].position);
    }
}
BENCHMARK(BM_RererCopters12);

}  // namespace
}  // namespace qz::game
