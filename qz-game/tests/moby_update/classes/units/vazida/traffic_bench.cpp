// Forty level-16 sky-traffic cars in one group on the 41-point lane, one
// tick each (target: under 0.1 ms): half of them in view, a view record for
// the jumps' spots, the exhaust within reach of the viewer.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <vector>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/traffic.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/vazida_level.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kVtbCars = 40;

// ctx keeps raw pointers to particles and view, so a field has to stay where it was built for as
// long as cars are ticked.
struct TrafficBenchField : test::VazidaLevel {
    ParticleSystem particles;
    ViewRecord view = view_frustum_record({120, 120, 40}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 0.75f);
    TrafficBenchField() : test::VazidaLevel(48) {
        ctx.seed = 0x7aff1cu;
        ctx.particles = &particles;
        ctx.view = &view;
        // The lane circles (120, 120) at radius 50, so its nearest point is 10 units from this
        // viewer and its farthest 90.
        ctx.view_position = creature_host::point(160, 120, 40, 1);
        const int32_t lane = traffic_lane();
        std::vector<uint16_t> rows;
        for (uint64_t row = 1; row <= kVtbCars; ++row) {
            // row % 5 spreads the forty cars evenly over five neighbouring classes, eight cars in
            // each, so odd and even classes both get timed.
            traffic_car(row, static_cast<uint16_t>(kVazidaTrafficFirstClass + row % 5), lane);
            moby(row).group = 5;
            moby(row).always_active = row % 2 == 0 ? 1 : 0;
            rows.push_back(static_cast<uint16_t>(row));
        }
        rows.push_back(0xFFFF);
        auto& groups = game().groups.groups;
        groups.resize(6);
        groups[5] = rows;
        // The first tick spaces the group; sixty warm-up ticks leave the measured loop with
        // driving cars.
        for (int k = 0; k < 60; ++k) {
            ++ctx.frame;
            for (uint64_t row = 1; row <= kVtbCars; ++row) vazida_traffic_update(ctx, row);
        }
    }
};

void BM_VazidaTrafficTick(benchmark::State& state) {
    TrafficBenchField field;
    // Both copies are taken after the warm-up and put back after each pass, so events and moved
    // cars do not pile up. The frame and the seed are not put back and run on.
    const std::vector<MobyRecord> table = field.ctx.table.records;
    const GameState game = field.game();
    for (auto _ : state) {
        ++field.ctx.frame;
        for (uint64_t row = 1; row <= kVtbCars; ++row) vazida_traffic_update(field.ctx, row);
        state.PauseTiming();
        field.ctx.table.records = table;
        field.game() = game;
        state.ResumeTiming();
    }
    // Items are cars, not ticks: one iteration counts as 40.
    state.SetItemsProcessed(state.iterations() * kVtbCars);
}
BENCHMARK(BM_VazidaTrafficTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
