// The per-frame cost of a still effect: the refresh of an unchanged
// 10,000-vertex mesh (a comparison, no upload; budget 0.1 ms) and the FX
// primitive build of 64 steady groups (budget 0.2 ms), each beside its peer:
// the plain copy of the same buffers that a rewrite every frame would cost.
#include <benchmark/benchmark.h>

#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"

namespace qz::engine {
namespace {

MeshBuffers bench_quads(size_t quads, float z) {
    MeshBuffers b;
    for (size_t q = 0; q < quads; ++q) {
        const float x = float(q % 100), y = float(q / 100);
        push_quad(b, {{{x, y, z}, {x + 1, y, z}, {x, y + 1, z}, {x + 1, y + 1, z}}},
                  {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}, {0x80808080, 0x80406080, 0x80808080, 0x20808080});
    }
    return b;
}

void BM_RefreshUnchangedMesh10000(benchmark::State& state) {
    const MeshBuffers frame = bench_quads(2500, 0.0f);
    platform::Meshes meshes;
    const auto h = meshes.add(effect_mesh(MeshBuffers(frame)));
    for (auto _ : state) {
        state.PauseTiming();
        MeshBuffers copy = frame;  // each frame builds its buffers anew: the peer below
        state.ResumeTiming();
        benchmark::DoNotOptimize(refresh_mesh_if_changed(std::move(copy), meshes, h));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_RefreshUnchangedMesh10000)->Unit(benchmark::kMicrosecond);

void BM_BuffersCopyOnly10000(benchmark::State& state) {
    const MeshBuffers frame = bench_quads(2500, 0.0f);
    for (auto _ : state) {
        MeshBuffers copy = frame;
        benchmark::DoNotOptimize(copy.positions.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_BuffersCopyOnly10000)->Unit(benchmark::kMicrosecond);

void BM_BuildFxPrimMesh64Steady(benchmark::State& state) {
    platform::World world;
    FxPrimCache cache;
    FxTextureList textures;
    for (int t = 0; t < 8; ++t) textures.push_back(formats::RgbaPicture{std::vector<uint8_t>(64 * 64 * 4, 200), 64, 64});
    FxPrimInputs inputs;
    inputs.textures = &textures;
    std::vector<FxPrimGroup> frame;
    for (size_t g = 0; g < 64; ++g) {
        FxPrimGroup group;
        group.buffers = bench_quads(8, float(g));
        group.texture = g % 8;
        group.mode = int8_t(g % 2);
        frame.push_back(std::move(group));
    }
    build_fx_prim_mesh(cache, world, inputs, std::vector<FxPrimGroup>(frame), 900000.0f, "bench");
    world.apply_commands();
    for (auto _ : state) {
        build_fx_prim_mesh(cache, world, inputs, std::vector<FxPrimGroup>(frame), 900000.0f, "bench");
        world.apply_commands();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}
BENCHMARK(BM_BuildFxPrimMesh64Steady)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
