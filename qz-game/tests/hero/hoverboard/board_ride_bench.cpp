// The board's own step on a riding tick: boosting over a slope, steering
// with the stick, with the tilt toward the ground normal; and a tick in the
// air with a grab held, which spins the rider about the grab's pivot.
#include <benchmark/benchmark.h>

#include "qz-game/src/hero/hoverboard/board_ride.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game {
namespace {

Ps2Float ride_bench_f(float v) { return Ps2Float::from_host(v); }

void board_bench_rider(test::HeroRig& rig, bool air) {
    HeroRecord& hero = rig.hero;
    hero.state = air ? 108 : 107;
    hero.board_gravity = ride_bench_f(0.0061111115f);
    hero.board_tilt = ride_bench_f(1.2217305f);
    hero.board_ride.boost_meter = 1000000;
    hero.ground_normal = {ride_bench_f(0.1f), ride_bench_f(-0.2f), ride_bench_f(0.9746794f), {}};
    hero.effective_velocity = {ride_bench_f(0.2f), ride_bench_f(0.05f), ride_bench_f(-0.01f), {}};
    hero.stick = {ride_bench_f(0.6f), ride_bench_f(-0.4f)};
    hero.stick_magnitude = ride_bench_f(0.72f);
    hero.ground_distance = ride_bench_f(0.1f);
    if (air) {
        hero.board_jump_frames = 5;
        hero.airborne_frames = 5;
        hero.contact_frames = 5;
        rig.pad.buttons = pad::kR1;
    } else {
        rig.pad.buttons = kBoardBoostButton;
    }
}

void BM_BoardStateStepRide(benchmark::State& state) {
    test::HeroRig rig;
    board_bench_rider(rig, false);
    for (auto _ : state) {
        board_state_step(rig.hero, rig.args());
        rig.hero.rotation_matrix = euler_to_mat4(rig.hero.rotation.x, rig.hero.rotation.y, rig.hero.rotation.z);
        benchmark::DoNotOptimize(rig.hero.rotation);
    }
}
BENCHMARK(BM_BoardStateStepRide)->Unit(benchmark::kMicrosecond);

void BM_BoardStateStepGrabSpin(benchmark::State& state) {
    test::HeroRig rig;
    board_bench_rider(rig, true);
    for (auto _ : state) {
        board_state_step(rig.hero, rig.args());
        benchmark::DoNotOptimize(rig.hero.rotation);
    }
}
BENCHMARK(BM_BoardStateStepGrabSpin)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
