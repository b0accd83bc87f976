// One orbit-camera update against the level (budget: 40 µs): the hero stands
// just past the wall with the stick turning, so the sweep, the eye probes
// and the look line all meet geometry, and every thirtieth update rebuilds
// the camera.
#include <benchmark/benchmark.h>

#include "qz-game2/src/camera/kep2_camera.hpp"
#include "qz-game2/tests/support/kep2_collision_world.hpp"

namespace qz::game2 {
namespace {

void BM_Kep2CameraUpdateAtTheWall(benchmark::State& state) {
    const game::CollisionWorld world = test::kep2_collision_world();
    Kep2Hero hero = kep2_hero_new({42.5f, 22.0f, test::kKep2FloorZ}, 0.0f);
    hero.ground_ticks = 10;
    Kep2Camera cam = kep2_camera_new(Kep2CameraInput{nullptr, 0.0f, 0.0f, hero});
    const Kep2CameraInput in{&world, 0.6f, 0.4f, hero};
    for (auto _ : state) {
        kep2_camera_update(cam, in);
        benchmark::DoNotOptimize(cam.position);
    }
}
BENCHMARK(BM_Kep2CameraUpdateAtTheWall);

}  // namespace
}  // namespace qz::game2
