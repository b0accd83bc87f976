// Eight rerer light strips on a tick each, switching mode every 120 ticks so
// the sparks' timer keeps running, every strip then drawn (target: under
// 60 us a tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/strips.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

Ps2Float strips_bench_w(float v) { return Ps2Float::from_host(v); }

void BM_RererStripsAndDraw8(benchmark::State& state) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(9, 8);
    level.game.current_level = 12;
    for (uint64_t row = 1; row <= 8; ++row) {
        MobyRecord& m = level.table.records[row];
        m.class_id = kRererStripsClass;
        m.state = 0;
        m.pvars.clear();
        m.position = {strips_bench_w(4.0f * float(row)), strips_bench_w(10.0f), strips_bench_w(2.0f),
                      strips_bench_w(1.0f)};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = strips_bench_w(1.0f);
    }
    uint64_t frame = 1;
    for (auto _ : state) {
        ++frame;
        level.game.deferred.calls.clear();
        ServicesContext ctx = level.context(frame);
        for (uint64_t row = 1; row <= 8; ++row) {
            // Ask for the other mode now and then: low then high.
            if (frame % 120 == 0) level.table.records[row].scene_state |= (frame / 120) % 2 == 1 ? 0x8 : 0x4;
            rerer_strips_update(ctx, row);
            benchmark::DoNotOptimize(rerer_strips_draw(level.table, row));
        }
    }
}
BENCHMARK(BM_RererStripsAndDraw8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
