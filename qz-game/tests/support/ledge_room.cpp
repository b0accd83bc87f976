#include "qz-game/tests/support/ledge_room.hpp"

#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {

namespace {

constexpr uint8_t kPlain = 10;
// The air probe refuses walls of surfaces 10 and 12, and the hero passes
// through surface 0 (water): the corridor walls are of surface 5, solid and
// without effect on this level.
constexpr uint8_t kWallSurface = 5;

// A wall in the plane x = x0 over y0..y1, z0..z1, facing +x or -x.
void wall(LevelBuilder& b, double x0, double y0, double y1, double z0, double z1, bool toward_plus,
          uint8_t surface = kPlain) {
    for (double y = y0; y < y1; y += 4)
        for (double z = z0; z < z1; z += 4) {
            const double zt = z + 4 < z1 ? z + 4 : z1;
            if (toward_plus)
                room_face(b, {WorldPoint{x0, y, zt}, {x0, y + 4, zt}, {x0, y + 4, z}, {x0, y, z}}, surface);
            else
                room_face(b, {WorldPoint{x0, y + 4, zt}, {x0, y, zt}, {x0, y, z}, {x0, y + 4, z}}, surface);
        }
}

}  // namespace

formats::LevelCollision ledge_room_level() {
    using namespace ledge_room;
    LevelBuilder b;
    b.floor(23, 28, 23, 28, kFloor, kPlain);
    wall(b, kLedgeX, kLedgeY0, kLedgeY1, kFloor, kLedgeTop, false);
    room_face(b, {WorldPoint{kLedgeX, kLedgeY0, kLedgeTop}, {kLedgeX, kLedgeY1, kLedgeTop},
                  {kLedgeX + 4, kLedgeY1, kLedgeTop}, {kLedgeX + 4, kLedgeY0, kLedgeTop}},
              kPlain);
    wall(b, kCorridorNear, 96, 100, kFloor, 20, true, kWallSurface);
    wall(b, kCorridorFar, 96, 100, kFloor, 20, false, kWallSurface);
    return b.build();
}

}  // namespace qz::game::test
