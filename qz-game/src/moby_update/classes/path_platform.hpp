// The path platform (update kind 8, class 726): a moving platform that
// shuttles between the two ends of a level path. It rests at one end, comes
// to the end nearer the hero and, once he steps on it, carries him to the
// other end, publishing each tick's move in its ride record so that the hero
// moves with it. It may stay hidden until the hero enters a wake cuboid and
// inert until he enters an activation cuboid (remembered for the level),
// keeps a looping sound while it moves and pauses when it is about to come
// down on the hero.
//
// Mode 0 is the update kind's; two level units call it with mode 1 (hero
// overrides on arrival and an arrival sound) and mode 2 (a damped approach
// instead of a set position, in console arithmetic). The rest is plain
// single precision.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct HeroRecord;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kPathPlatformClass = 726;

// The platform's private variables (the block must hold kSize bytes).
namespace path_platform_pvar {
inline constexpr uint64_t kWord32 = 32;       // u32, 0 at the first tick
inline constexpr uint64_t kShort36 = 36;      // u16, 0 at the first tick
inline constexpr uint64_t kWord40 = 40;       // u32, 4 at the first tick
inline constexpr uint64_t kShort62 = 62;      // u16, 5 at the first tick
inline constexpr uint64_t kRide = 96;         // the ride record: rotation change, then the move at 112
inline constexpr uint64_t kStartEnd = 160;    // u8: 0 starts at the last point, else at the first
inline constexpr uint64_t kParameter = 164;   // f32 s: 0 at the first point, 1 at the last
inline constexpr uint64_t kVelocity = 168;    // f32 parameter change per tick
inline constexpr uint64_t kTarget = 172;      // f32 signed target of the velocity
inline constexpr uint64_t kTravel = 176;      // f32 seconds from one end to the other
inline constexpr uint64_t kPath = 180;        // i32 path index
inline constexpr uint64_t kArmed = 184;       // u8 the hero's step onto it counts
inline constexpr uint64_t kPause = 186;       // i16 ticks
inline constexpr uint64_t kHeightChange = 188;  // f32 z change of the last tick
inline constexpr uint64_t kActivation = 192;  // i32 cuboid, -1 active
inline constexpr uint64_t kVoice = 196;       // i32 the looping sound's voice, -1 none
inline constexpr uint64_t kNoHold = 200;      // i32: 0 a ride holds the hero (overrides sent)
inline constexpr uint64_t kWake = 204;        // i32 cuboid, -1 awake
inline constexpr uint64_t kSize = 208;
inline constexpr uint64_t kDampVelocity = 208;  // f32 x3, mode 2 only (the block is 224 bytes then)
}  // namespace path_platform_pvar

// The end state, in the moby's group signal.
namespace path_platform_end {
inline constexpr uint8_t kAtLast = 0;
inline constexpr uint8_t kAtFirst = 1;
inline constexpr uint8_t kMoving = 2;
}  // namespace path_platform_end

// Whether the hero stands on the moby in `slot`: in the ledge state kind or
// state 28 his ledge contact counts, otherwise his ground contact unless
// the ground hold is set.
bool path_platform_ridden(const HeroRecord& hero, uint64_t slot);

// The point at parameter s of a path with points: s runs uniformly over the
// point indices (not over distance), 0 at the first point, 1 at the last; the
// index is truncated (saturating, NaN giving 0) and held in the path.
Ps2Vec path_platform_point(const std::vector<Ps2Vec>& points, float s);

// One tick in mode 0, 1 or 2.
void path_platform_update(ServicesContext& ctx, uint64_t slot, uint8_t mode);
// Sets the platform moving toward the last point (direction > 0) or the
// first; `notify` (mode 1) holds a riding hero.
void path_platform_start(ServicesContext& ctx, uint64_t slot, float direction, bool notify);
// Mode 2's damped step of the position toward the point (console arithmetic).
void path_platform_damp(MobyArray& table, uint64_t slot, const Ps2Vec& target);

}  // namespace qz::game
