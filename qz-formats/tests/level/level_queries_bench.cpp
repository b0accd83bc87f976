// Per-frame and per-query work over loaded level data: the occlusion mask of
// a moving camera, and the binary search of collision leaves.
#include <benchmark/benchmark.h>

#include "qz-formats/src/level/level_lookups.hpp"
#include "qz-formats/src/level/occlusion.hpp"
#include "qz-formats/tests/support/global_writers.hpp"

namespace qz::formats {
namespace {

// A grid of n x n x 4 cells, every other one with a mask, 256 masks.
OcclusionData occlusion_grid(int n) {
    std::vector<OcclusionCell> cells;
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                cells.push_back({uint16_t(x), uint16_t(y), uint16_t(z), uint16_t((x + y) % 2 ? 0xFFFF : (x * 7 + y) % 256)});
    std::vector<OcclusionMask> masks(256);
    for (size_t i = 0; i < masks.size(); ++i) masks[i].fill(uint8_t(i));
    return *read_occlusion_masks(testing::occlusion_block_bytes(cells, masks));
}

void BM_OcclusionVisibleMask(benchmark::State& state) {
    const auto data = occlusion_grid(static_cast<int>(state.range(0)));
    OcclusionVisibility vis;
    float t = 0;
    for (auto _ : state) {
        // A camera sweeping across cells with and without masks.
        t += 0.37f;
        if (t > 4.0f * state.range(0)) t = 0;
        benchmark::DoNotOptimize(occlusion_visible_mask(vis, &data, OcclusionMode::Active,
                                                        OcclusionFallback::Neighbours, false, t, t * 0.5f, 6.0f));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_OcclusionVisibleMask)->Arg(16)->Arg(128);

void BM_SearchCellByCoords(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<CollisionLeaf> leaves;
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                CollisionLeaf l;
                l.x = int16_t(x), l.y = int16_t(y), l.z = int16_t(z);
                leaves.push_back(std::move(l));
            }
    int16_t i = 0;
    for (auto _ : state) {
        i = int16_t((i + 7) % n);
        benchmark::DoNotOptimize(search_cell_by_coords(leaves, i, int16_t(n - 1 - i), int16_t(i % 4)));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SearchCellByCoords)->Arg(64)->Arg(256);

}  // namespace
}  // namespace qz::formats
