// The level-18 grind-rail section ("U565 1381", class 1381): up to sixteen
// attached pieces (class 1584) that the final boss cuts loose. Cut, it
// slides from where the level put it toward the centre and angles of its
// goal cuboid, sheds rubble round the hero while it moves, and falls away
// once the hero has left it after boarding (or, when the level asks, once it
// has come far enough); below height 20 it goes with its pieces and their
// children.
//
// Block (at least 848 bytes, else the section is inert): 4 goal cuboid (i32);
// 8 fall at the end (u32); 12 grind-path marker (i32, -1 none, read by the
// boss); 16 start position; 32 start rotation; 48.. sixteen 48-byte
// attachment entries (the piece row at entry + 32); 816 progress; 820
// progress speed; 824 piece count; 832 fall speed; 836 rubble counter; 840
// boarded; 844 leave countdown. States: 0 set-up, 1 intact, 2 sliding, 4
// falling.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVuduzaRailPieceClass = 1584;
// The child a piece carries: standing on it keeps the leave countdown still.
inline constexpr uint16_t kVuduzaRailChildClass = 1892;
inline constexpr uint16_t kVuduzaRubbleClass = 696;

namespace vuduza_grind_rail_pvar {
inline constexpr uint64_t kGoalCuboid = 4, kFallAtEnd = 8, kMarker = 12, kStart = 16, kStartRotation = 32;
inline constexpr uint64_t kPieces = 48, kPieceStride = 48, kPieceRow = 32;
inline constexpr uint64_t kProgress = 816, kSpeed = 820, kCount = 824, kFallSpeed = 832, kRubble = 836;
inline constexpr uint64_t kBoarded = 840, kLeave = 844;
inline constexpr uint64_t kBlock = 848;
// A piece's child (row + 1) in the piece's own block.
inline constexpr uint64_t kPieceChild = 132;
}  // namespace vuduza_grind_rail_pvar

namespace vuduza_grind_rail_state {
inline constexpr uint8_t kSetup = 0, kIntact = 1, kSliding = 2, kFalling = 4;
}  // namespace vuduza_grind_rail_state

// "U565 1381".
void vuduza_grind_rail_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
