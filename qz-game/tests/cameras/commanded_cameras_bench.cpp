// The ticks of the cameras that game code and the player start (targets:
// under 5 us each, as the class cameras): the first-person look with the
// stick held over, the scripted camera springing toward a moving target,
// timed and circling the hero, the orbit camera steered round its centre, and the swing
// camera following a swinging hero with swing points ahead of him.
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-game/src/cameras/camera_commands.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/look/look_camera.hpp"
#include "qz-game/src/cameras/orbit/orbit_camera.hpp"
#include "qz-game/src/cameras/scripted/scripted_camera.hpp"
#include "qz-game/src/cameras/swing/swing_camera.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/camera_probe_fakes.hpp"

namespace qz::game {
namespace {

Ps2Float cmb_f(float v) { return Ps2Float::from_host(v); }
Ps2Vec cmb_v(float x, float y, float z, float w = 0) { return {cmb_f(x), cmb_f(y), cmb_f(z), cmb_f(w)}; }

struct CmbRig {
    HeroRecord hero;
    PadState pad;
    test_support::RecordingCameraProbes probes;  // every probe misses
    CameraContext context;
    FollowCamera camera;
    CmbRig() {
        hero.position = cmb_v(0, 0, 0, 1);
        hero.gravity_direction = cmb_v(0, 0, -1);
        hero.rotation_matrix[0] = cmb_v(1, 0, 0);
        hero.rotation_matrix[1] = cmb_v(0, 1, 0);
        hero.rotation_matrix[2] = cmb_v(0, 0, 1);
        probes.keep_calls = false;
        context.hero = &hero;
        context.pad = &pad;
        context.probes = &probes;
        camera = follow_camera_new(context, CameraSettings{});
    }
    CameraPoseRows pose() const { return {{cmb_v(1, 0, 0), cmb_v(0, 1, 0), cmb_v(0, 0, 1)}, cmb_v(-4, 0, 2, 1)}; }
    void command(const CameraCommand& k) {
        follow_camera_apply_commands(camera, {k}, context, scripted_camera_commands_built());
    }
};

void BM_LookCameraTick(benchmark::State& state) {
    CmbRig rig;
    look_start(rig.camera, rig.context, rig.pose());
    float x = 0;
    for (auto _ : state) {
        x = x > 0.9f ? -0.9f : x + 0.01f;
        rig.pad.sticks[0] = cmb_f(x);
        rig.pad.sticks[1] = cmb_f(0.5f * x);
        look_step(rig.camera, rig.context);
        benchmark::DoNotOptimize(rig.camera.look_pose);
    }
}
BENCHMARK(BM_LookCameraTick);

// The scripted camera of the given kind (0 springs, 2 timed over 10 ticks,
// 3 circling the hero over 10 ticks) toward a target that moves every tick.
void cmb_scripted(benchmark::State& state, uint8_t kind) {
    CmbRig rig;
    CameraCommand start;
    start.kind = 0;
    start.option = kind;
    start.put_f32(4, cmb_f(-4)).put_f32(8, cmb_f(0)).put_f32(12, cmb_f(2)).put_u32(28, 10);
    rig.command(start);
    float t = 0;
    for (auto _ : state) {
        t = t > 6.0f ? 0.0f : t + 0.01f;
        const Ps2Vec target = cmb_v(6.0f * host::cos_f32(t), 6.0f * host::sin_f32(t), 3.0f);
        rig.camera.scripted.target_position = target;
        rig.camera.scripted.target_angles = {cmb_f(0), cmb_f(0.2f), cmb_f(t)};
        // The timed kinds start their 10 ticks again as they run out.
        if (rig.camera.scripted.ticks_left <= 0) rig.camera.scripted.ticks_left = rig.camera.scripted.ticks_total = 10;
        scripted_camera_step(rig.camera, rig.hero.position, cmb_f(t));
        benchmark::DoNotOptimize(rig.camera.scripted_pose);
    }
}
void BM_ScriptedCameraSpringTick(benchmark::State& state) { cmb_scripted(state, 0); }
BENCHMARK(BM_ScriptedCameraSpringTick);
void BM_ScriptedCameraTimedTick(benchmark::State& state) { cmb_scripted(state, 2); }
BENCHMARK(BM_ScriptedCameraTimedTick);
void BM_ScriptedCameraCircleTick(benchmark::State& state) { cmb_scripted(state, 3); }
BENCHMARK(BM_ScriptedCameraCircleTick);

void BM_OrbitCameraTick(benchmark::State& state) {
    CmbRig rig;
    CameraCommand start;
    start.kind = 8;
    start.put_u32(4, 0).put_u32(40, 0).put_f32(16, cmb_f(1)).put_f32(20, cmb_f(2)).put_f32(24, cmb_f(0));
    rig.command(start);
    float t = 0;
    for (auto _ : state) {
        t = t > 6.0f ? 0.0f : t + 0.01f;
        rig.camera.orbit.target[0] = cmb_f(t - 3.0f);
        rig.camera.orbit.target[2] = cmb_f(6.0f + t);
        orbit_camera_step(rig.camera);
        benchmark::DoNotOptimize(rig.camera.orbit_pose);
    }
}
BENCHMARK(BM_OrbitCameraTick);

// A hero swinging under a swing point with 24 more listed, half ahead.
void BM_SwingCameraTick(benchmark::State& state) {
    CmbRig rig;
    rig.hero.state = 44;
    rig.hero.swing_anchor_kind = 1;
    rig.hero.swing_anchor_handle = 0;
    rig.hero.vivavezev_state.swing_pivot = {cmb_f(0), cmb_f(0), cmb_f(10)};
    rig.hero.vivavezev_state.rope_length = cmb_f(8);
    rig.camera.level_camera_class = 7;
    rig.camera.swing_targets.row = 0;
    rig.camera.swing_targets.point = {cmb_f(0), cmb_f(0), cmb_f(10)};
    for (int i = 0; i < 24; ++i) {
        const float a = 0.26f * static_cast<float>(i);
        rig.camera.swing_targets.points.push_back(
            {static_cast<uint64_t>(i), {cmb_f(12.0f * host::cos_f32(a)), cmb_f(12.0f * host::sin_f32(a)), cmb_f(10)},
             i % 2 == 0 ? kSwingPointClass : kPullPointClass});
    }
    swing_camera_start(rig.camera, rig.context, rig.pose());
    float t = 0;
    for (auto _ : state) {
        t = t > 6.0f ? 0.0f : t + 0.02f;
        rig.hero.position = cmb_v(6.0f * host::sin_f32(t), 0.0f, 10.0f - 7.0f * host::cos_f32(0.5f * t), 1);
        rig.hero.rotation.z = cmb_f(0.3f * t);
        benchmark::DoNotOptimize(swing_camera_step(rig.camera, rig.context));
    }
}
BENCHMARK(BM_SwingCameraTick);

}  // namespace
}  // namespace qz::game
