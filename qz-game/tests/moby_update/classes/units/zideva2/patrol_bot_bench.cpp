// One tick of a patrol tank and three patrol bots engaging the hero, their
// shells and shots with them; and the same with a dropship that flies in
// loaded with four more bots, drops them, hovers and fires (target: under
// 60 us). The field is set up afresh every 600 ticks.
#include <memory>

#include <benchmark/benchmark.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/drop_trooper.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/dropship.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/patrol_bot.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/tank.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/moby_rotation.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace vpbb = creature_host;

// Each instance is a complete field: the constructor lays out the scene, and tick() then advances
// it by one frame, with no other setup between. VuduzaDropshipBench adds to the same scene and
// inherits tick() unchanged, so tick() also handles the dropship classes.
struct VuduzaPatrolBench : test::UnitArena {
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    // The scene fills slots 2 to 5 here. The dropship variant passes 12 instead of 6 because it
    // also fills slots 6 to 10.
    explicit VuduzaPatrolBench(int statics = 6) : UnitArena(statics) {
        ctx.particles = particles.get();
        game().current_level = 18;
        MobySpawnTemplate plain;
        plain.scale = Ps2Float::from_host(1.0f);
        for (uint16_t c : {kVuduzaPatrolBotClass, kTrooperShotClass, kBlastShellClass, kVuduzaTankShellClass,
                           kVuduzaTankTrackClass})
            level.level.classes->templates[c] = plain;
        animated(kVuduzaPatrolBotClass, 8, 36);
        animated(kVuduzaTankClass, 3, 14);
        const auto p = [](float x, float y) { return vpbb::point(x, y, 10, 1); };
        game().path_table.push_back({p(100, 100), p(130, 100), p(130, 130), p(100, 130)});
        // The hero stands within the 20-unit sight range of all three bots, which start at x =
        // 122, 128 and 134 on y = 104. The distances are about 8.9, 12.8 and 17.9, so moving the
        // hero or the bots can change how much work is measured.
        hero_at(118, 112, 10);
        MobyRecord& tank = moby(2);
        tank.class_id = kVuduzaTankClass;
        tank.state = 0;
        // The assign sizes and zeroes the whole block, so it has to come before the pvar writes
        // below, which it would otherwise wipe.
        tank.pvars.assign(vuduza_tank_pvar::kBlock, 0);
        place(2, 100, 100, 10);
        solid(2, 0.5f);
        pvar_write_u32(ctx.table, 2, vuduza_tank_pvar::kPath, 2);
        for (uint64_t b = 3; b <= 5; ++b) {
            MobyRecord& m = moby(b);
            m.class_id = kVuduzaPatrolBotClass;
            m.state = 0;
            m.group = 1;
            m.pvars.assign(vuduza_patrol_bot_pvar::kBlock, 0);
            place(b, 104 + 6 * static_cast<float>(b), 104, 10);
            solid(b, 0.5f);
            // The bots get the same path index as the tank.
            pvar_write_u32(ctx.table, b, vuduza_patrol_bot_pvar::kPath, 2);
            vpbb::set_pvar_f32(ctx.table, b, vuduza_patrol_bot_pvar::kSightRange, 20.0f);
            // Stored as 0xFFFFFFFF, because the zero left by assign could be read as index 0.
            pvar_write_u32(ctx.table, b, vuduza_patrol_bot_pvar::kRegion, static_cast<uint32_t>(-1));
        }
        // The members listed must match the slots given group 1 in the loop above.
        group(1, {3, 4, 5});
    }
    // Visits slots in ascending order, so a unit sees what lower slots did in this same tick. The
    // size is read again on every pass and records are reached by index, so slots added during the
    // loop are visited too, and no reference is held across an update.
    void tick(uint64_t frame) {
        ctx.frame = frame;
        MobyArray& t = ctx.table;
        for (uint64_t s = 0; s < t.size(); ++s) {
            if (t[s].state >= 128) continue;
            switch (t[s].class_id) {
                case kVuduzaTankClass:
                    moby_anim_advance(ctx, s);
                    vuduza_tank_update(ctx, s);
                    break;
                case kVuduzaPatrolBotClass:
                    moby_anim_advance(ctx, s);
                    vuduza_patrol_bot_update(ctx, s);
                    break;
                case kVuduzaDropshipClass:
                    moby_anim_advance(ctx, s);
                    vuduza_dropship_update(ctx, s);
                    break;
                case kVuduzaDropshipShotClass:
                    // Shots of this class are updated only in the dynamic part of the table; one
                    // in a static slot is passed over.
                    if (s >= t.first_dynamic) vuduza_dropship_shot_update(ctx, s);
                    break;
                case kVuduzaTankShellClass: vuduza_tank_shell_update(ctx, s); break;
                case kVuduzaTankTrackClass: vuduza_tank_track_update(ctx, s); break;
                case kTrooperShotClass: trooper_shot_update(ctx, s); break;
                // Blast shells are removed when the loop reaches them, so no update of their own
                // enters the timing.
                case kBlastShellClass: despawn_moby(ctx, s); break;
                default: break;
            }
            // State and class are read again because the update may have changed them. Shells,
            // shots and tracks take no rotation step here.
            if (t[s].state < 128 && (t[s].class_id == kVuduzaTankClass || t[s].class_id == kVuduzaPatrolBotClass ||
                                     t[s].class_id == kVuduzaDropshipClass))
                moby_apply_pvar_rotation(ctx, s);
        }
        // Both lists are emptied only after the last slot, so later slots can still read this
        // tick's entries, while nothing piles up or carries over into the next tick.
        game().moby_events.clear();
        game().damage_table.records.clear();
    }
};

