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
#pragma once

#include <cstdint>

#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game::test {

inline constexpr uint64_t kDadShipRow = 1;
inline constexpr int32_t kDadExitCuboid = 0, kDadLeaveCuboid = 1, kDadArenaCuboid = 2;
inline constexpr int32_t kDadTargetGroup = 3, kDadFighterGroup = 4;
inline constexpr uint64_t kDadFirstTarget = 10, kDadFirstFighter = 12, kDadFighters = 6;

struct DadurudeArena : ArenaRig {
    LevelGroupRecords groups;
    InventoryCopy items;
    DadurudeArena();
    // The hero's record, its moby and the view position at the point, the
    // hero moby's bounding sphere (radius 0.5) there too.
    void hero_at(float x, float y, float z);
    // This tick's pad: held buttons (with their edges against the last
    // tick's) and the left stick.
    void pad(uint32_t held, float x = 0.0f, float y = 0.0f);
};

}  // namespace qz::game::test
