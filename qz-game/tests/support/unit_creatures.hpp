// The creature units of the early levels on the creature arena: a toad
// territory with an entry path and a floor switch, and a sand patch with a
// group of sharks, a nest, launch and hunt cuboids and a counter moby.
//   territory   path 0, the square x, y 96..124 (solid edges)
//   entry path  path 1, from (100, 100) to (106, 100) and (110, 104)
//   cuboids     0 around (140, 140, 8) and 1 around (90, 90, 8) (half-size 2)
//   guard post  cuboid 2 around (100, 146, 8); cuboid 3 around (108, 146, 8)
//   lock camera cuboid 4 around (112, 132, 11), angles (0, 0.3, 0.5)
// and, on request, the rerer field: the same floor raised to z 30.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game::test {

inline constexpr int32_t kUnitTerritory = 0, kUnitEntryPath = 1;
inline constexpr int32_t kUnitCuboidA = 0, kUnitCuboidB = 1;
inline constexpr int32_t kUnitPostCuboid = 2, kUnitWakeCuboid = 3;
inline constexpr int32_t kUnitLockCameraCuboid = 4;
// The lock's dial texture and its spawn id (respawn group 3).
inline constexpr uint32_t kUnitLockDial = 9;
inline constexpr int16_t kUnitLockSpawnId = 40;

struct UnitArena : ArenaRig {
    explicit UnitArena(int statics);
    // A class-749 toad at the point with its 640-byte block: territory 0,
    // no watch region, entry path, linked moby or switch.
    void toad(uint64_t row, float x, float y);
    // A class-580 shark at the point with a block of 720 bytes (its joint
    // manipulator's record included): territory 0, wander angle 30, sight
    // range 12, chase speed 3, no links.
    void shark(uint64_t row, float x, float y);
    // A class-668 nest in state 1 at the point.
    void nest(uint64_t row, float x, float y);
    // A class-612 guard at the point with a block of 548 bytes: post cuboid
    // 2, no wake cuboid, reach 6, wake range 10, stroll height 8, start mode;
    // drawn (the visible byte) and playing sequence 1.
    void guard(uint64_t row, float x, float y, float z, int32_t mode);
    // A class-615 trespasser lock in state 0 at the point, facing the
    // camera cuboid's yaw turned half round, with a solvable layout: a piece
    // in cell 0 of ring 1 (rotation 2: two turns to the right), a piece in
    // cell 3 of ring 2 (rotation 11: one turn to the left), a fixed piece in
    // cell 6 of ring 3 (rotation 0) that blocks ring 1's piece until ring 3
    // is turned once to the right; lamps 6 and 9 to light; ring 1 selected.
    void lock(uint64_t row, float x, float y);
    // The rerer field: the arena's floor replaced by one at height 30 over
    // x, y 80..160 (level 12's creatures live high up: a burrower is removed
    // below 26); the current level 12.
    void rerer_field();
    // A class-238 burrower at the point on the rerer field with its 752-byte
    // block: territory 0, weave angle 25, sense range 12, a wander leash of
    // 3; buried, with the pack wait set, when `buried`.
    void burrower(uint64_t row, float x, float y, bool buried);
    // Six burrowers in rows first .. first + 5 around (110, 110), the last
    // two buried, all of them pack g.
    void burrower_pack(uint64_t first, uint8_t g);
    // A moby with a block of 340 bytes for the counts.
    void counter(uint64_t row);
    // Group g of the rows, in order, and the end mark.
    void group(uint8_t g, std::initializer_list<uint64_t> rows);
    // The hero's record, its moby and the view position at the point.
    void hero_at(float x, float y, float z = 8.0f);
    // A hit on the row: a class-code attack of the given strength, with the
    // strength marker and a direction along +x when `marked`.
    void hit(uint64_t row, float strength, bool marked, float dx = 1.0f, float dz = 1.0f);
    // A solid moby of radius 0.4 at the point, which the collision follows.
    void stand(uint64_t row, float x, float y, float z);
    // Talk slot 0 for the row on the current level (the level's range
    // holding that one slot), its script of two entries that start when the
    // hero comes near, and the reach 2.5 in the row's interaction block at
    // `block`.
    void talker(uint64_t row, uint64_t block);
    // The row a moby of the class's mesh (two faces over the four vertices,
    // query units) at the point, in state 1 and the grid, identity rows.
    void mesh_moby(uint64_t row, uint16_t class_id, float x, float y, float z,
                   const std::vector<std::array<int16_t, 3>>& vertices);
    // An upright 4 x 4 wall of the class standing in the plane x = the
    // point's x.
    void upright_wall(uint64_t row, uint16_t class_id, float x, float y, float z);
    // Whether the row's moby is removed.
    bool gone(uint64_t s) const;
    // Which slots hold a live moby; and the first slot alive now that was
    // not in `before` (the table's size when none came alive).
    std::vector<bool> live() const;
    uint64_t made_since(const std::vector<bool>& before) const;
};

}  // namespace qz::game::test
