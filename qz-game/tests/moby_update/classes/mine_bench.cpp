// The thrown weapons' hot paths, per tick of 16.7 ms: predict_throw_landing
// over 30 ten-tick rounds above the arena floor with nothing met until the
// floor (target under 20 us), and eight armed, settled mines each scanning
// 64 listed targets out of their reach (target under 25 us). The mines'
// table and the game state are put back between ticks.
#include <chrono>

#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/classes/mine.hpp"
#include "qz-game/src/moby_update/classes/thrown_weapons.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game {
namespace {

namespace mbh = creature_host;
constexpr uint64_t kMineBenchTargets = 64, kMineBenchMines = 8;

struct MineField : test::ArenaRig {
    MineField() : ArenaRig(static_cast<int>(kMineBenchTargets + kMineBenchMines + 1)) {
        run.particles.log = nullptr;
        run.sound.log = nullptr;
        creature.log = nullptr;
        neighbours.log = nullptr;
        ctx.hero.position = mbh::point(82, 82, 8, 1);
        if (ctx.hero_found) moby(ctx.hero_slot).position = ctx.hero.position;
        for (uint64_t k = 0; k < kMineBenchTargets; ++k) {
            const uint64_t row = k + 1;
            MobyRecord& m = moby(row);
            m.class_id = 90;
            m.state = 1;
            m.flags = static_cast<uint16_t>(m.flags | 0x1010);
            // Beyond every mine's reach of 4, within 30 of them.
            place(row, 140.0f + static_cast<float>(k % 8), 140.0f + static_cast<float>(k / 8), 8.4f);
            game().flagged_mobys.push_back(row);
        }
        for (uint64_t k = 0; k < kMineBenchMines; ++k) {
            const uint64_t row = kMineBenchTargets + 1 + k;
            MobyRecord& m = moby(row);
            m.class_id = kMineClassId;
            m.state = mine_state::kThrown | mine_state::kArmed | mine_state::kSettled;
            m.pvars.assign(mine_field::kSize, 0);
            place(row, 120.0f + 1.5f * static_cast<float>(k), 120.0f, 8.4f);
            pvar_write_u32(ctx.table, row, mine_field::kChaseSound, 0xFFFFFFFFu);
        }
    }
};

void BM_MineEightTriggerScans64(benchmark::State& state) {
    MineField f;
    const MobyArray pristine = f.ctx.table;
    const GameState pristine_game = f.game();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t k = 0; k < kMineBenchMines; ++k) mine_update(f.ctx, kMineBenchTargets + 1 + k);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        f.ctx.table = pristine;
        f.game() = pristine_game;
    }
}
BENCHMARK(BM_MineEightTriggerScans64)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PredictThrowLanding30Rounds(benchmark::State& state) {
    test::ArenaRig rig(2);
    ThrowPrediction rq;
    rq.start = {82, 82, 9};
    rq.origin = rq.start;
    // Up and over: it comes down on the floor in the 30th round.
    rq.velocity = {0.2f, 0.0f, 0.39f};
    rq.gravity = 0.0027222226f;
    rq.steps = 31;
    rq.test_first = 1;
    uint64_t landed = 0;
    for (auto _ : state) {
        const ThrowLanding l = predict_throw_landing(rq, rig.ctx);
        landed += l.tag != kThrowNoLanding;
        benchmark::DoNotOptimize(l);
    }
    state.counters["landed"] = benchmark::Counter(static_cast<double>(landed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PredictThrowLanding30Rounds)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
