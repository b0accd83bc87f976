// Level 14's rail bots in one tick: three bots chasing the grinding hero on
// one rail, all firing their beams (arc supply and damaging ray), with their
// eye sparks and glow requests (target: under 30 us a tick).
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/arcs.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/rail_bot.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

// Set-up is done by hand before the loop. Each iteration then updates the three bots and clears
// what they piled up, and that clearing is timed along with the updates.
void BM_VoruzizRailBotsThreeChasingAndFiring(benchmark::State& state) {
    test::VoruzizLevel v;
    formats::GrindPath rail;
    // Points stand 10 apart from x = 0 to 400. The fourth lane is the length to the next point, so
    // the last one holds 0.
    for (int k = 0; k <= 40; ++k)
        rail.points.push_back({Ps2Float::from_host(10.0f * float(k)), Ps2Float::from_host(0.0f),
                               Ps2Float::from_host(0.0f), Ps2Float::from_host(k < 40 ? 10.0f : 0.0f)});
    v.shapes->grind_paths.push_back(rail);
    const int32_t markers = v.add_path({{0, 0, 0}, {15, 0, 0}, {375, 0, 0}});
    // Far off the rail, so no bot reaches its end cuboid and bursts during the run.
    const int32_t end = v.add_cuboid(1000, 1000, 0, 1.0f);
    const uint64_t bots[] = {1, 2, 3};
    for (uint64_t r : bots) {
        MobyRecord& m = v.moby(r);
        m.class_id = kRailBotClass;
        m.scale = Ps2Float::from_host(1.0f);
        m.group = 3;
        m.pvars.assign(kRailBotBlockBytes, 0);
        test::put_i32(m, rail_bot_pvar::kMarkers, markers);
        test::put_i32(m, rail_bot_pvar::kEndCuboid, end);
        ServicesContext ctx = v.context();
        // One update runs before the state is forced to chase, so the block already holds what
        // set-up derives from the rail and markers.
        voruziz_rail_bot_update(ctx, r);
        m.state = rail_bot_state::kChase;
        m.position = {Ps2Float::from_host(10.0f * float(r)), Ps2Float::from_host(0.0f), Ps2Float::from_host(0.0f),
                      Ps2Float::from_host(1.0f)};
    }
    v.put_hero(100, 0, 0);
    uint64_t fired = 0;
    for (auto _ : state) {
        ServicesContext ctx = v.context();
        ctx.routines = nullptr;
        for (uint64_t r : bots) {
            MobyRecord& m = v.moby(r);
            // Held in the firing mode with a full countdown.
            m.scene_state = rail_bot_mode::kFiring;
            test::put_i32(m, rail_bot_pvar::kFiring, 100);
            voruziz_rail_bot_update(ctx, r);
            // Adds 1 for a bot still firing after its update. Three per iteration means the full
            // load was measured, and a lower item count shows a bot dropped out.
            fired += m.scene_state == rail_bot_mode::kFiring;
        }
        // Nothing drains the queue here, so it would grow with each iteration.
        v.level.game.deferred.calls.clear();
        // With the arcs released, the next iteration's beams have to claim their slots again.
        for (uint64_t r : bots) voruziz_arcs_release(v.level.game, r);
        // Replaces the pool before it fills up, so later iterations still have room to spawn
        // sparks.
        if (v.level.particles->live_count > 1800) {
            *v.level.particles = ParticleSystem{};
            v.level.particles->particles.assign(kParticlePoolSize, {});
        }
        v.level.game.damage_table = {};
        benchmark::DoNotOptimize(v.level.table.records.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(fired));
}
BENCHMARK(BM_VoruzizRailBotsThreeChasingAndFiring)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