void BM_VuduzaTankAndThreeBots(benchmark::State& state) {
    auto field = std::make_unique<VuduzaPatrolBench>();
    uint64_t frame = 0;
    for (auto _ : state) {
        // The counter is raised before the test and never reset, so the first field runs ticks 1
        // to 599 and later ones 600 each, starting at 600, 1200 and so on. Pausing keeps the
        // rebuild out of the measured time.
        if (++frame % 600 == 0) {
            state.PauseTiming();
            field = std::make_unique<VuduzaPatrolBench>();
            state.ResumeTiming();
        }
        field->tick(frame);
        benchmark::DoNotOptimize(field->ctx.table.records.data());
    }
}
BENCHMARK(BM_VuduzaTankAndThreeBots)->Unit(benchmark::kMicrosecond);

// The field above with a dropship waiting at the start of its approach
// (20 units, then 20 to its hover point), four bots aboard.
struct VuduzaDropshipBench : VuduzaPatrolBench {
    // The base constructor runs first, so the tank, the three bots and their path are already in
    // place when this body adds to them.
    VuduzaDropshipBench() : VuduzaPatrolBench(12) {
        MobySpawnTemplate plain;
        plain.scale = Ps2Float::from_host(1.0f);
        // The braces give the bare numbers the type uint16_t, since the list must deduce a single
        // element type.
        for (uint16_t c : {kVuduzaDropshipClass, kVuduzaDropshipShotClass, uint16_t{1588}, uint16_t{1589},
                           uint16_t{1590}})
            level.level.classes->templates[c] = plain;
        animated(kVuduzaDropshipClass, 2, 4);
        const auto p = [](float x, float y) { return vpbb::point(x, y, 20, 0); };
        game().path_table.push_back({p(96, 120), p(116, 120)});
        // Starts at (116, 120), where the path before it ends, so the two legs join without a gap.
        game().path_table.push_back({p(116, 120), p(116, 140)});
        game().path_table.push_back({p(80, 80), p(160, 80), p(160, 160), p(80, 160)});
        // Must follow all three pushes, as it counts back from the end. If the table held 3 paths
        // before them, it now holds 6 and a is 3, giving indices 3, 4 and 5 for the two legs and
        // the region.
        const int32_t a = static_cast<int32_t>(game().path_table.size()) - 3;
        MobyRecord& ship = moby(6);
        ship.class_id = kVuduzaDropshipClass;
        ship.state = 0;
        ship.pvars.assign(vuduza_dropship_pvar::kBlock, 0);
        place(6, 96, 120, 20);
        solid(6, 2.0f);
        pvar_write_u32(ctx.table, 6, vuduza_dropship_pvar::kPathA, static_cast<uint32_t>(a));
        pvar_write_u32(ctx.table, 6, vuduza_dropship_pvar::kPathB, static_cast<uint32_t>(a + 1));
        pvar_write_u32(ctx.table, 6, vuduza_dropship_pvar::kRegion, static_cast<uint32_t>(a + 2));
        pvar_write_u32(ctx.table, 6, vuduza_dropship_pvar::kTrigger, static_cast<uint32_t>(-1));
        for (uint64_t b = 7; b <= 10; ++b) {
            MobyRecord& m = moby(b);
            m.class_id = kVuduzaPatrolBotClass;
            m.state = 0;
            m.group = 255;
            m.pvars.assign(vuduza_patrol_bot_pvar::kBlock, 0);
            // The passengers share the ship's x and y and start 2 units below its height of 20.
            place(b, 96, 120, 18);
            solid(b, 0.5f);
            pvar_write_u32(ctx.table, b, vuduza_patrol_bot_pvar::kPath, static_cast<uint32_t>(-1));
            vpbb::set_pvar_f32(ctx.table, b, vuduza_patrol_bot_pvar::kSightRange, 20.0f);
            pvar_write_u32(ctx.table, b, vuduza_patrol_bot_pvar::kRegion, static_cast<uint32_t>(-1));
            pvar_write_u32(ctx.table, b, vuduza_patrol_bot_pvar::kStartsCarried, 1);
            // Each entry is a 4-byte slot number, so bot 7 is written at offset 0 from kPassengers
            // and bot 10 at offset 12. The ship's block must already be assigned by then.
            pvar_write_u32(ctx.table, 6, vuduza_dropship_pvar::kPassengers + 4 * (b - 7), static_cast<uint32_t>(b));
        }
    }
};

void BM_VuduzaTankThreeBotsAndALoadedDropship(benchmark::State& state) {
    auto field = std::make_unique<VuduzaDropshipBench>();
    uint64_t frame = 0;
    for (auto _ : state) {
        // A fresh field puts the ship back at the start of its path with all four bots listed as
        // passengers, so the drop is repeated in each cycle.
        if (++frame % 600 == 0) {
            state.PauseTiming();
            field = std::make_unique<VuduzaDropshipBench>();
            state.ResumeTiming();
        }
        field->tick(frame);
        benchmark::DoNotOptimize(field->ctx.table.records.data());
    }
}
BENCHMARK(BM_VuduzaTankThreeBotsAndALoadedDropship)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
