// The level scene of the scene fixture level, from reading its files to
// writing level.gltf and level.bin.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "qz-extract/src/export/scene.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/export_scene_folder.hpp"
#include "qz-extract/tests/support/recording_scene_world.hpp"

namespace qz::extract {
namespace {

void BM_LevelSceneOfTheFixtureLevel(benchmark::State& state) {
    const fs::path dir = testing::fresh_dir("level-scene-bench");
    testing::write_export_scene_folder(dir / "data");
    for (auto _ : state) {
        testing::RecordingSceneWorld world;
        ExportContext ctx(dir / "out");
        const auto r = export_level_scene(dir / "data", ctx, 3, world);
        if (!r.ok()) state.SkipWithError(r.error().message.c_str());
    }
}
BENCHMARK(BM_LevelSceneOfTheFixtureLevel)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::extract
