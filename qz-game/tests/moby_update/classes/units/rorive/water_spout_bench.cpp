// Three pouring spouts of one group over a water body, past their falling
// time so that splash rings are made too, a voice shared between them
// (target: under 30 us a tick).
#include <benchmark/benchmark.h>

#include <bit>
#include <memory>

#include "qz-game/src/game_state/water_bodies.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/water_spout.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

void BM_WaterSpoutsPouring3(benchmark::State& state) {
    constexpr uint64_t kSpouts = 3;
    test::MobyRunLevel level = test::MobyRunLevel::plain(kSpouts + 1, 8);
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    level.game.marker_buffer.assign(8, 0xFF);
    WaterBodies bodies;
    bodies.bodies.resize(1);
    bodies.bodies[0].words[water_word::kBaseHeight] = std::bit_cast<uint32_t>(0.0f);
    level.game.water_state.water_bodies = bodies;
    for (uint64_t k = 1; k <= kSpouts; ++k) {
        MobyRecord& m = level.table.records[k];
        m.class_id = kWaterSpoutClass;
        m.state = water_spout_state::kPouring;
        m.group = 0;
        m.position = {w(10.0f * static_cast<float>(k)), w(0.0f), w(2.0f), w(1.0f)};
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = w(1.0f);
        m.pvars.assign(water_spout_pvar::kBlock, 0);
        pvar_write_u32(level.table, k, water_spout_pvar::kVoiceSlot, 4);
        pvar_write_u32(level.table, k, water_spout_pvar::kTicks, 1000);
    }
    level.view_position = {w(15.0f), w(3.0f), w(2.0f), w(0.0f)};
    uint64_t frame = 1;
    for (auto _ : state) {
        // A fresh pool now and then, so that the spawns keep finding free slots.
        if (frame % 64 == 0) {
            state.PauseTiming();
            level.particles = std::make_unique<ParticleSystem>();
            level.game.moby_events.clear();
            state.ResumeTiming();
        }
        ServicesContext ctx = level.context(frame++);
        for (uint64_t k = 1; k <= kSpouts; ++k) water_spout_update(ctx, k);
        benchmark::DoNotOptimize(level.seed);
    }
    state.SetItemsProcessed(state.iterations() * kSpouts);
}
BENCHMARK(BM_WaterSpoutsPouring3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
