// The board missile (class 1475) of the board levels' units, as the board
// weapon spawns it: its start, rotation and size, and its private block
// (owner, target, speed, life). Its flight is the unit's own update.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
class GameServices;

inline constexpr uint16_t kBoardMissileClass = 1475;

// Byte offsets of the missile's private block.
namespace board_missile_field {
inline constexpr uint64_t kOwner = 0;   // u32 owner moby row + 1
inline constexpr uint64_t kTarget = 4;  // u32 target row + 1, 0 when it flies straight
inline constexpr uint64_t kSpeed = 8;   // f32, 0.35 at launch
inline constexpr uint64_t kLife = 12;   // u32 ticks, 300 at launch
inline constexpr uint64_t kSize = 16;
}  // namespace board_missile_field

// Spawns one missile through the game services (nothing when the spawn
// fails) at `position` with rotation (0, pitch, yaw) and its scale times
// 2.3; it homes on `target_row` when `tag` is 1.
void board_missile_spawn(MobyArray& mobys, GameServices& game, uint64_t frame, Ps2Float yaw, Ps2Float pitch,
                         uint64_t owner_moby, const Ps2Vec& position, uint64_t tag, uint64_t target_row);

}  // namespace qz::game
