// Eight level-16 racers in the middle of a race on the race course, one tick
// of all of them with their trails into a particle pool. The table, game
// state, pool and seed are put back between ticks, untimed.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/racer.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/vazida_level.hpp"

namespace qz::game {
namespace {

constexpr int kRacerBenchCount = 8;

// The constructor runs 400 ticks, so the timed tick starts from racers already on their way.
// Racers 0 and 4 start on the main loop, the other six on the three start lanes.
struct RacerBenchField : test::VazidaLevel {
    std::unique_ptr<ParticleSystem> pool = std::make_unique<ParticleSystem>();
    RacerBenchField() : test::VazidaLevel(12) {
        ctx.seed = 0x5eed9u;
        ctx.particles = pool.get();
        race_course();
        for (int k = 0; k < kRacerBenchCount; ++k)
            racer(1 + uint64_t(k), k, k % 4 == 0 ? test::kVazidaRaceMain : test::kVazidaRaceFirstLane + (k % 4) - 1);
        race_controller(9, 0, -1);
        boost_pad(10, 1139, 6, 0.8f);
        group(0, {10});
        for (int t = 0; t < 400; ++t) {
            // Two ticks without the ride let the racers be placed and wait; a racer starts only
            // from that wait.
            ctx.hero.state_kind = t >= 2 ? kVazidaRacerRideKind : 0;
            ctx.hero.board_race_timer.values[0] = uint64_t(t);
            tick();
        }
    }
    void tick() {
        for (int k = 0; k < kRacerBenchCount; ++k) {
            // frame() moves the frame counter on by itself, so it is taken back after each racer.
            // All eight then see the same frame number, and the counter gains one per tick.
            frame(1 + uint64_t(k));
            --ctx.frame;
        }
        ++ctx.frame;
    }
};

void BM_VazidaRacersEightTick(benchmark::State& state) {
    RacerBenchField field;
    const std::vector<MobyRecord> table = field.ctx.table.records;
    const GameState game = field.game();
    const ParticleSystem pool = *field.pool;
    const uint32_t seed = field.ctx.seed;
    const uint64_t frame = field.ctx.frame;
    int racing = 0;
    // Counted once before the timing, which is enough because each iteration starts again from
    // this saved state. A racer not in state 2 would skip the race work and make the tick look
    // cheaper.
    for (int k = 0; k < kRacerBenchCount; ++k) racing += field.moby(1 + uint64_t(k)).state == 2 ? 1 : 0;
    for (auto _ : state) {
        field.tick();
        benchmark::DoNotOptimize(field.ctx.table.records[1].position);
        state.PauseTiming();
        field.ctx.table.records = table;
        field.game() = game;
        *field.pool = pool;
        field.ctx.seed = seed;
        field.ctx.frame = frame;
        state.ResumeTiming();
    }
    if (racing != kRacerBenchCount) state.SkipWithError("not every racer is racing");
}
BENCHMARK(BM_VazidaRacersEightTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
