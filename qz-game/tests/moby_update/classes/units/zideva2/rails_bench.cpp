// The level-18 rails: a tick of the junction switch with four junctions
// (target: under 5 us) and of a cut grind-rail section carrying sixteen
// pieces (target: under 10 us).
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/grind_rail.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/rails.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace vrb_h = creature_host;

// Swaps in a copy of the level record and its shapes, since the shared ones are not to be written.
// The given paths replace the arena's, while the cuboid is added at the end, so its index is the
// size read before the push.
void vrb_shapes(test::UnitArena& r, std::vector<formats::GrindPath> paths, int32_t& cuboid) {
    auto record = std::make_shared<SharedLevelRecord>(*r.game().shared_level_record);
    auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
    shapes->grind_paths = std::move(paths);
    cuboid = int32_t(shapes->cuboids.size());
    shapes->cuboids.push_back(test::cuboid_at(140, 120, 20));
    record->shapes = shapes;
    r.game().shared_level_record = record;
}

// The first three header words are the sphere's centre, taken from the first point, and the fourth
// is the radius, all as raw float bits.
formats::GrindPath vrb_path(float x0, float y0, float x1, float y1, float radius) {
    formats::GrindPath p;
    p.points = {vrb_h::point(x0, y0, 8, 0), vrb_h::point(x1, y1, 8, 0)};
    p.header = {Ps2Float::from_host(x0).bits, Ps2Float::from_host(y0).bits, Ps2Float::from_host(8.0f).bits,
                Ps2Float::from_host(radius).bits, 0};
    return p;
}

void BM_VuduzaRailsFourJunctions(benchmark::State& state) {
    test::UnitArena r(6);
    r.game().current_level = 18;
    std::vector<formats::GrindPath> paths;
    // Each pair leaves a gap of 0.2, under the 0.5 at which paths no longer pair, and the pairs
    // lie 10 apart so that none joins a neighbour.
    for (int n = 0; n < 4; ++n) {
        const float y = 90.0f + 10.0f * float(n);
        paths.push_back(vrb_path(90, y, 100, y, 6));
        paths.push_back(vrb_path(100.2f, y, 110, y + 5, 7));
    }
    int32_t cuboid = 0;
    vrb_shapes(r, std::move(paths), cuboid);
    MobyRecord& m = r.moby(1);
    m.class_id = kVuduzaRailsClass;
    m.state = 0;
    m.pvars.assign(vuduza_rails_pvar::kBlock, 0);
    // All bits set reads as -1, meaning no cuboid, so the set-up spawns no markers.
    pvar_write_u32(r.ctx.table, 1, vuduza_rails_pvar::kFirstMarker, 0xffffffffu);
    pvar_write_u32(r.ctx.table, 1, vuduza_rails_pvar::kSecondMarker, 0xffffffffu);
    r.hero_at(100, 100, 8);
    // The set-up tick runs before the timed loop, which therefore measures running ticks alone.
    vuduza_rails_update(r.ctx, 1);
    for (auto _ : state) {
        ++r.ctx.frame;
        vuduza_rails_update(r.ctx, 1);
    }
}
BENCHMARK(BM_VuduzaRailsFourJunctions)->Unit(benchmark::kMicrosecond);

void BM_VuduzaGrindRailSixteenPieces(benchmark::State& state) {
    namespace p = vuduza_grind_rail_pvar;
    test::UnitArena r(20);
    r.game().current_level = 18;
    int32_t cuboid = 0;
    vrb_shapes(r, {}, cuboid);
    MobyRecord& rail = r.moby(1);
    rail.class_id = kGrindPathClass;
    rail.state = 0;
    rail.group = 3;
    rail.pvars.assign(p::kBlock, 0);
    r.place(1, 100, 100, 30);
    pvar_write_u32(r.ctx.table, 1, p::kGoalCuboid, uint32_t(cuboid));
    std::vector<uint64_t> rows;
    // Rows 2 to 17 are the sixteen pieces. They reach the rail through group 3, the group its
    // record names, so the group list must be long enough to hold that index.
    for (uint64_t s = 2; s < 18; ++s) {
        r.moby(s).class_id = kVuduzaRailPieceClass;
        r.moby(s).state = 1;
        r.place(s, 100.0f + 2.0f * float(s), 100, 30);
        rows.push_back(s);
    }
    auto& groups = r.game().groups.groups;
    if (groups.size() <= 3) groups.resize(4);
    groups[3] = std::vector<uint16_t>(rows.begin(), rows.end());
    r.hero_at(100, 100, 31);
    vuduza_grind_rail_update(r.ctx, 1);
    // After the set-up tick the state is forced to sliding, so the timed ticks measure the rail
    // carrying its pieces.
    r.moby(1).state = vuduza_grind_rail_state::kSliding;
    for (auto _ : state) {
        ++r.ctx.frame;
        vuduza_grind_rail_update(r.ctx, 1);
        // These writes keep the slide going for any number of iterations: progress returns to 0
        // once past 1.9. They lie inside the timed loop and count towards the result.
        vrb_h::set_pvar_f32(r.ctx.table, 1, p::kRubble, 0.0f);
        if (vrb_h::pvar_f32(r.ctx.table, 1, p::kProgress) > 1.9f) vrb_h::set_pvar_f32(r.ctx.table, 1, p::kProgress, 0.0f);
    }
}
BENCHMARK(BM_VuduzaGrindRailSixteenPieces)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
