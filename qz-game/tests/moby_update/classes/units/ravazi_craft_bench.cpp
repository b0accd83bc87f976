// The ravazi hover ships and the layer's mines: a tick of four hover ships
// on their attack runs with their sweep points (target: under 60 us), and one
// mine burst 50 units from the camera, 750 particles into an empty particle
// system (target: under 400 us).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/hover_ship.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/layer.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/hover_ship_rig.hpp"

namespace qz::game {
namespace {

void BM_FourHoverShipsWithSweeps(benchmark::State& state) {
    test::HoverShipRig a(9);
    ParticleSystem particles;
    a.run.install(a.ctx, &particles);
    for (uint64_t r = 1; r <= 7; r += 2) {
        a.ship(r, r + 1);
        a.set_i(r, hover_ship_field::kWakeCuboid, -1);
        a.moby(r).spawn_id = static_cast<int16_t>(40 + r);
    }
    GameBeamBursts beams;
    uint64_t frame = 0;
    for (auto _ : state) {
        a.ctx.frame = frame;
        a.hero_at(112 + static_cast<float>(frame % 100) * 0.05f, 110, 8);
        ++frame;
        for (uint64_t r = 1; r <= 7; r += 2) hover_ship_update(a.ctx, r);
        for (uint64_t s = a.ctx.table.first_dynamic; s < a.ctx.table.size(); ++s)
            if (!a.gone(s) && a.moby(s).class_id == kHoverShipSweepClass) hover_ship_sweep_update_with(a.ctx, s, beams);
        benchmark::DoNotOptimize(a.moby(1).position);
    }
}
BENCHMARK(BM_FourHoverShipsWithSweeps)->Unit(benchmark::kMicrosecond);

void BM_MineBurstFiftyFromTheCamera(benchmark::State& state) {
    test::UnitArena a(3);
    ParticleSystem particles;
    // The real particle side, not the rig's recording one.
    a.ctx.routines = nullptr;
    a.ctx.particles = &particles;
    a.moby(1).class_id = kRavaziLayerClass;
    a.moby(1).state = 3;
    a.moby(1).pvars.assign(ravazi_layer_field::kSize, 0);
    a.place(1, 110, 100, 8);
    a.ctx.view_position = creature_host::point(160, 100, 30, 1);
    for (auto _ : state) {
        state.PauseTiming();
        particles = ParticleSystem{};
        // The effect mobys of earlier bursts are cleared: the pool of dynamic slots is refilled.
        for (uint64_t s = a.ctx.table.first_dynamic; s < a.ctx.table.size(); ++s) a.moby(s).state = moby_state::kFree;
        a.ctx.table.free_count = static_cast<uint32_t>(a.ctx.table.size() - a.ctx.table.first_dynamic);
        a.ctx.frame += 3;  // past the freed slots' two-frame hold
        const std::vector<bool> before = a.live();
        layer_lay_mine(a.ctx, 1, {110, 100, 8, 1}, {0, 0, 0, 0});
        const uint64_t m = a.made_since(before);
        a.moby(m).state = ravazi_layer_mine_state::kBurst;
        state.ResumeTiming();
        layer_mine_update(a.ctx, m);
        benchmark::DoNotOptimize(a.ctx.seed);
    }
}
BENCHMARK(BM_MineBurstFiftyFromTheCamera)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
