// The escort following the hero through its zone with two enemies alive, one
// tick of its update (target: under 20 us per tick).
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/escort.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

void BM_DadurudeEscortFollow(benchmark::State& state) {
    namespace dep = dadurude_escort_pvar;
    const auto w = [](float v) { return Ps2Float::from_host(v); };
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 4);
    const auto square = [&](float x0, float y0, float x1, float y1) {
        return PathPoints{{w(x0), w(y0), w(0), w(0)}, {w(x1), w(y0), w(0), w(0)}, {w(x1), w(y1), w(0), w(0)},
                          {w(x0), w(y1), w(0), w(0)}};
    };
    // Region 0 is the zone and region 1 the path, the numbers kZone and kPath are given below. The
    // hero's run, x 110 to 125 at y 100, stays inside region 0.
    level.game.path_table = {square(80, 80, 140, 120), square(90, 90, 130, 110)};
    test::LevelBuilder floor;
    // Cells are 4.0 wide, so 19..36 by 19..31 covers x 76..148 and y 76..128, a margin around the
    // whole zone.
    floor.floor(19, 36, 19, 31, 10.0, 31);
    level.world->level = floor.build();
    level.game.groups.groups.resize(8);
    level.game.groups.groups[5] = std::vector<uint16_t>{3, 4};
    for (uint64_t e : {3, 4}) {
        level.table.records[e].class_id = 101;
        level.table.records[e].state = 1;
        level.table.records[e].position = {w(135.0f), w(85.0f + 30.0f * float(e - 3)), w(10.0f), w(0.0f)};
    }
    MobyRecord& m = level.table.records[1];
    m.class_id = kDadurudeEscortClass;
    m.state = 4;
    m.position = {w(100.0f), w(100.0f), w(10.0f), w(0.0f)};
    m.pvars.assign(dep::kBlock, 0);
    const auto set = [&](uint64_t at, int32_t v) { pvar_write_u32(level.table, 1, at, static_cast<uint32_t>(v)); };
    set(dep::kZone, 0);
    set(dep::kPath, 1);
    set(dep::kEnemies, 5);
    // Zero names a real group or region, so unused entries of the zeroed block have to be set to
    // -1.
    for (uint64_t i = 1; i < 4; ++i) set(dep::kEnemies + 4 * i, -1);
    for (uint64_t at : {dep::kMoreZones, dep::kMoreZones + 4, dep::kMoreZones + 8, dep::kPlatforms,
                        dep::kPlatforms + 4, dep::kJumpZones, dep::kJumpZones + 4})
        set(at, -1);
    pvar_write_f32(level.table, 1, dep::kSpeed, w(0.025f));
    // Copied after the last pvar write, so that a restore brings back the filled block as well as
    // state 4 and the position.
    const MobyRecord start = m;
    uint64_t frame = 1;
    for (auto _ : state) {
        // The 200th pass is the first to restore the row. The copy is inside the timed loop, and
        // the hero and the enemies are not reset with it.
        if (frame % 200 == 0) level.table.records[1] = start;
        const float s = float(frame % 100) / 100.0f;
        level.hero.position = {w(110.0f + 15.0f * s), w(100.0f), w(10.0f), w(0.0f)};
        ServicesContext ctx = level.context(++frame);
        dadurude_escort_update(ctx, 1);
        benchmark::DoNotOptimize(level.table.records.data());
    }
}
BENCHMARK(BM_DadurudeEscortFollow)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
