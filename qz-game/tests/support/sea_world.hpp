// A water world of sea records made by hand, for the tests of the sea
// update: a record for each row asked for, with small known values, and a
// level of 27 sea mobys (row r in moby slot r + 1, the hero in slot 0).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qz-game/src/water/world/water_world.hpp"
#include "qz-game/tests/support/creature_level.hpp"

namespace qz::game::test {

// The surface height of the liquid grid record of rows 0..5: 40 + row.
float sea_grid_height(uint64_t row);
// Ocean rates (0.3, -0.2, 0.5, 0.1) and wave scales 8 and 12; Rerer liquid
// values (0.6, -0.4) for pair B and (0.2, 0.3, -0.5, 0.9) for the phases;
// pools: the sphere at (100, 100, 190) radius 5 and pairs E0 (1, 2),
// E1 (3, 4), E2 (-1.5, 0.5), F0 (0.25, 0.5), F1 (-0.75, 1), G0 (2, -2).
SeaRecord sea_test_record(uint64_t row);
std::shared_ptr<const WaterWorld> sea_test_world(const std::vector<uint64_t>& rows);
std::shared_ptr<const WaterWorld> sea_test_world_all();

inline uint64_t sea_moby_slot(uint64_t row) { return row + 1; }

// 27 static mobys of state 0 with 128-byte private blocks; the ocean's
// (row 6) holds wobble base 2 at 20, the depth 4 at 24 and the height 10 at
// 32; row 9's names no cuboid (-1 at 12). The hero stands at
// (100, 100, 200) (record and services point).
struct SeaLevel {
    CreatureLevel level{27};
    SeaLevel();
    ServicesContext ctx();
    void hero_at(ServicesContext& ctx, float x, float y, float z);
};

}  // namespace qz::game::test
