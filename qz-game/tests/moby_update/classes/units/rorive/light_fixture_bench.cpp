// Ten light fixtures within the camera's reach, one tick of their updates:
// each sets its strength and queues its beam with its frame (target: under
// 15 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/light_fixture.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

void BM_LightFixtures10(benchmark::State& state) {
    constexpr uint64_t kFixtures = 10;
    test::MobyRunLevel level = test::MobyRunLevel::plain(kFixtures + 1, 8);
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    for (uint64_t k = 1; k <= kFixtures; ++k) {
        MobyRecord& m = level.table.records[k];
        m.class_id = kLightFixtureClass;
        m.state = 0;
        m.position = {w(100.0f + 3.0f * static_cast<float>(k)), w(100.0f), w(10.0f), w(1.0f)};
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = w(1.0f);
        m.pvars.assign(light_fixture_pvar::kBlock, 0);
        m.pvars[light_fixture_pvar::kFullStrength] = 255;
    }
    uint64_t frame = 1;
    for (auto _ : state) {
        const float swing = static_cast<float>(frame % 50);
        level.view_position = {w(110.0f + swing), w(80.0f), w(14.0f), w(0.0f)};
        level.game.deferred.calls.clear();
        ServicesContext ctx = level.context(++frame);
        for (uint64_t k = 1; k <= kFixtures; ++k) light_fixture_update(ctx, k);
        benchmark::DoNotOptimize(level.game.deferred.transforms.size());
    }
    state.SetItemsProcessed(state.iterations() * kFixtures);
}
BENCHMARK(BM_LightFixtures10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
