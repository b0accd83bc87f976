// The level cameras' selection over a full list of 48 records (target: under
// 15 us per call): every class with a rule, activation by cuboid and by the
// hero's request, fly-by volumes of each kind and overlays, with the hero
// inside some of the volumes.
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

void BM_LevelCameraSelect48(benchmark::State& state) {
    HeroRecord hero;
    hero.position = {Ps2Float::from_host(1.0f), Ps2Float::from_host(1.0f), ps2::kZero, ps2::kOne};
    PadState pad;
    CameraContext context;
    context.hero = &hero;
    context.pad = &pad;
    FollowCamera camera = follow_camera_new(context, CameraSettings{});
    auto table = std::make_shared<formats::LevelShapes>();
    for (int i = 0; i < 8; ++i) {
        const float x = static_cast<float>(i) * 3.0f;
        table->cuboids.push_back(test::cuboid_at(x, 0, 0));
        table->spheres.push_back(test::cuboid_at(x, 0, 0));
        table->cylinders.push_back(test::cuboid_at(x, 0, 0));
        std::vector<Ps2Vec> square;
        for (const auto& [px, py] : {std::pair{x, 0.0f}, {x + 2, 0.0f}, {x + 2, 2.0f}, {x, 2.0f}})
            square.push_back({Ps2Float::from_host(px), Ps2Float::from_host(py), {}, {}});
        table->paths.push_back(square);
    }
    camera.level_views = table;
    const uint32_t classes[] = {1, 3, 8, 14, 17, 18, 19, 20, 21, 22, 23, 3};
    std::vector<RawLevelCamera> raws;
    for (int i = 0; i < 48; ++i) {
        const uint32_t c = classes[i % 12];
        test::CameraBlob b = test::camera_blob(static_cast<uint8_t>(6 + i % 5), i % 3 == 0 ? 4 : 9);
        const int32_t v = i % 8;
        switch (i % 4) {
            case 0: b.volumes(-1, v, -1, -1); break;
            case 1: b.volumes(-1, -1, v, -1); break;
            case 2: b.volumes(v, -1, -1, -1); break;
            default: b.volumes(-1, -1, -1, v); break;
        }
        b.index(48, -1).index(52, -1).size(96);
        raws.push_back(test::raw_camera(c, b));
    }
    camera.level_cameras = level_camera_list_build(raws);
    for (auto _ : state) benchmark::DoNotOptimize(level_camera_select(camera, context));
}
BENCHMARK(BM_LevelCameraSelect48);

}  // namespace
}  // namespace qz::game
