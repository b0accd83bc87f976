// The rider put on a flying craft: placed and linked like its carrier, its
// block prepared; a full moby table makes none and changes nothing.
#include "qz-game/src/moby_update/classes/units/drone_rider.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace drh = creature_host;
constexpr uint64_t kDrCarrier = 2;

TEST(DroneRider, SpawnsAtTheCarrierAndLinksToIt) {
    test::UnitArena r(4);
    MobyRecord& c = r.moby(kDrCarrier);
    r.place(kDrCarrier, 10, 20, 5);
    c.rotation = drh::point(0.1f, -0.2f, 1.0f);
    const DroneRiderSpawn s = spawn_drone_rider(r.ctx, kDrCarrier);
    ASSERT_EQ(s.spawned, 1u);
    const MobyRecord& m = r.moby(s.rider);
    EXPECT_EQ(m.class_id, kDroneRiderClass);
    EXPECT_EQ(m.position, r.moby(kDrCarrier).position);
    EXPECT_EQ(m.rotation, r.moby(kDrCarrier).rotation);
    EXPECT_EQ(m.state, 0);
    // The parent link is set and names the carrier.
    EXPECT_EQ(m.reserved_pair, (std::array<uint64_t, 2>{1, kDrCarrier}));
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.spawn_mark, 127);
    ASSERT_EQ(m.pvars.size(), 128u);
    for (uint64_t at = 0; at < 32; ++at) {
        if (at < 16 || at >= 20) {
            EXPECT_EQ(m.pvars[at], 0) << at;
        }
    }
    EXPECT_EQ(pvar_read_u32(r.ctx.table, s.rider, 16), 32u);
    // Its matrix and bounds were refreshed at its new place: a refresh of a
    // copy whose matrix and bounds are cleared gives them again.
    ASSERT_NE(m.matrix, MobyRecord{}.matrix);
    MobyArray fresh = r.ctx.table;
    fresh[s.rider].matrix = {};
    fresh[s.rider].bounds = {};
    fresh[s.rider].applied_sequence = MobyRecord{}.applied_sequence;
    GameState game = r.game();
    moby_refresh_grid(game, fresh, r.ctx.classes, s.rider);
    EXPECT_EQ(fresh[s.rider].matrix, m.matrix);
    EXPECT_EQ(fresh[s.rider].bounds, m.bounds);
}

TEST(DroneRider, AFullTableMakesNone) {
    test::UnitArena r(4);
    for (uint64_t row = r.ctx.table.first_dynamic; row < r.ctx.table.size(); ++row) {
        r.moby(row).state = 1;
        r.moby(row).class_id = 77;
    }
    r.ctx.table.free_count = 0;
    const MobyArray before = r.ctx.table;
    const DroneRiderSpawn s = spawn_drone_rider(r.ctx, kDrCarrier);
    EXPECT_EQ(s, (DroneRiderSpawn{0, 0}));
    EXPECT_TRUE(r.ctx.table == before);
}

}  // namespace
}  // namespace qz::game
