#include "qz-game2/tests/support/kep2_hero_world.hpp"

#include <algorithm>

#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game2::test {

game::CollisionWorld kep2_hero_world() {
    game::test::LevelBuilder b;
    // The floor, less the step's cells.
    for (int16_t y = 10; y <= 20; ++y)
        for (int16_t x = 10; x <= 30; ++x)
            if (y > 10 || x > 12) b.floor(x, x, y, y, kHeroFloorZ, 1);
    b.floor(10, 12, 10, 10, kHeroStepZ, 1);
    // The wall, clockwise as seen from -y, in the cells on its near side.
    for (int16_t x = 10; x <= 30; ++x)
        for (int16_t zc = 14; zc <= 16; ++zc) {
            const double x0 = 4.0 * x;
            const double z0 = std::max(4.0 * zc, double{kHeroFloorZ}), z1 = std::min(4.0 * zc + 4, double{kHeroWallTop});
            b.quad({x, 14, zc}, {x0, kHeroWallY, z1}, {x0 + 4, kHeroWallY, z1}, {x0 + 4, kHeroWallY, z0},
                   {x0, kHeroWallY, z0}, 1);
        }
    b.floor(31, 40, 10, 20, kHeroPitZ, 3);
    // A ceiling of surface 0 over the far end of the pit.
    b.quad({38, 15, 13}, {152, 60, 55}, {156, 60, 55}, {156, 64, 55}, {152, 64, 55}, 0);
    return game::CollisionWorld{b.build()};
}

}  // namespace qz::game2::test
