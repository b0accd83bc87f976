// The class cameras' ticks (targets: under 5 us each) and the selection
// among 48 records with fly-bys and overlays still under 15 us: the fixed
// camera turning toward a walking hero, the hero-following camera, a fly-by
// with seven view-angle keys, and the switch into a fly-by.
#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <vector>

#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cameras/level/level_camera_select.hpp"
#include "qz-game/src/cameras/rail/class_camera_enter.hpp"
#include "qz-game/src/cameras/class_cam/class_camera_step.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

Ps2Float ccb_f(float v) { return Ps2Float::from_host(v); }

struct CcbRig {
    HeroRecord hero;
    PadState pad;
    CameraContext context;
    FollowCamera camera;
    explicit CcbRig(const std::vector<RawLevelCamera>& raws) {
        hero.position = {ccb_f(0), ccb_f(0), ccb_f(0), ccb_f(1)};
        context.hero = &hero;
        context.pad = &pad;
        camera = follow_camera_new(context, CameraSettings{});
        camera.level_cameras = level_camera_list_build(raws);
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(0, 0, 0)};
        // A long path with a key angle on each of its first seven points.
        formats::PathPoints path;
        for (int i = 0; i < 400; ++i)
            path.push_back({ccb_f(static_cast<float>(i)), ccb_f(0), ccb_f(6), ccb_f(i < 7 ? 40.0f + 5.0f * i : 0.0f)});
        shapes->paths = {path, {{ccb_f(0), ccb_f(0), ccb_f(0), {}}, {ccb_f(0), ccb_f(1), ccb_f(0), {}}}};
        camera.level_views = shapes;
    }
    void enter(uint32_t class_id) {
        const std::array<Ps2Vec, 4> m = follow_camera_current_pose(camera);
        class_camera_enter(camera, context, class_id, 0, CameraPoseRows{{m[0], m[1], m[2]}, m[3]});
    }
};

RawLevelCamera ccb_flyby(uint32_t class_id) {
    test::CameraBlob b = test::camera_blob(6, 0).volumes(-1, 0, -1, -1);
    b.word(32, 3).index(36, 0).index(40, -1).index(44, 1).index(48, -1).index(52, -1).real(60, 0.6f).size(88);
    return test::raw_camera(class_id, b);
}

void ccb_ticks(benchmark::State& state, uint32_t class_id, RawLevelCamera raw) {
    CcbRig rig({raw});
    rig.enter(class_id);
    rig.camera.class_extra = 1;  // a fly-by already under way
    float x = 0;
    for (auto _ : state) {
        x = x > 1.5f ? -1.5f : x + 0.01f;
        rig.hero.position.x = ccb_f(x);
        class_camera_step(rig.camera, rig.context);
        benchmark::DoNotOptimize(rig.camera.class_pose);
    }
}

void BM_ClassCameraFixedTick(benchmark::State& state) {
    RawLevelCamera r = test::raw_camera(1, test::camera_blob(6, 4).volumes(-1, 0, -1, -1).size(32), {-6, 1, 3});
    ccb_ticks(state, 1, r);
}
BENCHMARK(BM_ClassCameraFixedTick);

void BM_ClassCameraFollowTick(benchmark::State& state) {
    ccb_ticks(state, 14, test::raw_camera(14, test::camera_blob(6, 4).size(32)));
}
BENCHMARK(BM_ClassCameraFollowTick);

void BM_FlybyTickSevenKeys(benchmark::State& state) { ccb_ticks(state, 20, ccb_flyby(20)); }
BENCHMARK(BM_FlybyTickSevenKeys);

void BM_FlybyEnter(benchmark::State& state) {
    CcbRig rig({ccb_flyby(19)});
    for (auto _ : state) {
        rig.camera.class_active = 0;
        rig.enter(19);
        benchmark::DoNotOptimize(rig.camera.class_state.flyby_path.data());
    }
}
BENCHMARK(BM_FlybyEnter);

}  // namespace
}  // namespace qz::game
