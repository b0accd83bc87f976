// The star routine on sky 6 (256 stars: twinkles, pulses and palette
// drifters): one frame update (target: under 20 us per tick) and the
// generation of the list (target: under 100 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/sky/star_sim.hpp"

namespace qz::game {
namespace {

OverlayTables bench_star_tables() {
    OverlayTables t;
    for (uint32_t k = 0; k < 12; ++k) t.fixed_pos[k] = 0x41200000u + k;
    t.fixed_rgba = {0x10203040u, 0x20304050u, 0x30405060u};
    t.moving_rgba = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
    return t;
}

void BM_StarsFrameUpdateSkySix(benchmark::State& state) {
    const OverlayTables tables = bench_star_tables();
    uint32_t seed = 0x1234u;
    std::vector<SkyStarRecord> stars = generate_stars(6, seed, tables, {});
    for (auto _ : state) {
        stars_frame_update(6, stars, seed, tables);
        benchmark::DoNotOptimize(seed);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stars.size()));
}
BENCHMARK(BM_StarsFrameUpdateSkySix);

void BM_GenerateStarsSkySix(benchmark::State& state) {
    const OverlayTables tables = bench_star_tables();
    uint32_t seed = 0x1234u;
    for (auto _ : state) {
        std::vector<SkyStarRecord> stars = generate_stars(6, seed, tables, {});
        benchmark::DoNotOptimize(stars.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 256);
}
BENCHMARK(BM_GenerateStarsSkySix);

}  // namespace
}  // namespace qz::game
