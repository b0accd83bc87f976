// The level cameras' selection with the overlays at work (target: under 15 us
// per call): 48 records, of which 16 overlays (view, fixed-point, focus and
// giant, four of each, of several sub-kinds) whose volumes hold the hero, so
// each one tests its volume, asks for the slot and turns the main camera.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cameras/level/level_camera_select.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

test::CameraBlob osb_overlay(uint32_t class_id, int i) {
    // The priority follows from i. The caller passes multiples of 3 and goes round the four
    // classes, so class 17 gets priority 3, class 22 gets 4, class 18 gets 5 and class 23 gets 6.
    test::CameraBlob b = test::camera_blob(static_cast<uint8_t>(3 + i % 4), 2).volumes(-1, 0, -1, -1);
    b.real(0, 2.0f);
    // Each size is the least with which the class decodes whole, for class 22 with its inline
    // words. The focus records come with i of 6, 18, 30 and 42, which gives sub-kinds 2, 4, 1 and
    // 3.
    switch (class_id) {
        case 17: b.index(76, -1).half(44, static_cast<int16_t>(1 + i % 4)).real(36, 6.0f).size(88); break;
        case 23: b.real(44, 0.3f).size(72); break;
        case 18: b.index(40, 7).index(68, -1).half(60, static_cast<int16_t>(1 + i % 5)).size(84); break;
        default: b.index(40, -1).index(72, 0).size(76); break;
    }
    return b;
}

void BM_LevelCameraSelect48WithOverlays(benchmark::State& state) {
    HeroRecord hero;
    hero.position = {Ps2Float::from_host(0.5f), Ps2Float::from_host(0.5f), ps2::kZero, ps2::kOne};
    hero.gravity_direction = {ps2::kZero, ps2::kZero, Ps2Float::from_host(-1.0f), ps2::kZero};
    hero.active_body = 2;
    PadState pad;
    CameraContext context;
    context.hero = &hero;
    context.pad = &pad;
    FollowCamera camera = follow_camera_new(context, CameraSettings{});
    auto table = std::make_shared<formats::LevelShapes>();
    // Eight shapes of each sort, so the index i % 8 used by the plain records below is in range.
    for (int i = 0; i < 8; ++i) {
        const float x = static_cast<float>(i) * 3.0f;
        table->cuboids.push_back(test::cuboid_at(x, 0, 0));
        table->spheres.push_back(test::cuboid_at(x, 0, 0));
        table->cylinders.push_back(test::cuboid_at(x, 0, 0));
    }
    camera.level_views = table;
    // Row 7 is the one the focus overlays watch.
    camera.watch_positions[7] = {Ps2Float::from_host(6), Ps2Float::from_host(2), ps2::kOne};
    const uint32_t overlays[] = {17, 23, 18, 22};
    const uint32_t others[] = {1, 3, 8, 14, 19, 20, 21, 3};
    std::vector<RawLevelCamera> raws;
    for (int i = 0; i < 48; ++i) {
        // Every third record is an overlay: i of 0 to 45 gives 16, and i / 3 walks through the
        // four classes four times.
        if (i % 3 == 0) {
            const uint32_t c = overlays[(i / 3) % 4];
            raws.push_back(test::raw_camera(c, osb_overlay(c, i), {-3, 4, 3}));
            continue;
        }
        test::CameraBlob b = test::camera_blob(static_cast<uint8_t>(6 + i % 5), i % 2 == 0 ? 4 : 9);
        // 96 bytes is over the longest block a kind asks for, 88, so none of these records loses a
        // part to its length.
        b.volumes(-1, i % 8, -1, -1).index(48, -1).index(52, -1).size(96);
        raws.push_back(test::raw_camera(others[i % 8], b));
    }
    camera.level_cameras = level_camera_list_build(raws);
    // The camera is not reset between iterations, so each call starts from the state the last one
    // left.
    for (auto _ : state) benchmark::DoNotOptimize(level_camera_select(camera, context));
}
BENCHMARK(BM_LevelCameraSelect48WithOverlays);

}  // namespace
}  // namespace qz::game
