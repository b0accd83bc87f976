// The tick's rail search over a level of 200 rails: the hero falls over
// the last of them, so every bounding sphere is tested and the spheres
// that hold him are searched.
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-game/src/hero/boots/rail_search.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game {
namespace {

void BM_RailProbe(benchmark::State& state) {
    std::vector<formats::GrindPath> rails;
    const auto bits = [](float v) { return Ps2Float::from_host(v).bits; };
    for (int i = 0; i < 200; ++i) {
        formats::GrindPath p;
        const float y = 20.0f + 4.0f * static_cast<float>(i);
        for (int k = 0; k < 12; ++k)
            p.points.push_back({Ps2Float::from_host(100.0f + 2.0f * static_cast<float>(k)), Ps2Float::from_host(y),
                                Ps2Float::from_host(10.0f), {}});
        // Every fourth rail's sphere reaches the hero; he stands over the last.
        p.header = {bits(111.0f), bits(y), bits(10.0f), bits(i % 4 == 3 ? 800.0f : 12.0f), 0};
        rails.push_back(std::move(p));
    }
    HeroRecord hero;
    hero.owned_items[29] = 1;
    hero.state = 6;
    hero.state_kind = 2;
    hero.position = {Ps2Float::from_host(111.0f), Ps2Float::from_host(20.0f + 4.0f * 199.0f), Ps2Float::from_host(10.3f),
                     {}};
    PadState pad;
    HeroTickContext ctx;
    ctx.rails = &rails;
    ctx.pad = &pad;
    for (auto _ : state) {
        rail_probe(hero, ctx);
        benchmark::DoNotOptimize(hero.grind_request);
    }
    if (hero.grind_request != 1) state.SkipWithError("the last rail was not found");
}
BENCHMARK(BM_RailProbe);

}  // namespace
}  // namespace qz::game
