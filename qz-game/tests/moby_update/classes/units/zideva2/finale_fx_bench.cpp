// The level-18 finale's tick at scene 4 frame 720: five splashes, actor 6
// blowing up, the glow, the beam and the flash (target: under 40 us), with
// the game's own particle routines (the test rig's record every call).
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-game/src/moby_update/classes/units/zideva2/finale_fx.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

void BM_VuduzaFinaleScene4Tick(benchmark::State& state) {
    test::Zideva2FinaleStage stage;
    stage.play(4, 1, 8, true);
    {
        ServicesContext ctx = stage.context();
        ctx.routines = &default_moby_routines();
        vuduza_finale_fx_update(ctx, test::kZideva2FinaleRow);
        vuduza_finale_fx_update(ctx, test::kZideva2FinaleRow);
    }
    stage.play(4, 720, 8, true);
    const MobyArray table = stage.level.table;
    const GameState game = stage.level.game;
    for (auto _ : state) {
        state.PauseTiming();
        stage.level.table = table;
        stage.level.game = game;
        stage.level.particles = std::make_unique<ParticleSystem>();
        state.ResumeTiming();
        ServicesContext ctx = stage.context();
        ctx.routines = &default_moby_routines();
        vuduza_finale_fx_update(ctx, test::kZideva2FinaleRow);
        benchmark::DoNotOptimize(stage.level.game.finale_effects.batch_lists);
    }
}
BENCHMARK(BM_VuduzaFinaleScene4Tick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
