// The second game's hero: one running step over the test world (budget with
// the camera and the hand-over: 100 µs a tick), and a capsule resolve
// against the wall (budget for the worst, 16 passes of 8 pushes: 300 µs).
#include <benchmark/benchmark.h>

#include "qz-game2/src/hero/hero_anim_services.hpp"
#include "qz-game2/src/hero/hero_step.hpp"
#include "qz-game2/src/hero/physics/movement.hpp"
#include "qz-game2/tests/support/kep2_hero_world.hpp"
#include "qz-game2/tests/support/kep2_hero_fixtures.hpp"

namespace qz::game2 {
namespace {

void BM_Kep2HeroStepRunning(benchmark::State& state) {
    const game::CollisionWorld world = test::kep2_hero_world();
    game::PadState pad{};
    pad.game_sticks[3] = formats::Ps2Float::from_host(-1.0f);
    const Kep2StepInput in{world, pad, 0.0f, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 1};
    const game::HeroSequenceSet set = test::kep2_hero_sequence_set();
    game::HeroAnimState record = game::hero_anim_state_new(nullptr);
    Kep2HeroAnimServices anim(record, set);
    Kep2Hero hero = kep2_hero_new({50, 50, test::kHeroFloorZ}, 0.0f);
    for (auto _ : state) {
        if (hero.position[0] > 110.0f) hero.position[0] = 50.0f;
        benchmark::DoNotOptimize(kep2_hero_step(hero, in, anim));
    }
}
BENCHMARK(BM_Kep2HeroStepRunning);

void BM_Kep2CapsuleResolveAgainstTheWall(benchmark::State& state) {
    const game::CollisionWorld world = test::kep2_hero_world();
    game::PadState pad{};
    const Kep2StepInput in{world, pad, 0.0f, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 1};
    Kep2Hero start = kep2_hero_new({61, 59.95f, test::kHeroFloorZ}, 0.0f);
    for (auto _ : state) {
        Kep2Hero h = start;
        kep2_hero_capsule_resolve(h, in);
        benchmark::DoNotOptimize(h.position);
    }
}
BENCHMARK(BM_Kep2CapsuleResolveAgainstTheWall);

}  // namespace
}  // namespace qz::game2
