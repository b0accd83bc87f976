// Level-load readers over level-sized synthetic inputs.
#include <benchmark/benchmark.h>

#include "qz-formats/src/collision.hpp"
#include "qz-formats/src/texture.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::formats {
namespace {

// Times the expansion of indexed pixels through a 256-colour palette. The byte rate counts input,
// one index byte per pixel, not the four bytes of RGBA written for it.
void BM_IndexedToRgba(benchmark::State& state) {
    const uint32_t side = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> pixels(size_t{side} * side);
    // 31 is odd, so the indices go through all 256 values before repeating and the lookups do not
    // stay on one entry.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31);
    std::vector<testing::Rgba> colours(256, testing::Rgba{1, 2, 3, 0x40});
    const auto palette = testing::console_palette(colours);
    for (auto _ : state) benchmark::DoNotOptimize(indexed_to_rgba(pixels, side, side, palette));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
}
BENCHMARK(BM_IndexedToRgba)->Arg(64)->Arg(256)->Arg(1024);

// Times the parsing of a collision block; the mesh is built and encoded before the loop, so that
// cost is left out.
void BM_ReadCollision(benchmark::State& state) {
    // A floor of n x n cells, two triangles each.
    const int n = static_cast<int>(state.range(0));
    // Each cell holds one quad with corners at -32 and 32.
    std::vector<testing::CollisionCellSpec> cells;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            cells.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), 0,
                             {testing::pack_collision_vertex(-32, -32, 0), testing::pack_collision_vertex(32, -32, 0),
                              testing::pack_collision_vertex(32, 32, 0), testing::pack_collision_vertex(-32, 32, 0)},
                             {{0, 1, 2, 3}},
                             {3}});
    const auto block = testing::collision_block(testing::collision_mesh(cells));
    for (auto _ : state) benchmark::DoNotOptimize(read_collision_block(block));
    // An item is a cell, not a triangle: n = 256 counts 65536 items per iteration for 131072
    // triangles.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n * n);
}
BENCHMARK(BM_ReadCollision)->Arg(64)->Arg(256);

}  // namespace
}  // namespace qz::formats
