// A tick of the turret's battle at its busiest: the hero seated and firing,
// four gunships (444, 462, 463, 463) with their parts in combat, eight attack
// drones flying at the turret and the turret's HUD of 54 items (target: under
// 250 us a tick).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/bomber.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/gunship.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/manned_turret.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/turret_hud.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/gunship_field.hpp"

namespace qz::game {
namespace {

namespace tbp = manned_turret_pvar;
using test::kGunshipTurretRow;
constexpr uint8_t kTurretBenchGroup = 3;
constexpr uint64_t kTurretBenchDrones = 8;

// The live drones the turret's attacker slots name.
uint64_t turret_bench_drones(test::GunshipField& f) {
    uint64_t n = 0;
    for (uint64_t k = 0; k < kTurretBenchDrones; ++k) {
        const uint32_t v = pvar_read_u32(f.level.table, kGunshipTurretRow, tbp::kAttackers + 4 * k);
        n += v != 0 && v - 1 < f.level.table.size() && f.level.table.records[v - 1].state < moby_state::kRemovedStatic;
    }
    return n;
}

// The drones the turret lost refilled: the dead slots cleared and a drone
// launched for each from the gunships' side.
void turret_bench_refill(test::GunshipField& f) {
    MobyArray& t = f.level.table;
    for (uint64_t k = 0; k < kTurretBenchDrones; ++k) {
        const uint32_t v = pvar_read_u32(t, kGunshipTurretRow, tbp::kAttackers + 4 * k);
        if (v != 0 && (v - 1 >= t.size() || t.records[v - 1].state >= moby_state::kRemovedStatic))
            pvar_write_u32(t, kGunshipTurretRow, tbp::kAttackers + 4 * k, 0);
    }
    ServicesContext ctx = f.context(f.frame);
    for (uint64_t n = turret_bench_drones(f); n < kTurretBenchDrones; ++n) {
        const float a = 0.7f * static_cast<float>(n);
        const GunshipLaunch l = gunship_launch_bomber(ctx, 0.3f, a, {150.0f + 5.0f * a, 150.0f, 70.0f, 1.0f}, true,
                                                      static_cast<int32_t>(kGunshipTurretRow), {0.0f, 0.0f, 0.1f, 0.0f});
        if (l.spawned) register_attacker(ctx, kGunshipTurretRow, l.slot);
    }
}

// One tick of the battle in slot order, as the moby run takes it, the HUD
// hook of the seated turret at the end.
void turret_bench_tick(test::GunshipField& f) {
    MobyArray& t = f.level.table;
    ServicesContext ctx = f.context(f.frame++);
    ctx.game.deferred = deferred_block_new();
    ctx.game.hud_quads.clear();
    for (uint64_t s = 0; s < t.size(); ++s) {
        const MobyRecord& m = t.records[s];
        if (m.state >= moby_state::kRemovedStatic) continue;
        if (s == kGunshipTurretRow)
            zurorad_turret_update(ctx, s);
        else if (m.class_id == kGunshipLargeClass || m.class_id == kGunshipMidClass || m.class_id == kGunshipSmallClass)
            zurorad_gunship_update(ctx, s);
        else if (test::GunshipField::is_part_class(m.class_id))
            gunship_part_update(ctx, s);
        else if (m.class_id == kGunshipBomberClass)
            zurorad_bomber_update(ctx, s);
    }
    if (t.records[kGunshipTurretRow].state == manned_turret_state::kSeated) turret_hud_hook(ctx, kGunshipTurretRow);
}

void BM_TurretWaveTick(benchmark::State& state) {
    test::GunshipField f{160, 6};
    test::gunship_turret_battle(f, kTurretBenchGroup, true);
    f.tick_all();
    for (int k = 0; k < 3; ++k) turret_bench_tick(f);  // set-up, the hero steps in, seated
    if (f.m(kGunshipTurretRow).state != manned_turret_state::kSeated) state.SkipWithError("the hero is not seated");
    f.level.hero.input.pad.buttons = pad::kCircle;
    uint64_t items = 0, ticks = 0, drones = 0;
    for (auto _ : state) {
        if (turret_bench_drones(f) < kTurretBenchDrones) {
            state.PauseTiming();
            turret_bench_refill(f);
            state.ResumeTiming();
        }
        // The strikes of the diving drones never end the battle here.
        pvar_write_u32(f.level.table, kGunshipTurretRow, tbp::kHealth, 200);
        turret_bench_tick(f);
        items += f.level.game.hud_quads.size();
        drones += turret_bench_drones(f);
        ++ticks;
        benchmark::DoNotOptimize(f.level.game.hud_quads.data());
    }
    state.counters["hud_items"] = ticks != 0 ? static_cast<double>(items) / static_cast<double>(ticks) : 0.0;
    state.counters["drones"] = ticks != 0 ? static_cast<double>(drones) / static_cast<double>(ticks) : 0.0;
    state.counters["mobys"] = static_cast<double>(f.level.table.size());
}
BENCHMARK(BM_TurretWaveTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
