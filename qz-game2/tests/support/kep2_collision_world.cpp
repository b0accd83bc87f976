/*
 * Builds the level face by face, each filed under the grid cell, 4 units wide, that it belongs to.
 */
#include "qz-game2/tests/support/kep2_collision_world.hpp"

#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game2::test {

game::CollisionWorld kep2_collision_world() {
    game::test::LevelBuilder b;
    // Cell ranges include both ends: 2 to 11 spans 8 to 48.
    b.floor(2, 11, 2, 11, kKep2FloorZ, 1);
    b.floor(2, 11, 12, 13, kKep2LedgeZ, 1);
    for (int16_t y = 2; y <= 11; ++y) {
        for (int16_t zc = 10; zc <= 13; ++zc) {
            const double y0 = 4.0 * y, z0 = 4.0 * zc;
            // Filed under cell 9, x 36 to 40, and wound clockwise as seen from that side.
            b.quad({9, y, zc}, {kKep2WallX, y0 + 4, z0}, {kKep2WallX, y0 + 4, z0 + 4}, {kKep2WallX, y0, z0 + 4},
                   {kKep2WallX, y0, z0}, 1);
        }
        for (int16_t x = 2; x <= 3; ++x) {
            const double x0 = 4.0 * x, y0 = 4.0 * y;
            // Clockwise from below: it faces down.
            b.quad({x, y, 10}, {x0, y0, kKep2CeilingZ}, {x0 + 4, y0, kKep2CeilingZ}, {x0 + 4, y0 + 4, kKep2CeilingZ},
                   {x0, y0 + 4, kKep2CeilingZ}, 1);
        }
    }
    return game::CollisionWorld{b.build()};
}

}  // namespace qz::game2::test
