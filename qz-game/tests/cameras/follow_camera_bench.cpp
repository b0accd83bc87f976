// One follow camera step on the main camera behind a walking hero (target:
// under 20 us): the eye base's two segment probes, the sweep's seven sphere
// probes, the push-out and the blocked-view segment, against fake queries
// that answer at once.
#include <benchmark/benchmark.h>

#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/camera_probe_fakes.hpp"

namespace qz::game {
namespace {

void BM_FollowCameraStepMain(benchmark::State& state) {
    HeroRecord hero;
    hero.position = {Ps2Float::from_host(10.0f), Ps2Float::from_host(2.0f), ps2::kZero, ps2::kOne};
    PadState pad;
    pad.sticks[0] = Ps2Float::from_host(0.5f);
    test_support::RecordingCameraProbes probes;
    probes.keep_calls = false;
    OtherClassCameras classes;
    CameraContext context;
    context.hero = &hero;
    context.pad = &pad;
    context.probes = &probes;
    FollowCamera camera = follow_camera_new(context, CameraSettings{});
    const Ps2Float step = Ps2Float::from_host(0.05f);
    for (auto _ : state) {
        hero.position.x = hero.position.x + step;
        benchmark::DoNotOptimize(follow_camera_step(camera, context, classes));
    }
    state.counters["probes/tick"] =
        benchmark::Counter(static_cast<double>(probes.total), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FollowCameraStepMain);

}  // namespace
}  // namespace qz::game
