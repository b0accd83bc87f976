// The holding carrier with its seventeen attached mobys and its five turrets
// all firing: each tick it bobs, wobbles and turns, places the seventeen,
// and every turret aims, turns and fires a shot with its muzzle sparks
// (target: under 60 us a tick).
#include <benchmark/benchmark.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/carrier.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/carrier_turrets.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/tests/support/rerer_carrier_field.hpp"

namespace qz::game {
namespace {

void BM_RererCarrierHoldingWithFiveFiring(benchmark::State& state) {
    test::RererCarrierField r;
    r.hero_at(0, -40, 30);
    r.step();  // set-up
    r.moby(test::RererCarrierField::kCarrierRow).state = rerer_carrier_state::kHolding;
    r.set_global(turret_words::kTurretsForce, 1);
    for (auto _ : state) {
        ServicesContext ctx = r.context();
        ctx.routines = nullptr;
        for (uint32_t i = 0; i < 5; ++i) {
            // Every turret faces the hero and is due to fire.
            const MobyRecord& t = r.moby(r.turret(i));
            const float dx = -t.position.x.to_host(), dy = -40.0f - t.position.y.to_host();
            r.set_f32(test::RererCarrierField::kCarrierRow,
                      carrier_block::part_yaw(test::RererCarrierField::kTurretRecords[i]),
                      std::atan2(dy, dx) - 1.5707964f - r.moby(test::RererCarrierField::kCarrierRow).rotation.z.to_host());
            pvar_write_u16(r.level.table, r.turret(i), turret_block::kShotTimer, 0);
        }
        rerer_carrier_update(ctx, test::RererCarrierField::kCarrierRow);
        r.level.seed = ctx.seed;
        for (uint64_t row = test::RererCarrierField::kStatics + 1; row < r.level.table.size(); ++row)
            if (r.moby(row).class_id == test::RererCarrierField::kShotClass && r.moby(row).state < 128)
                despawn_moby(ctx, row);
        if (r.level.particles->live_count > 1800) {
            *r.level.particles = ParticleSystem{};
            r.level.particles->particles.assign(kParticlePoolSize, {});
        }
        benchmark::DoNotOptimize(r.level.table.records[2].position);
    }
    state.SetItemsProcessed(static_cast<int64_t>(r.level.game.particle_types.counts[4] / 9));
}
BENCHMARK(BM_RererCarrierHoldingWithFiveFiring)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
