// Ten laser gates in one group, the hook drawing their beams for one frame
// (target: under 10 us a frame).
#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/laser_gate.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// One call with slot 1 covers all ten gates, because slot 1 is in group 0 and the member list at
// index 0 names slots 1 to 10. The table gets one record more than there are gates since slot 0
// stays unused.
void BM_LaserGateBeams10(benchmark::State& state) {
    constexpr uint64_t kGates = 10;
    test::MobyRunLevel level = test::MobyRunLevel::plain(kGates + 1, 8);
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    std::vector<uint16_t> members;
    for (uint64_t k = 1; k <= kGates; ++k) {
        MobyRecord& m = level.table.records[k];
        m.class_id = kLaserGateClass;
        m.state = laser_gate_state::kActive;
        m.group = 0;
        m.position = {w(12.0f * static_cast<float>(k)), w(4.0f), w(1.0f), w(1.0f)};
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = w(1.0f);
        m.pvars.assign(laser_gate_pvar::kBlock, 0);
        members.push_back(static_cast<uint16_t>(k));
    }
    level.game.groups.groups = {members};
    uint32_t frame = 1;
    for (auto _ : state) {
        // Raising the word before each call gives neighbouring iterations different pulse phases,
        // so the sines are not taken of one constant input.
        level.game.console_globals[kLaserGateFrameWord] = ++frame;
        const std::optional<FxPrimBatch> batch = laser_gate_beams(level.table, level.game, 1);
        // Slot 1 is inside the table and its group is in use, so the optional holds a batch here.
        benchmark::DoNotOptimize(batch->prims.data());
    }
    state.SetItemsProcessed(state.iterations() * kGates);
}
BENCHMARK(BM_LaserGateBeams10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
