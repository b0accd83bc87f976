// One running play tick against the level (budget: 100 µs): the pad fed
// with a frame whose right stick turns, the hero's own step, the camera
// after him at the wall.
#include <benchmark/benchmark.h>

#include "qz-game2/src/play/kep2_play_tick.hpp"
#include "qz-game2/tests/support/kep2_collision_world.hpp"
#include "qz-game2/tests/support/kep2_hero_fixtures.hpp"

namespace qz::game2 {
namespace {

void BM_Kep2PlayTickAtTheWall(benchmark::State& state) {
    auto world = std::make_shared<const game::CollisionWorld>(test::kep2_collision_world());
    const game::HeroSequenceSet set = test::kep2_hero_sequence_set();
    Kep2PlayState s = kep2_play_state_new({.position = {42.5f, 22.0f, test::kKep2FloorZ}}, world, nullptr);
    Kep2HeroOwnStep own;
    const game::PadFrame frame = game::pad_frame_with_right_stick(game::PadFrame{}, 0.6f, 0.4f);
    for (auto _ : state) {
        const Kep2TickOutcome out = kep2_play_tick(s, frame, set, own);
        benchmark::DoNotOptimize(out.ran);
        benchmark::DoNotOptimize(s.camera.position);
    }
}
BENCHMARK(BM_Kep2PlayTickAtTheWall);

}  // namespace
}  // namespace qz::game2
