// The path gunship's leaving tick: the hero walks into its trigger cuboid
// and the gunship takes the camera and runs its 120 flight passes at once
// (target: under 300 us).
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/classes/gunship.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/flyer_paths.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

// Writes a signed value into row 1, the gunship's, so -1 lands as 0xffffffff.
void pgb_i32(MobyArray& t, uint64_t at, int32_t v) { pvar_write_u32(t, 1, at, static_cast<uint32_t>(v)); }

// Times one update, the tick in which the hero stands in the trigger. The first run happens in the
// setup, and the table, paths and seed it leaves are copied back, untimed, before each measured
// call.
void BM_PathGunshipLeavingTick(benchmark::State& state) {
    namespace pgf = path_gunship_field;
    test::UnitArena rig(2);
    GameState& g = rig.game();
    g.path_table = {test::flyer_closed_loop()};
    auto record = std::make_shared<SharedLevelRecord>();
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {test::cuboid_at(60, 60, 8), test::cuboid_at(60, 70, 12), test::cuboid_at(110, 110, 1)};
    record->shapes = shapes;
    g.shared_level_record = record;
    MobyRecord& m = rig.moby(1);
    m.class_id = kPathGunshipClass;
    m.state = 0;
    m.scale = Ps2Float::from_host(2.0f);
    m.pvars.assign(pgf::kBlock, 0);
    m.position = creature_host::point(140, 100, 20, 1);
    MobyArray& t = rig.ctx.table;
    pgb_i32(t, flyer_pvar::kPath, 0);
    creature_host::set_pvar_f32(t, 1, flyer_pvar::kSpeed, 0.3f);
    creature_host::set_pvar_f32(t, 1, flyer_pvar::kYawDivisor, 4.0f);
    // The block is zeroed and zero is a real index here, as kPath shows, so references meant to be
    // empty must be set to -1.
    for (uint64_t e = 0; e < 5; ++e) pgb_i32(t, flyer_pvar::kEffectRows + 4 * e, -1);
    for (uint64_t at : pgf::kCompanions) pgb_i32(t, at, -1);
    for (uint64_t at : pgf::kParts) pgb_i32(t, at, -1);
    for (uint64_t j = 0; j < 16; ++j) pgb_i32(t, pgf::kTargets + 4 * j, j == 0 ? 2 : -1);
    for (uint64_t j = 0; j < 8; ++j) pgb_i32(t, pgf::kMarkers + 4 * j, -1);
    for (uint64_t j = 0; j < 4; ++j) pvar_write_u8(t, 1, pgf::kFirePoints + j, 0xff);
    pgb_i32(t, pgf::kTriggerCuboid, 0);
    pgb_i32(t, pgf::kCameraCuboid, 1);
    pgb_i32(t, pgf::kVetoCuboid, -1);
    pgb_i32(t, pgf::kHeroCuboid, -1);
    // The first run, from state 0, is done before the hero is put at the centre of cuboid 0, which
    // keeps its one-time setup out of the timing.
    path_gunship_update(rig.ctx, 1);
    rig.hero_at(60, 60);
    const MobyArray table = t;
    const std::vector<PathPoints> paths = g.path_table;
    const uint32_t seed = rig.ctx.seed;
    for (auto _ : state) {
        state.PauseTiming();
        t = table;
        g.path_table = paths;
        // The leaving tick queues a camera command, which would otherwise pile up over the
        // iterations.
        g.scene_queue.clear();
        rig.ctx.seed = seed;
        state.ResumeTiming();
        path_gunship_update(rig.ctx, 1);
        benchmark::DoNotOptimize(t.records.data());
    }
    // The countdown starts at 510 and the 120 passes take it to 390. Another value means the timed
    // tick was not the leaving one, and its time would say nothing.
    if (creature_host::pvar_i16(t, 1, pgf::kLeaving) != 390) state.SkipWithError("the gunship did not leave");
}
BENCHMARK(BM_PathGunshipLeavingTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
