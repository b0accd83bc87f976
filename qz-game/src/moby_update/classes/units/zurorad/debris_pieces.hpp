// The loose pieces of level 8 (the tank's rubble among them): placed pieces
// stay inert; a released piece (state 1, its motion in its private words)
// spins about its pivot, falls, bounces once off what it meets at half
// speed, then fades out and is removed. Plain single precision but the
// fade's frame scaling.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/services/joints.hpp"

namespace qz::game {

struct ServicesContext;

namespace debris_piece_pvar {
inline constexpr uint64_t kLife = 0;     // ticks left; the fade starts at 1 or less
inline constexpr uint64_t kJoint = 4;    // the pivot joint list; 0 or less: the offset below
inline constexpr uint64_t kSpared = 8;   // index + 1 of a moby not bounced off (0 none)
inline constexpr uint64_t kRadius = 12;  // collision radius, 1/1024 units
inline constexpr uint64_t kOffset = 16;  // pivot in the piece's own axes (3 floats)
inline constexpr uint64_t kSpin = 32;    // added to rotation x, y, z each tick
inline constexpr uint64_t kVelocity = 48;  // per tick, four lanes
inline constexpr uint64_t kBlock = 64;
}  // namespace debris_piece_pvar

// The piece's mirroring flag (asked for at start by bit 0 of its draw range).
inline constexpr uint16_t kDebrisPieceMirrored = 0x8000;
// Added to the velocity's z each tick.
inline constexpr float kDebrisPieceGravity = 0.0030000005f;

// The pivot: the joint's world point when joint > 0, otherwise the position
// plus the private offset along the rows of the piece's matrix.
HostVec4 zurorad_debris_piece_pivot(const ServicesContext& ctx, uint64_t slot, int32_t joint);

// An angle brought into [-pi, pi): pi or more (or NaN) loses pi twice,
// below -pi gains it twice.
float zurorad_debris_piece_wrap(float a);

// The update routine of "U268".
void zurorad_debris_piece_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
