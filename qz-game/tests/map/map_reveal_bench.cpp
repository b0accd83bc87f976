// The level map's per-tick reveal (a 33 x 33 window over a fogged map of
// class pixels; target under 5 us a tick), one visibility test (target under
// 0.2 us a call) and a save's fog encoding (target under 1 ms a save).
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "qz-game/src/map/map_condition.hpp"
#include "qz-game/tests/support/map_fixtures.hpp"

namespace qz::game {
namespace {

MapState map_bench_state() {
    test::MapFileSpec spec;
    for (uint32_t t = 0; t < 256; ++t)
        spec.tiles[t] = test::map_tile_bytes({{uint8_t(1 + t % 3), 256}, {0, 256}, {2, 256}, {3, 256}});
    spec.pairs = test::map_pairs_over_rows(0, 512);
    return map_load(test::map_tables_block_for(3, {0, 1, 0, 1}), 3, 0, test::synthetic_map_file(spec), {});
}

void BM_MapReveal(benchmark::State& bench) {
    const MapState start = map_bench_state();
    MapState state = start;
    GameMapConditions conditions;
    MapHeroRecord hero;
    hero.level = 3;
    uint32_t k = 0;
    for (auto _ : bench) {
        // A fresh spot each tick, so that there is fog to clear.
        hero.x = formats::Ps2Float::from_host(float(20 + (k * 37) % 470));
        hero.y = formats::Ps2Float::from_host(float(20 + (k * 53) % 470));
        benchmark::DoNotOptimize(map_reveal(state, hero, conditions));
        if (++k % 4096 == 0) state.fog = start.fog;
    }
}
BENCHMARK(BM_MapReveal);

// Each call another test of level 7's (the longest) or a flag test, at
// another cell and height.
void BM_MapCondition(benchmark::State& bench) {
    constexpr std::array<uint32_t, 10> addresses = {0x25CE68, 0x25D0A8, 0x25D1E0, 0x25D390, 0x25D450,
                                                    0x25D4E0, 0x25D590, 0x25D648, 0x25DD88, 0x25DCA8};
    const std::vector<uint8_t> flags(128, 1);
    MapConditionInput in;
    in.event_flags = flags;
    in.map_words.fill(1);
    in.mode = 17;
    uint32_t k = 0;
    for (auto _ : bench) {
        in.cell = {int32_t((k * 37) % 512), int32_t((k * 53) % 512)};
        in.height = float(k % 97);
        in.point = {float(k % 400), float(k % 300)};
        benchmark::DoNotOptimize(map_condition(addresses[k % addresses.size()], in));
        ++k;
    }
}
BENCHMARK(BM_MapCondition);

void BM_MapFogEncode(benchmark::State& bench) {
    MapState state = map_bench_state();
    for (size_t i = 0; i < state.fog.size(); i += 97) state.fog[i] = 0x0f;
    for (auto _ : bench) benchmark::DoNotOptimize(map_fog_encode(state));
}
BENCHMARK(BM_MapFogEncode);

}  // namespace
}  // namespace qz::game
