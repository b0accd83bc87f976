// One tick of the level-18 boss fight at its busiest (target: under 0.25 ms):
// the boss hovering, 12 lob shells in flight, 4 ring bombs spreading their
// rings, the beam flying, 8 drones circling, 11 orbs and 6 mines set loose,
// every one launched by the boss's own routines. A tick drains the last
// tick's calls, runs the boss and every moby of the fight, then draws the
// effects the tick asked for (glows and batches) as the effect lists do.
// The fight is set up afresh every 40 ticks (outside the timing), before the
// first shells land.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/drones.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/mine.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/orb.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

Ps2Vec vfb_point(float x, float y, float z, float w = 1.0f) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

struct VfbHoverSteps final : VuduzaBossSteps {
    void fall_watch(ServicesContext&, uint64_t) override {}
    void hit_step(ServicesContext&, uint64_t) override {}
    bool state(ServicesContext& ctx, uint64_t row, uint8_t, bool, uint32_t) override {
        vuduza_boss_hover(ctx, row);
        return true;
    }
    void camera_step(ServicesContext&, uint64_t) override {}
};

// The fight's level: the arena with its crowd at rest (the orbs on their
// deck at 120, where they stay live; the mines on the ground), room for
// the shots. Its two scenery rows stand in as the drone group's seventh and
// eighth drones (drones in free rows would be taken by the spawns' end
// marker).
constexpr uint64_t kVfbStatics = 12 + test::kZideva2OrbCount + test::kZideva2MineCount, kVfbDynamic = 40;
constexpr uint64_t kVfbExtraDrones[] = {test::kZideva2FirstScenery, test::kZideva2FirstScenery + 1};

struct VuduzaFight {
    std::unique_ptr<test::Zideva2Arena> arena = std::make_unique<test::Zideva2Arena>(kVfbStatics, kVfbDynamic, true);
    uint64_t quads = 0, glows = 0;

    VuduzaFight() {
        test::Zideva2Arena& a = *arena;
        a.level.rig->routines.unit_hooks = &default_unit_hooks();
        MobyArray& t = a.level.table;
        constexpr uint64_t boss = test::kZideva2BossRow;
        // The boss faces +x (its first matrix row (1, 0, 0, 0)).
        t.records[boss].matrix = {};
        for (const size_t k : {0, 5, 10}) t.records[boss].matrix[k] = Ps2Float::from_host(1.0f);
        std::vector<uint16_t>& drones = *a.level.game.groups.groups[test::kZideva2DroneGroup];
        for (const uint64_t row : kVfbExtraDrones) {
            MobyRecord& d = t.records[row];
            d.class_id = kVuduzaDroneClass;
            d.state = 0;
            d.group = test::kZideva2DroneGroup;
            drones.push_back(static_cast<uint16_t>(row));
        }
        a.level.game.groups.groups[test::kZideva2SceneryGroup] = std::vector<uint16_t>{};
        for (const uint16_t row : drones) {
            MobyRecord& d = t.records[row];
            d.pvars.assign(vuduza_drone_pvar::kBlock, 0);
            d.position = vfb_point(90.0f + 2.0f * static_cast<float>(row), 104.0f, 24.0f);
        }
        // The first tick sets every drone, orb and mine up: idle, waiting.
        {
            ServicesContext ctx = a.context();
            ++a.frame;
            for (const uint16_t row : drones) vuduza_drones_update(ctx, row);
            for (uint64_t k = 0; k < test::kZideva2OrbCount; ++k) vuduza_orb_update(ctx, test::kZideva2FirstOrb + k);
            for (uint64_t k = 0; k < test::kZideva2MineCount; ++k)
                vuduza_mine_update(ctx, test::kZideva2FirstMine + k);
        }
        ServicesContext ctx = a.context();
        ++a.frame;
        const Ps2Vec at = t[boss].position;
        const float bx = at.x.to_host(), by = at.y.to_host(), bz = at.z.to_host();
        const Ps2Vec hero = ctx.hero.position;
        for (uint32_t k = 0; k < 12; ++k) (void)vuduza_boss_fire_lob(ctx, boss, 2, hero, k % 4);
        // Four bombs put down where they land on the next tick and spread a
        // ring to radius 10 over about a hundred ticks.
        for (uint32_t k = 0; k < 4; ++k) {
            const float x = 96.0f + 8.0f * static_cast<float>(k);
            (void)vuduza_boss_spawn_ring(ctx, 10.0f, 0.1f, vfb_point(x, 96.0f, test::kZideva2Ground + 0.4f),
                                         vfb_point(0, 0, 0, 0), boss);
        }
        if (const std::optional<uint64_t> beam = vuduza_boss_spawn_beam(ctx, boss, vfb_point(bx, by, bz + 1), 300))
            vuduza_boss_aim_beam(ctx, *beam, vfb_point(bx, by, bz + 1), 1.0f, vfb_point(100, 140, 20), true);
        (void)vuduza_boss_launch_drones(ctx, true, boss, test::kZideva2DroneGroup, vfb_point(bx, by, bz + 4));
        // Eleven orbs dropped onto their deck, six mines onto the ground.
        for (uint32_t k = 0; k < 11; ++k)
            (void)vuduza_boss_launch_1906(ctx, test::kZideva2OrbGroup, vfb_point(164, 100, 126),
                                          vfb_point(150.0f + 2.0f * static_cast<float>(k), 104.0f,
                                                    test::kZideva2OrbDeck),
                                          0.2f);
        for (uint32_t k = 0; k < 6; ++k) {
            const Ps2Vec to = vfb_point(95.0f + 3.0f * static_cast<float>(k), 125.0f, test::kZideva2Ground);
            (void)vuduza_boss_throw_mine(ctx, boss, test::kZideva2MineGroup, at, to, 0.4f, 1200);
        }
        a.level.game.deferred.calls.clear();
    }

