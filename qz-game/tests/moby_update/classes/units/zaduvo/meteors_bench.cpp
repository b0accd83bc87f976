// One tick of the meteor shower just after its first run: the controller,
// its 50 sky meteors and its 23 falling meteors (target: under 0.3 ms).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/meteors.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// Each iteration replays one tick from the same snapshot. Table, game state and seed are put back
// while the clock is paused, so no iteration inherits meteors that an earlier one moved, landed or
// removed. Only the frame number goes on rising.
void BM_MeteorShowerTick(benchmark::State& state) {
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 200);
    level.with_providers = false;
    level.game.current_level = 9;
    for (uint16_t c : {263, 264, 265, 266, 267, 417}) level.classes->templates[c] = {.scale = w(1.0f)};
    level.game.path_table.push_back({{w(0), w(0), w(80), w(0)},
                                     {w(150), w(40), w(85), w(0)},
                                     {w(300), w(-20), w(80), w(0)},
                                     {w(450), w(30), w(90), w(0)},
                                     {w(600), w(0), w(80), w(0)}});
    MobyRecord& m = level.table.records[1];
    m.class_id = 263;
    m.state = 1;
    m.scale = w(1.0f);
    m.pvars.assign(96, 0);
    uint64_t frame = 1;
    {
        ServicesContext ctx = level.context(frame);
        // The first run happens here, outside the timed loop, so filling the sky is part of the
        // snapshot and not of the measurement.
        zaduvo_meteors_update(ctx, 1);
    }
    const MobyArray start = level.table;
    const GameState fresh = level.game;
    const uint32_t seed = level.seed;
    for (auto _ : state) {
        state.PauseTiming();
        level.table = start;
        level.game = fresh;
        level.seed = seed;
        ServicesContext ctx = level.context(++frame);
        state.ResumeTiming();
        for (uint64_t r = 1; r < ctx.table.size(); ++r) {
            const MobyRecord& rec = ctx.table[r];
            // A state of 128 or more marks a row as gone. Rows that the tick itself fills further
            // up the table are reached by this same pass.
            if (rec.state >= 128) continue;
            if (rec.class_id >= 263 && rec.class_id <= 267) zaduvo_meteors_update(ctx, r);
            else if (rec.class_id == 417) zaduvo_meteors_debris_update(ctx, r);
        }
        // Nothing reads the table after the loop, so this keeps the optimiser from treating the
        // updates' writes as dead.
        benchmark::DoNotOptimize(level.table.records.data());
    }
}
BENCHMARK(BM_MeteorShowerTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
