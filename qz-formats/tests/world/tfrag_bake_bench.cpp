// The tfrag light bake over a level-sized synthetic set: 2,000 fragments of
// 96 lit vertices each, with blended and single-record light words mixed, as
// the level loader runs it once per level load.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "qz-formats/src/world/light_bake.hpp"

namespace qz::formats {
namespace {

constexpr size_t kFragments = 2000;
constexpr size_t kVertices = 96;

struct Level {
    std::vector<Tfrag> tfrags;
    DirectionalLights lights;
    NormalTable normals;
};

Level synthetic_level() {
    uint64_t seed = 0x5eed;
    auto next = [&] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(seed >> 32);
    };
    auto unit = [&] { return Ps2Float::from_host(static_cast<float>(next() % 2001) / 1000.0f - 1.0f); };
    Level l;
    for (size_t r = 0; r < 12; ++r)
        for (auto& row : l.lights.records[r].rows) row = {unit(), unit(), unit(), unit()};
    l.lights.count = 12;
    for (auto& e : l.normals.entries) e = {unit(), unit()};
    l.tfrags.resize(kFragments);
    for (Tfrag& t : l.tfrags) {
        t.header.bytes[52] = 0x80;  // each vertex's own light word
        t.header.bytes[60] = kVertices;
        for (size_t v = 0; v < kVertices; ++v) {
            t.rgba.push_back(next());
            const uint32_t r = next();
            // Half the words blend two records.
            const uint16_t word = (r & 1) ? static_cast<uint16_t>(r >> 16) : static_cast<uint16_t>((r >> 16) & 0xff);
            t.lights.push_back({0, static_cast<uint16_t>(next()), static_cast<uint16_t>(next()), word});
        }
    }
    return l;
}

void BM_TfragLightBake(benchmark::State& state) {
    const Level level = synthetic_level();
    for (auto _ : state) {
        size_t sum = 0;
        for (const Tfrag& t : level.tfrags) {
            const std::vector<uint32_t> colours = bake_tfrag_lights(t, level.lights, level.normals);
            sum += colours[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFragments * kVertices));
    state.SetLabel("one level: 2000 tfrags x 96 vertices");
}
BENCHMARK(BM_TfragLightBake)->Unit(benchmark::kMillisecond);

// The same with each light word's rows computed once, as the level loader
// bakes: the table's making counts.
void BM_TfragLightBakeWordTable(benchmark::State& state) {
    const Level level = synthetic_level();
    for (auto _ : state) {
        TfragLightTable table(level.lights, level.tfrags);
        table.compute(0, table.word_count());
        size_t sum = 0;
        for (const Tfrag& t : level.tfrags) {
            const std::vector<uint32_t> colours = bake_tfrag_lights(t, table, level.normals);
            sum += colours[0];
        }
        benchmark::DoNotOptimize(sum);
        state.counters["words"] = double(table.word_count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFragments * kVertices));
    state.SetLabel("one level: 2000 tfrags x 96 vertices");
}
BENCHMARK(BM_TfragLightBakeWordTable)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::formats
