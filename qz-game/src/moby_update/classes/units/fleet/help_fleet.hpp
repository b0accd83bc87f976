// The fleet's help and progress watcher ("U615 1470", class 1470): an
// invisible moby driven by level matrices and the hero's state. It gives the
// stall-area help (15002, after more than 600 ticks there, then 1800), the
// area help 15005 and the water help 20014 (more than 3600 ticks in the
// water without the Doviv-Oviv thrust); shows two places of the level once
// with the camera (help 17000 up, turn to the first place, 59 ticks, turn to
// the second); and raises story flag 28 at the underwater spot and story
// flag 27 once no live moby of classes 44 and 1382 is outside the pen, each
// with the level's sound 1 and text 21462.
//
// Block (grown to 128 bytes, 4-byte words): 0 stall matrix; 12 stall ticks;
// 16 the class-78 row that must be up (-1: none); 32, 36, 40 water matrices
// (32 also the area of 15005); 44 water ticks; 48 the matrix last helped in
// (-1: none); 56 the stall threshold; 60 the matrix that starts the camera
// sequence, 64 its second place, 68 its first, 72 a fourth tested at start;
// byte 76 sequence done or off; 80 cleared at the sequence's start; 88 the
// group whose end switches the sequence off (255 or more: none); 92 the
// sequence timer; 96 the matrix that arms the spot, 100 and 104 the spot;
// 108 armed; 112 the pen scan's cursor, 116 its count; 120 the pen matrix.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kHelpFleetClass = 1470;

namespace help_fleet_pvar {
inline constexpr uint64_t kStall = 0;
inline constexpr uint64_t kStallTicks = 12;
inline constexpr uint64_t kStallMoby = 16;
inline constexpr uint64_t kWater1 = 32;
inline constexpr uint64_t kWater2 = 36;
inline constexpr uint64_t kWater3 = 40;
inline constexpr uint64_t kWaterTicks = 44;
inline constexpr uint64_t kHelped = 48;
inline constexpr uint64_t kStallLimit = 56;
inline constexpr uint64_t kTourStart = 60;
inline constexpr uint64_t kTourSecond = 64;
inline constexpr uint64_t kTourFirst = 68;
inline constexpr uint64_t kTourFourth = 72;
inline constexpr uint64_t kTourDone = 76;  // a byte
inline constexpr uint64_t kTourCleared = 80;
inline constexpr uint64_t kTourGroup = 88;
inline constexpr uint64_t kTourTimer = 92;
inline constexpr uint64_t kSpotArm = 96;
inline constexpr uint64_t kSpotA = 100;
inline constexpr uint64_t kSpotB = 104;
inline constexpr uint64_t kSpotArmed = 108;
inline constexpr uint64_t kPenCursor = 112;
inline constexpr uint64_t kPenOutside = 116;
inline constexpr uint64_t kPen = 120;
inline constexpr uint64_t kBlock = 128;
}  // namespace help_fleet_pvar

namespace help_fleet_state {
inline constexpr uint8_t kStart = 0, kWatching = 1, kFirstPlace = 2, kSecondPlace = 3;
}  // namespace help_fleet_state

// The story flags it raises.
inline constexpr uint32_t kHelpFleetPenFlag = 27, kHelpFleetSpotFlag = 28;

// "U615 1470".
void help_fleet_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
