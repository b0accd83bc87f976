// The amoeboid's fallback moves: a given move is kept, otherwise the point or
// the segment is clipped with the amoeboid's region as the obstacle and its
// clip word as the waypoint region; negative words count as 0, a short block
// stops the program.
#include "qz-game/src/moby_update/classes/amoeboid_moves.hpp"

#include <bit>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kAmRow = 1;

// The arena's paths: 0 the solid square x, y 96..124, 1 the entry path; a
// third region of waypoints outside the square's east side.
struct AmRig : test::UnitArena {
    AmRig(int32_t region, int32_t limit, size_t block = 584) : UnitArena(3) {
        game().path_table.push_back({creature_host::point(130, 100, 8, 0), creature_host::point(130, 110, 8, 0)});
        MobyRecord& m = moby(kAmRow);
        m.pvars.assign(block, 0);
        if (block >= 584) {
            pvar_write_u32(ctx.table, kAmRow, amoeboid_pvar::kRegion, std::bit_cast<uint32_t>(region));
            pvar_write_u32(ctx.table, kAmRow, amoeboid_pvar::kClipLimit, std::bit_cast<uint32_t>(limit));
        }
    }
};

const RegionPoint kAmInside{100, 100, 8, 0}, kAmOutside{130, 104, 8, 0}, kAmOtherInside{110, 110, 8, 0};
// Half a unit inside the square's north wall, 20 apart along it.
const RegionPoint kAmNearWall{100, 123.5f, 8, 0}, kAmAlongWall{120, 123.5f, 8, 0};

TEST(AmoeboidMoves, AGivenMoveIsKept) {
    AmRig r(0, 2);
    const AmoeboidMove given = RegionPoint{1, 2, 3, 4};
    EXPECT_EQ(amoeboid_clip_point(given, r.ctx, kAmRow, kAmInside), given);
    EXPECT_EQ(amoeboid_clip_segment(given, r.ctx, kAmRow, kAmInside, kAmOutside), given);
}

TEST(AmoeboidMoves, WithoutAMoveTheRegionClipsIt) {
    struct Case {
        const char* what;
        int32_t region, limit;
        RegionPoint from, to;
        bool segment;
        uint64_t as_region, as_limit;
    };
    const Case cases[] = {
        {"a point: the move to itself", 0, 2, kAmInside, kAmInside, false, 0, 2},
        {"a clear segment: its end", 0, 2, kAmInside, kAmOtherInside, true, 0, 2},
        {"through the square's wall: a waypoint of the clip region", 0, 2, kAmInside, kAmOutside, true, 0, 2},
        {"a negative region counts as 0", -3, 2, kAmInside, kAmOutside, true, 0, 2},
        {"a negative clip word counts as 0", 0, -1, kAmInside, kAmOutside, true, 0, 0},
        {"the entry path as the obstacle", 1, 2, kAmInside, kAmOutside, true, 1, 2},
        {"along the wall half a unit inside: clear, with no clearance", 0, 2, kAmNearWall, kAmAlongWall, true, 0, 2},
    };
    for (const Case& c : cases) {
        AmRig r(c.region, c.limit);
        const std::array<uint64_t, 1> obstacles{c.as_region};
        const AmoeboidMove want = region_clip_move(r.ctx, 0.0f, obstacles, c.as_limit, c.from, c.to);
        const AmoeboidMove got = c.segment ? amoeboid_clip_segment(std::nullopt, r.ctx, kAmRow, c.from, c.to)
                                           : amoeboid_clip_point(std::nullopt, r.ctx, kAmRow, c.from);
        EXPECT_EQ(got, want) << c.what;
    }
    // The wall case really clips: the move goes to the nearer waypoint
    // outside, which the start does not see through the wall, so none.
    AmRig r(0, 2);
    EXPECT_EQ(amoeboid_clip_segment(std::nullopt, r.ctx, kAmRow, kAmInside, kAmOtherInside), kAmOtherInside);
    EXPECT_NE(amoeboid_clip_segment(std::nullopt, r.ctx, kAmRow, kAmInside, kAmOutside), AmoeboidMove{kAmOutside});
    // The clip keeps no clearance from the wall: the way along it is clear,
    // where a unit's clearance would take it through the wall.
    EXPECT_EQ(amoeboid_clip_segment(std::nullopt, r.ctx, kAmRow, kAmNearWall, kAmAlongWall), kAmAlongWall);
    const std::array<uint64_t, 1> square{0};
    EXPECT_NE(region_clip_move(r.ctx, 1.0f, square, 2, kAmNearWall, kAmAlongWall), AmoeboidMove{kAmAlongWall});
}

TEST(AmoeboidMovesDeathTest, AShortBlockStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            AmRig r(0, 0, 583);
            amoeboid_clip_point(std::nullopt, r.ctx, kAmRow, kAmInside);
        },
        "out of range|index");
    EXPECT_DEATH(
        {
            AmRig r(0, 0, 583);
            amoeboid_clip_point(RegionPoint{1, 1, 1, 1}, r.ctx, kAmRow, kAmInside);
        },
        "out of range|index");
}

}  // namespace
}  // namespace qz::game
