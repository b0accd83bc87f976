// The sea's per-frame work: one animated texture's blend into its image
// (budget 20 us) and the block meshes of a 60 x 60-square liquid grid, 81
// blocks of 124 vertices all within reach (a part of the sea draw's 0.5 ms
// frame budget), beside the plain copy of the same vertex count as a peer.
#include <benchmark/benchmark.h>

#include <cstring>

#include "qz-engine/src/sea_render/liquid_grid.hpp"
#include "qz-engine/src/sea_render/sea_fx.hpp"

namespace qz::engine {
namespace {

void BM_UpdateFxTexture(benchmark::State& state) {
    SeaFxBank bank;
    const FxAnimKey key = FxAnimKey::of(0, 4, 5);
    std::vector<FxFrame> frames(4);
    for (size_t f = 0; f < frames.size(); ++f) {
        for (size_t j = 0; j < kFxFramePixels; ++j) frames[f].pixels[j] = static_cast<uint8_t>(j * 7 + f);
        for (size_t j = 0; j < kFxPaletteBytes; ++j) frames[f].palette[j] = static_cast<uint8_t>(j * 3 + f);
    }
    bank[key] = frames;
    SeaFxImages images_state;
    platform::Images images;
    uint64_t frame = 0;
    for (auto _ : state) {
        SeaFxRun run{{}, &bank, frame++};
        benchmark::DoNotOptimize(update_fx_texture(run, key, images_state, images));
        images.update_events();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFxFramePixels));
}
BENCHMARK(BM_UpdateFxTexture)->Unit(benchmark::kMicrosecond);

formats::LiquidGrid bench_grid() {
    formats::LiquidGrid g;
    g.cell_size = {formats::Ps2Float::from_host(4.0f), formats::Ps2Float::from_host(4.0f)};
    g.size = 60u | 60u << 16;
    g.visibility = formats::Ps2Float::from_host(1e9f);
    g.block_map.assign(81, 1);
    g.blocks.resize(81);
    for (auto& b : g.blocks)
        for (size_t j = 0; j < b.size(); ++j) b[j] = 0x80406080u + uint32_t(j);
    return g;
}

void BM_PushLiquidGridBlocks81(benchmark::State& state) {
    const formats::LiquidGrid g = bench_grid();
    formats::LiquidGridTables t;
    for (size_t j = 0; j < 124; ++j) t.strip_order[j] = static_cast<uint8_t>(j % 64);
    for (auto _ : state) {
        MeshBuffers b;
        push_liquid_grid_blocks(b, g, t, 0.6666667f, 10.0f, 96, {100.0f, 100.0f, 30.0f});
        benchmark::DoNotOptimize(b.positions.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 81 * 124);
}
BENCHMARK(BM_PushLiquidGridBlocks81)->Unit(benchmark::kMicrosecond);

void BM_CopyVertices81Blocks(benchmark::State& state) {
    MeshBuffers src;
    for (uint32_t k = 0; k < 81 * 124; ++k) push_vertex(src, {float(k), 1.0f, 2.0f}, {0.5f, 0.5f}, 0x80808080u);
    for (uint32_t k = 0; k + 2 < 81 * 124; ++k) src.indices.insert(src.indices.end(), {k, k + 1, k + 2});
    for (auto _ : state) {
        MeshBuffers copy = src;
        benchmark::DoNotOptimize(copy.positions.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 81 * 124);
}
BENCHMARK(BM_CopyVertices81Blocks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
