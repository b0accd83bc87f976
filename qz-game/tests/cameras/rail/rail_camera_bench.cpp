// The rail, chase and race cameras' ticks (targets: under 5 us each) and the
// entries that build their tables (under 2 ms): a parallel and a sectioned
// rail beside a 1000-point rail the hero rides, the chase camera trailing a
// walking hero, the race camera on a 1000-point race path.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "qz-game/src/cameras/class_cam/class_camera_step.hpp"
#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cameras/rail/class_camera_enter.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;


// One hero, pad and follow camera, with a single level camera of the class under test in slot 0.
// The context keeps pointers to the rig's own hero and pad, so a rig must stay where it was built:
// a copy would still point into the first one.
struct RcbRig {
    HeroRecord hero;
    PadState pad;
    CameraContext context;
    FollowCamera camera;
    uint32_t class_id;
    RcbRig(uint32_t id, const test::CameraBlob& blob) : class_id(id) {
        hero.position = v4(0, 0, 0, 1);
        hero.gravity_direction = v4(0, 0, -1);
        hero.rotation_matrix[0] = v4(1, 0, 0);
        hero.rotation_matrix[2] = v4(0, 0, 1);
        hero.grind_path = 0;
        hero.state_kind = 15;
        context.hero = &hero;
        context.pad = &pad;
        camera = follow_camera_new(context, CameraSettings{});
        camera.level_cameras = level_camera_list_build(std::vector<RawLevelCamera>{test::raw_camera(id, blob)});
        // Only a class 21 record has this part. A first word of 1 lets the entry start the race,
        // which then sets it to 2.
        if (camera.level_cameras[0].kind21) camera.level_cameras[0].kind21->first_word = 1;
        auto shapes = std::make_shared<formats::LevelShapes>();
        formats::PathPoints rail, marks, ref_marks;
        shapes->grind_paths.resize(3);
        for (int i = 0; i < 1000; ++i) {
            const float x = 0.5f * static_cast<float>(i);
            rail.push_back(v4(x, 4, 2));
            // The fourth component is the segment's length and must match the 0.5 spacing of x.
            shapes->grind_paths[0].points.push_back(v4(x, 0, 0, 0.5f));
            // Ten marks, at x = 0, 50 and so on to 450; their partners on the hero's path lie 10
            // further along.
            if (i % 100 == 0) {
                marks.push_back(v4(x, 4, 2, 2.0f));
                ref_marks.push_back(v4(x + 10.0f, 0, 0, 0.0f));
            }
        }
        // The race record names lists 0, 1 and 2, so all three get the full 1000 points.
        shapes->grind_paths[1].points = shapes->grind_paths[0].points;
        shapes->grind_paths[2].points = shapes->grind_paths[0].points;
        // The order is the numbering rcb_rail uses: the rail is 0, its marks 1, the marks on the
        // hero's path 2.
        shapes->paths = {rail, marks, ref_marks};
        camera.level_views = shapes;
    }
    void enter() {
        // Rows 0 to 2 are the orientation and entry 3 the position, so the class camera starts
        // from where the follow camera is.
        const std::array<Ps2Vec, 4> m = follow_camera_current_pose(camera);
        class_camera_enter(camera, context, class_id, 0, CameraPoseRows{{m[0], m[1], m[2]}, m[3]});
    }
};

test::CameraBlob rcb_rail(uint32_t mode) {
    test::CameraBlob b = test::camera_blob(6, 7);
    b.word(32, mode).index(36, -1).index(40, 0).index(44, 0).index(48, 1).word(52, 2u << 16);
    return b.real(56, 5.0f).real(60, 1.5f).size(64);
}
test::CameraBlob rcb_chase() {
    test::CameraBlob b = test::camera_blob(6, 0);
    b.word(32, 1).real(36, 5.0f).real(40, 1.5f).real(44, 0.8f).real(48, 8.0f).real(52, 3.0f).real(56, 0.4f);
    return b.real(60, 0.04f).real(64, 0.25f).real(68, 0.3f).size(76);
}
// The three -1 entries name no moby.
test::CameraBlob rcb_race() {
    test::CameraBlob b = test::camera_blob(6, 0);
    return b.word(32, 1).index(36, -1).index(40, -1).index(44, -1).index(52, 0).index(56, 1).index(60, 2).size(64);
}

void rcb_ticks(benchmark::State& state, uint32_t class_id, const test::CameraBlob& blob) {
    RcbRig rig(class_id, blob);
    rig.enter();
    float along = 0;
    for (auto _ : state) {
        // Wraps just past 450, well short of the path's end at 499.5, so the segment below stays
        // near 900 at most.
        along = along > 450.0f ? 0.0f : along + 0.3f;
        // Doubling divides by the 0.5 spacing: 100.3 along gives segment 200 and 0.3 into it.
        const int32_t seg = static_cast<int32_t>(along * 2.0f);
        rig.hero.grind_path_position = {seg, along - 0.5f * static_cast<float>(seg)};
        rig.hero.position.x = f(along);
        class_camera_step(rig.camera, rig.context);
        // The class step is called directly here, so the loop itself hands this tick's position on
        // as the next tick's previous one.
        rig.camera.class_state.previous_position = rig.camera.class_pose.position;
        benchmark::DoNotOptimize(rig.camera.class_pose);
    }
}

void BM_RailCameraParallelTick(benchmark::State& state) { rcb_ticks(state, 3, rcb_rail(0)); }
BENCHMARK(BM_RailCameraParallelTick);
void BM_RailCameraSectionedTick(benchmark::State& state) { rcb_ticks(state, 3, rcb_rail(2)); }
BENCHMARK(BM_RailCameraSectionedTick);
void BM_RailCameraNearestTick(benchmark::State& state) { rcb_ticks(state, 3, rcb_rail(7)); }
BENCHMARK(BM_RailCameraNearestTick);
void BM_ChaseCameraTick(benchmark::State& state) { rcb_ticks(state, 8, rcb_chase()); }
BENCHMARK(BM_ChaseCameraTick);
// The path measures 999 * 0.5 = 499.5, so each lap takes the progress up to about 0.9 before it
// drops back to 0.
void BM_RaceCameraTick(benchmark::State& state) { rcb_ticks(state, 21, rcb_race()); }
BENCHMARK(BM_RaceCameraTick);

// Entering a sectioned rail builds its tables once per record: each round
// takes a fresh record.
void BM_RailCameraEnterBuildsTables(benchmark::State& state) {
    RcbRig rig(3, rcb_rail(2));
    for (auto _ : state) {
        // Dropping the old tables is inside the timed loop, so freeing them counts towards the
        // figure.
        rig.camera.level_cameras[0].kind3->rail = CameraRail{};
        // Zero means no class camera is running, so each round enters from the same state.
        rig.camera.class_active = 0;
        rig.enter();
        benchmark::DoNotOptimize(rig.camera.level_cameras[0].kind3->rail.sections.data());
    }
}
// In microseconds the 2 ms target reads as 2000.
BENCHMARK(BM_RailCameraEnterBuildsTables)->Unit(benchmark::kMicrosecond);

void BM_RaceCameraEnterBuildsTables(benchmark::State& state) {
    RcbRig rig(21, rcb_race());
    for (auto _ : state) {
        rig.camera.class_active = 0;
        rig.enter();
        benchmark::DoNotOptimize(rig.camera.class_state.race_lengths[0].data());
    }
}
BENCHMARK(BM_RaceCameraEnterBuildsTables)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
