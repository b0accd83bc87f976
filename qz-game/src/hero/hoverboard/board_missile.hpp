// The board missile (class 1475, "1475 board missile") as the board weapon
// launches it: spawned from the class template at the given time, aimed
// along (heading, pitch), its scale times 2.3, updated and drawn at any
// distance, with its private block written. Its flight is the unit update
// (units/vazida/board_missile).
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
class GameServices;

inline constexpr uint16_t kBoardMissileClass = 1475;

// Byte offsets of the missile's private block (grown to at least 28 bytes).
namespace board_missile_field {
inline constexpr uint64_t kOwner = 0;        // i32 owner moby row + 1
inline constexpr uint64_t kLife = 4;         // i16 frames left, 300 at launch
inline constexpr uint64_t kAge = 6;          // i16 frames since launch
inline constexpr uint64_t kTarget = 8;       // i32 target row + 1, 0 when it flies straight
inline constexpr uint64_t kSpeed = 16;       // f32 units a tick, 0.35 at launch
inline constexpr uint64_t kHeadingTurn = 20;  // f32 heading turn speed
inline constexpr uint64_t kPitchTurn = 24;    // f32 pitch turn speed
inline constexpr uint64_t kSize = 28;
}  // namespace board_missile_field

namespace board_missile_state {
inline constexpr uint8_t kFlying = 0;
inline constexpr uint8_t kExploding = 1;
}  // namespace board_missile_state

// Writes a freshly spawned missile at `row`: the block grown to 28 bytes and
// its words (the target row + 1 only when bit 0 of `target_flag` is set),
// position x, y, z at `position`, rotation (0, pitch, heading, 0), state 0,
// scale times 2.3, update and draw distance 255, in view, and the rotation
// rows of euler_to_matrix(0, pitch, heading) with their fourth lanes 0.
void board_missile_prime(MobyArray& mobys, uint64_t row, Ps2Float heading, Ps2Float pitch, uint64_t owner,
                         const Ps2Vec& position, uint64_t target_flag, uint64_t target);

// Spawns a missile through the game services at `time` and primes it:
// (true, its row), or (false, 0) when the spawn fails.
std::pair<bool, uint64_t> board_missile_launch(MobyArray& mobys, GameServices& game, uint64_t time,
                                               Ps2Float heading, Ps2Float pitch, uint64_t owner,
                                               const Ps2Vec& position, uint64_t target_flag, uint64_t target);

}  // namespace qz::game
