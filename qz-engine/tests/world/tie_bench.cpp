// The tie LOD records of 2,000 instances for one frame: spread ahead of the
// camera over all three levels of detail, a tenth swaying, a few beyond
// their draw distance or outside the view.
#include <benchmark/benchmark.h>

#include <random>

#include "qz-engine/src/world/tie_lod.hpp"

namespace qz::engine {
namespace {

void BM_UpdateTieLods(benchmark::State& state) {
    constexpr size_t kTies = 2000;
    std::mt19937 g(5);
    std::uniform_real_distribution<float> ahead(2.0f, 400.0f), side(-150.0f, 150.0f);
    std::vector<TieInstanceInfo> infos(kTies);
    for (size_t i = 0; i < kTies; ++i) {
        TieInstanceInfo& t = infos[i];
        t.sphere = {side(g), ahead(g), side(g) / 4, 3.0f};
        t.base = {t.sphere[0], t.sphere[1], t.sphere[2]};
        t.draw_distance = 300.0f;
        t.lod_distances = {40.0f, 80.0f, 160.0f};
        t.sway = i % 10 == 0;
        t.sway_mode = 2;
    }
    platform::StorageBuffers buffers;
    const TieLodState s =
        tie_lod_state_new(std::move(infos), std::vector<uint16_t>(kTies, 0x7f80), {2048, 65536, 255, 64, {}}, buffers);
    formats::OcclusionMask mask;
    mask.fill(0xff);
    TieLodFrame f;
    f.camera.right = {1, 0, 0};
    f.camera.up = {0, 1, 0};
    f.camera.back = {0, 0, 1};
    f.mask = &mask;
    std::vector<TieLodRecord> records;
    uint32_t tick = 0;
    for (auto _ : state) {
        f.tick = tick++;
        benchmark::DoNotOptimize(tie_lod_records(s, f, records));
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_UpdateTieLods)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
