// The tfrag renderer's two hot paths: the modes of a level's 2,000 tfrags
// each frame (a tenth of them straddling the view's left plane, so that
// their cube corners are tested), and the build of the meshes, buffers,
// images and materials of a level-sized synthetic level (2,000 tfrags of 96
// corners).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "platform/src/material_plugin.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/world/tfrag_lod.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"
#include "qz-engine/tests/support/bench_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;

// The build prints its lines; keep the benchmark's table readable.
using test_support::QuietOutput;

void BM_TfragLodModes(benchmark::State& state) {
    constexpr size_t kTfrags = 2000;
    // The camera at the origin looks along console +y; the tfrags lie 2 to
    // 200 units ahead, every tenth on the left plane.
    TfragCamera cam;
    cam.right = {1, 0, 0};
    cam.up = {0, 0, 1};
    cam.forward = {0, 1, 0};
    std::mt19937 g(3);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<TfragBounds> bounds(kTfrags);
    std::vector<TfragLodInfo> info(kTfrags);
    std::vector<uint16_t> words(kTfrags, 0x7f80);
    size_t straddling = 0;
    for (size_t i = 0; i < kTfrags; ++i) {
        const float depth = 2048 + u(g) * 200000, r = 2000 + u(g) * 3000;
        float x = (u(g) - 0.5f) * depth * 0.6f;
        if (i % 10 == 0) {
            x = -cam.tan_x * depth;
            ++straddling;
        }
        const float z = (u(g) - 0.5f) * depth * 0.4f;
        TfragBounds& b = bounds[i];
        b.sphere = {x, depth, z, r};
        for (int k = 0; k < 8; ++k) {
            b.corners[3 * k] = x + ((k & 1) ? r : -r) * 0.7f;
            b.corners[3 * k + 1] = depth + ((k & 2) ? r : -r) * 0.7f;
            b.corners[3 * k + 2] = z + ((k & 4) ? r : -r) * 0.7f;
        }
        info[i] = {r * 1.5f, 0};
    }
    formats::OcclusionMask mask;
    mask.fill(0xff);
    const TfragSwitchDistances d = tfrag_switch_distances(16.0f);
    std::vector<uint32_t> modes(kTfrags);
    for (auto _ : state) {
        TfragModeCounts counts;
        tfrag_lod_modes(bounds, info, words, &mask, cam, d, false, modes, counts);
        benchmark::DoNotOptimize(modes.data());
        benchmark::DoNotOptimize(counts);
    }
    state.counters["straddling"] = double(straddling);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTfrags));
}
BENCHMARK(BM_TfragLodModes);

void BM_TfragMeshBuild(benchmark::State& state) {
    static test_support::BenchLevel bench;
    std::string error;
    const LevelData* level = bench.get("tfrag-build", test_support::level_sized_spec(), error);
    if (!level) {
        state.SkipWithError(error.c_str());
        return;
    }
    TfragBuildStats s;
    for (auto _ : state) {
        state.PauseTiming();
        World w;
        StorageBuffers buffers;
        Images images;
        Meshes meshes;
        TfragMaterials materials;
        state.ResumeTiming();
        {
            QuietOutput quiet;
            s = build_tfrag_meshes(w.commands(), *level, buffers, images, meshes, materials);
        }
        state.PauseTiming();
        w.apply_commands();
        state.ResumeTiming();
    }
    state.counters["tfrags"] = double(s.tfrags);
    state.counters["vertices"] = double(s.vertices);
    state.counters["lod0_triangles"] = double(s.lod0_triangles);
    state.counters["meshes"] = double(s.meshes);
    state.counters["mesh_build_ms"] = s.mesh_build_ms;
    state.counters["upload_ms"] = s.upload_ms;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.tfrags));
}
BENCHMARK(BM_TfragMeshBuild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::engine
