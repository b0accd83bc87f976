// One rorive talker's tick with its look and its interaction step: the warp
// talker (the heaviest of the three: the look, the flip count and its two
// swollen joint records) with the hero standing in front of it, facing it,
// not pressing (target: under 10 us per tick).
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/talkers.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

void BM_RoriveWarpTalkerTick(benchmark::State& state) {
    using formats::test::f;
    constexpr uint64_t kRow = 3;
    test::UnitArena r(4);
    r.animated(kRoriveWarpTalkerClass, 4, 20);
    r.game().class_map_c[kRoriveWarpTalkerClass] = {0, 1, 2, 3};
    MobyRecord& m = r.moby(kRow);
    m.class_id = kRoriveWarpTalkerClass;
    m.state = 0;
    m.position = {f(110), f(100), f(8.5f), f(1)};
    m.rotation = {f(0), f(0), f(0.4f), f(0)};
    m.pvars.assign(64, 0);
    r.talker(kRow, 0);
    r.game().interaction_values.assign(121, 0);
    r.game().console_words_b[kRoriveFlipWord] = 5;
    r.hero_at(110 + 2.0f * host::cos_f32(0.4f), 100 + 2.0f * host::sin_f32(0.4f), 8);
    r.ctx.hero.rotation = {f(0), f(0), f(0.4f - 3.1415927f), f(0)};
    uint64_t frame = 1;
    for (auto _ : state) {
        r.ctx.frame = frame++;
        warp_talker_update(r.ctx, kRow);
        benchmark::DoNotOptimize(r.moby(kRow).pvars.data());
    }
}
BENCHMARK(BM_RoriveWarpTalkerTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
