// The carrier's five turrets all firing: each tick every turret aims, turns
// and fires a shot with its nine muzzle sparks (target: under 50 us a tick).
#include <benchmark/benchmark.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/carrier_turrets.hpp"
#include "qz-game/src/moby_update/classes/units/rerer_carrier.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// The level is built by hand once. Every iteration then re-arms the five turrets and clears away
// the last tick's shots, so the load stays even. These resets sit inside the timed loop and count
// toward the figure.
void BM_CarrierTurretsFiveFiring(benchmark::State& state) {
    using formats::test::f;
    test::MobyRunLevel level = test::MobyRunLevel::plain(7, 16);
    MobySpawnTemplate shot;
    shot.scale = f(1.0f);
    level.classes->templates[184] = shot;
    MobyRecord& c = level.table.records[1];
    c.class_id = kRererCarrierClass;
    c.state = 3;
    c.position = {f(0), f(0), f(30), f(1)};
    c.pvars.assign(kRererCarrierBlock, 0);
    // The zero-filled block would name row 0 for each part, so all parts are set to all ones
    // before the turrets claim theirs.
    for (uint32_t j = 0; j < kCarrierPartCount; ++j) pvar_write_u32(level.table, 1, carrier_block::part_moby(j), ~0u);
    pvar_write_u16(level.table, 1, carrier_block::kHitPoints, 100);
    for (uint32_t i = 0; i < 5; ++i) {
        const uint64_t t = 2 + i;
        // Turret i uses part 12 + i, whose moby is row 2 + i: turret 0 is part 12 in row 2, turret
        // 4 part 16 in row 6.
        pvar_write_u32(level.table, 1, carrier_block::turret_part(i), 12 + i);
        pvar_write_u32(level.table, 1, carrier_block::part_moby(12 + i), uint32_t(t));
        MobyRecord& m = level.table.records[t];
        m.class_id = 1276;
        m.state = 1;
        m.position = {f(-8.0f + 4.0f * float(i)), f(0), f(31), f(1)};
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = f(1.0f);
        m.pvars.assign(turret_block::kLength, 0);
        pvar_write_f32(level.table, t, turret_block::kHealth, f(10.0f));
    }
    level.game.console_globals[turret_words::kTurretsForce] = 1;
    level.hero.position = {f(0), f(40), f(31), f(1)};
    uint64_t frame = 1;
    for (auto _ : state) {
        ServicesContext ctx = level.context(frame++);
        ctx.routines = nullptr;
        ctx.view_position = level.hero.position;
        for (uint32_t i = 0; i < 5; ++i) {
            // Every turret faces the hero and is due to fire.
            const float x = -8.0f + 4.0f * float(i);
            // The hero is 40 ahead at x 0. From x -8 the heading is atan2(40, 8) = 1.373, less a
            // quarter turn -0.197; from x 0 it is 0.
            pvar_write_f32(level.table, 1, carrier_block::part_yaw(12 + i), f(std::atan2(40.0f, -x) - 1.5707964f));
            pvar_write_u16(level.table, 2 + i, turret_block::kShotTimer, 0);
        }
        carrier_turrets_step(ctx, 1);
        // Rows 1 to 6 are the carrier and its turrets, so the sweep for live shots starts at 7.
        for (uint64_t r = 7; r < level.table.size(); ++r)
            if (level.table.records[r].class_id == 184 && level.table.records[r].state < 128) despawn_moby(ctx, r);
        if (level.particles->live_count > 1800) {
            *level.particles = ParticleSystem{};
            // The fresh system needs its pool sized again.
            level.particles->particles.assign(kParticlePoolSize, {});
        }
        benchmark::DoNotOptimize(level.table.records[2].pvars.data());
    }
    // Nine sparks make one shot, so items are shots.
    state.SetItemsProcessed(static_cast<int64_t>(level.game.particle_types.counts[4] / 9));
}
BENCHMARK(BM_CarrierTurretsFiveFiring)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
