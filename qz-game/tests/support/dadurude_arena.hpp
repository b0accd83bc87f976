// The space arena of level 11 for the dadurude combat ship's tests, in world
// units, high above the creature arena's floor:
//   cuboid 0  the hero's exit box at (300, 300, 200), angles (0, 0, 1.0)
//   cuboid 1  the box the ship leaves to, at (700, 700, 300), angles (0, 0, -0.5)
//   cuboid 2  the arena: centre (512, 512, 400), half-sizes 300 x 300 x 200
//             (reach 300, top at 600)
// The ship is row kDadShipRow, parked at (330, 300, 300) facing +x, its block
// naming cuboids 0, 1 and 2, target group kDadTargetGroup (rows 10 and 11,
// class 500, alive and shown, at (600, 500, 400) and (620, 500, 400), no parts) and fighter group kDadFighterGroup (rows 12 to 17, class
// 1319, parked in state 4), both voices -1; the hero owns item 7 (`items`);
// the current level is 11, none of its groups cleared.
//
// add_convoy() adds the convoy's ground:
//   path 0  the attack path: 100 points on a circle of radius 150 about
//           (512, 512), z = 60 + 4 sin(2 pi k / 25); w 42.0 (drip stretches)
//           on points 20..29 and 60..69, 0 elsewhere
//   path 1  the idle path: 40 points on a circle of radius 90 about
//           (512, 512) at z 50
//   the liquid (water height) at 30
//   row kDadConvoyRow  the convoy head (class 1264, state 0, block 248:
//           attack path 0, idle path 1, fighter group kDadPathFighterGroup,
//           respawn group 255)
//   rows kDadFirstPathFighter.. (kDadPathFighters)  path fighters (class
//           1319, state 0, slot 0, block 720, on path 0), group
//           kDadPathFighterGroup
// with spawn templates for the cars (1265, scale 2), the sludge (1524,
// scale 1), the pickups, the shot and the wreck pieces.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game::test {

inline constexpr uint64_t kDadShipRow = 1;
inline constexpr int32_t kDadExitCuboid = 0, kDadLeaveCuboid = 1, kDadArenaCuboid = 2;
inline constexpr int32_t kDadTargetGroup = 3, kDadFighterGroup = 4;
inline constexpr uint64_t kDadFirstTarget = 10, kDadFirstFighter = 12, kDadFighters = 6;
inline constexpr uint64_t kDadConvoyRow = 24;
inline constexpr int32_t kDadPathFighterGroup = 5;
inline constexpr uint64_t kDadFirstPathFighter = 20, kDadPathFighters = 4;
inline constexpr float kDadLiquid = 30.0f;
// The convoy's tests: every fixture row static, room for the spawns.
inline constexpr int kDadConvoyStatics = 30, kDadConvoyDynamicSlots = 160;

struct DadurudeArena : ArenaRig {
    LevelGroupRecords groups;
    InventoryCopy items;
    // With more static rows the rows of the fixture lie below the first
    // dynamic slot, out of the spawns' reach.
    explicit DadurudeArena(int dynamic_slots = 48, int statics = 4);
    void add_convoy();
    // The hero's record, its moby and the view position at the point, the
    // hero moby's bounding sphere (radius 0.5) there too.
    void hero_at(float x, float y, float z);
    // This tick's pad: held buttons (with their edges against the last
    // tick's) and the left stick.
    void pad(uint32_t held, float x = 0.0f, float y = 0.0f);
};

}  // namespace qz::game::test
