// Ten Roridev shots in flight with their full trails of seventeen linked
// sprites, one tick of their updates (target: under 30 us per tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/hero/fx/hero_fx_drain.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/moby_update/classes/blaster_shot.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game {
namespace {

// The launches and the first update of each shot stay outside the timed loop. They fill the
// particle pool and hand the trail sprites over to the shots, so the loop measures only the steady
// state.
void BM_BlasterShotUpdate10(benchmark::State& state) {
    test::SyntheticLevelBuilder builder;
    builder.dynamic_slots(10);
    test::ArenaRig rig(0, builder);
    // An empty level gives the shots no walls to hit.
    rig.level.world->level = formats::LevelCollision{};
    ParticleSystem particles;
    rig.ctx.particles = &particles;
    rig.ctx.hero.position = {Ps2Float::from_host(100), Ps2Float::from_host(100), Ps2Float::from_host(8), {}};
    test::RecordingGameServices spawner;
    spawner.keep_calls = false;
    spawner.spawn_rule = test::spawn_into_slots;
    ItemTickInfo tick;
    tick.env.hero_row = 0;
    HeroRecord hero;
    std::vector<uint64_t> rows;
    for (int k = 0; k < 10; ++k) {
        ShotLaunch l;
        l.spawn = {100.0f, 90.0f + 2.0f * static_cast<float>(k), 12.0f};
        l.muzzle = l.spawn;
        l.aim_yaw = 0.3f;
        blaster_shot_launch(hero, rig.ctx.table, tick, spawner, rig.ctx.seed, l);
    }
    // The launch only queues its requests in the hero record. They have to be drained into the
    // particle system before the first update, or there would be no sprites to link.
    hero_fx_drain(hero, particles);
    for (uint64_t row = 1; row < rig.ctx.table.size(); ++row)
        if (rig.ctx.table[row].class_id == kBlasterShotClass) rows.push_back(row);
    for (uint64_t row : rows) blaster_shot_update(rig.ctx, row);  // the links taken
    for (auto _ : state) {
        for (size_t k = 0; k < rows.size(); ++k) {
            MobyRecord& m = rig.ctx.table[rows[k]];
            // Each shot is put back at its start before every update. Otherwise it would fly out
            // of range of the hero and end, and the loop would time finished shots.
            m.position = {Ps2Float::from_host(100.0f), Ps2Float::from_host(90.0f + 2.0f * static_cast<float>(k)),
                          Ps2Float::from_host(12.0f), {}};
            // The life is renewed for the same reason: a shot that ran out would free its trail.
            pvar_write_u16(rig.ctx.table, rows[k], shot_field::kTicksLeft, 20);
            blaster_shot_update(rig.ctx, rows[k]);
        }
        benchmark::DoNotOptimize(particles.particles.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_BlasterShotUpdate10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
