// The hero's frame update in the synthetic room with 300 mobys in the grid:
// a walking frame, and the worst frame of the probes (the forward and the
// edge probe together, with the second collision pass of an extra
// displacement, at the deep drop); and a frame of a hero rising in front of
// a ledge wall (the detector in the frame update, then the jump frame's air
// probe: the prediction twenty frames ahead and the wall probes).
#include <benchmark/benchmark.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/ledge_room.hpp"

namespace qz::game {
namespace {

using formats::test::f;

void BM_HeroWalkingFrame(benchmark::State& state) {
    test::HeroRig rig;
    rig.add_grid_mobys(300);
    const PadFrame walk = test::pad_stick(0.0f, -1.0f);
    for (int t = 0; t < 60; ++t) rig.step(walk);
    for (auto _ : state) {
        if (rig.hero.position.x > f(117.0f)) rig.hero.position.x = f(101.0f);
        benchmark::DoNotOptimize(rig.step(walk));
    }
    state.SetLabel(rig.hero.state == 2 ? "walking" : "not walking");
}
BENCHMARK(BM_HeroWalkingFrame)->Unit(benchmark::kMicrosecond);

void BM_HeroWorstProbeFrame(benchmark::State& state) {
    test::HeroRig rig(Ps2Vec{f(119.0f), f(108.5f), f(static_cast<float>(test::room::kUpper)), {}});
    rig.add_grid_mobys(300);
    const PadFrame walk = test::pad_stick(-1.0f, 0.0f);
    for (int t = 0; t < 40; ++t) rig.step(walk);
    const HeroRecord saved = rig.hero;
    for (auto _ : state) {
        state.PauseTiming();
        rig.hero = saved;
        rig.hero.step_count = 16;  // both probes run: (16 - 1) mod 3 = 0 and mod 5 = 0
        rig.hero.extra_displacement = {f(0.05f), f(0.0f), f(0.0f), {}};
        state.ResumeTiming();
        benchmark::DoNotOptimize(rig.step(walk));
    }
}
BENCHMARK(BM_HeroWorstProbeFrame)->Unit(benchmark::kMicrosecond);

void BM_HeroJumpingFrameAtALedgeWall(benchmark::State& state) {
    const Ps2Vec start{f(static_cast<float>(test::ledge_room::kLedgeX - 0.8)), f(106.0f), f(10.6f), {}};
    test::HeroRig rig(test::ledge_room_level(), start, 5);
    rig.add_grid_mobys(300);
    const PadFrame still = test::pad_stick(0.0f, 0.0f);
    HeroRecord& h = rig.hero;
    h.state = 7;
    h.state_kind = 4;
    h.prev_state_kind = 4;
    const HeroRecord saved = h;
    for (auto _ : state) {
        state.PauseTiming();
        h = saved;
        h.velocity = {f(0.05f), {}, f(0.04f), {}};
        h.frame_displacement = h.velocity;
        h.effective_velocity = h.velocity;
        h.ground_distance = f(0.6f);
        h.jump_gravity = f(0.0041666664f);
        state.ResumeTiming();
        benchmark::DoNotOptimize(rig.step(still));
        air_ledge_and_wall_probe(h, rig.args());
    }
}
BENCHMARK(BM_HeroJumpingFrameAtALedgeWall)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// A jumping frame: the hero in the air at the top of a plain jump, near the
// wall, with 300 mobys in the grid.
void BM_HeroJumpingFrame(benchmark::State& state) {
    test::HeroRig rig(Ps2Vec{f(118.0f), f(102.0f), f(static_cast<float>(test::room::kUpper)), {}});
    rig.add_grid_mobys(300);
    rig.step(test::pad_stick(0.0f, -1.0f, pad::kCross));
    for (int t = 0; t < 12; ++t) rig.step(test::pad_stick(0.0f, -1.0f));
    const HeroRecord saved = rig.hero;
    const HeroAnimState saved_anim = rig.anim.state;
    const PadFrame steer = test::pad_stick(0.0f, -1.0f);
    for (auto _ : state) {
        state.PauseTiming();
        rig.hero = saved;
        rig.anim.state = saved_anim;
        state.ResumeTiming();
        benchmark::DoNotOptimize(rig.step(steer));
    }
    state.SetLabel(saved.state_kind == 4 ? "jumping" : "not jumping");
}
BENCHMARK(BM_HeroJumpingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// A swimming frame: the hero stroking under deep water with the cross held
// and a bubble burst running (eight bubbles and the hand bubbles), with 300
// mobys in the grid.
void BM_HeroSwimmingFrameWithABubbleBurst(benchmark::State& state) {
    test::HeroRig rig(Ps2Vec{f(104.0f), f(102.0f), f(13.0f), {}});
    rig.add_grid_mobys(300);
    rig.water.height = f(16.0f);
    HeroRecord& h = rig.hero;
    h.state = 51;
    h.state_kind = 17;
    h.prev_state_kind = 17;
    h.in_water = 1;
    h.water_level = f(16.0f);
    const PadFrame stroke = test::pad_stick(0.0f, -1.0f, pad::kCross);
    for (int t = 0; t < 5; ++t) rig.step(stroke);
    const HeroRecord saved = rig.hero;
    const HeroAnimState saved_anim = rig.anim.state;
    for (auto _ : state) {
        state.PauseTiming();
        rig.hero = saved;
        rig.anim.state = saved_anim;
        rig.hero.splash_cooldown = 60;
        state.ResumeTiming();
        benchmark::DoNotOptimize(rig.step(stroke));
    }
    state.SetLabel(saved.state_kind == 17 ? "swimming" : "not swimming");
}
BENCHMARK(BM_HeroSwimmingFrameWithABubbleBurst)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