    void tick() {
        test::Zideva2Arena& a = *arena;
        ServicesContext ctx = a.context();
        ++a.frame;
        deferred_calls_drain(ctx);
        VfbHoverSteps steps;
        vuduza_boss_frame(ctx, test::kZideva2BossRow, steps);
        MobyArray& t = ctx.table;
        for (uint64_t row = test::kZideva2FirstDrone; row < t.size(); ++row) {
            if (t[row].state >= moby_state::kDormant) continue;
            switch (t[row].class_id) {
                case kVuduzaLobClass: vuduza_shots_lob_update(ctx, row); break;
                case kVuduzaRingClass: vuduza_shots_ring_update(ctx, row); break;
                case kVuduzaAuraClass: vuduza_shots_aura_update(ctx, row); break;
                case kVuduzaBeamClass: vuduza_shots_beam_update(ctx, row); break;
                case kVuduzaFlashClass: vuduza_shots_flash_update(ctx, row); break;
                case kVuduzaDroneClass: vuduza_drones_update(ctx, row); break;
                case 1906: vuduza_orb_update(ctx, row); break;
                case 568: vuduza_mine_update(ctx, row); break;
                default:
                    // What the blasts spawn belongs to other units.
                    if (row >= t.first_dynamic) despawn_moby(ctx, row);
                    break;
            }
        }
        const GameState& g = a.level.game;
        for (const std::vector<DeferredCall>* list : {&g.deferred.calls, &g.deferred.second})
            for (const DeferredCall& c : *list) {
                if (c.kind == deferred_kind::kBillboards) glows += unit_fx_hooks_a(t, g, c.value, c.argument).size();
                if (c.kind == deferred_kind::kBatches)
                    for (const FxPrimBatch& b : unit_fx_hooks_b(t, g, c.value, c.argument)) quads += b.prims.size();
            }
        a.level.game.moby_events.clear();
        if (a.level.game.event_log.entries.size() > 512) a.level.game.event_log.entries.clear();
    }
};

void BM_VuduzaFightTick(benchmark::State& state) {
    auto fight = std::make_unique<VuduzaFight>();
    uint64_t n = 0, quads = 0, glows = 0;
    for (auto _ : state) {
        fight->tick();
        if (++n % 40 == 0) {
            state.PauseTiming();
            quads += fight->quads;
            glows += fight->glows;
            fight = std::make_unique<VuduzaFight>();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(fight->arena->level.table.records.data());
    }
    quads += fight->quads;
    glows += fight->glows;
    state.counters["quads"] = benchmark::Counter(static_cast<double>(quads) / static_cast<double>(n));
    state.counters["glows"] = benchmark::Counter(static_cast<double>(glows) / static_cast<double>(n));
    // What a fight holds 20 ticks in (the figures the case is meant for).
    VuduzaFight probe;
    for (int k = 0; k < 20; ++k) probe.tick();
    const auto live = [&](uint16_t class_id, uint8_t from) {
        double count = 0;
        for (const MobyRecord& m : probe.arena->level.table.records)
            if (m.class_id == class_id && m.state >= from && m.state < moby_state::kDormant) ++count;
        return count;
    };
    state.counters["lobs"] = live(kVuduzaLobClass, 0);
    state.counters["rings"] = live(kVuduzaRingClass, 2);
    state.counters["beams"] = live(kVuduzaBeamClass, 1);
    state.counters["drones"] = live(kVuduzaDroneClass, 2);
    state.counters["orbs"] = live(1906, 1) - live(1906, 8);
    state.counters["mines"] = live(568, 1) - live(568, 5);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VuduzaFightTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
