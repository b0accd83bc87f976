// The dadurude boat ("U363 1075"): it waits at the start of its path with
// four spinning joints and a bobbing, wobbling float; once started (by
// boat_start_if_boarded) it speeds up while the hero stands on it, throws
// spray from its joints, turns toward each next point, carries its deck path
// along and, at the end, waits for the biters of its group before settling
// at a height that depends on the hero's. Plain single precision.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

namespace dadurude_boat_pvar {
inline constexpr uint64_t kBlockSize = 512;
inline constexpr uint64_t kMotion = 96;         // rotation change, then position change at 112
inline constexpr uint64_t kFlags = 156;         // bit 0 set at start
inline constexpr uint64_t kTravelPath = 160;
inline constexpr uint64_t kDeckWorld = 168;
inline constexpr uint64_t kDeckLocal = 172;
inline constexpr uint64_t kRise = 176;          // non-zero: rise and track a height at the end
inline constexpr uint64_t kBiterGroup = 180;    // i16
inline constexpr uint64_t kSkip = 184;
inline constexpr uint64_t kMarked = 192;        // the marked stretch reached: camera requests
inline constexpr uint64_t kPathInUse = 196;
inline constexpr uint64_t kIdleVoice = 200;
inline constexpr uint64_t kRunVoice = 204;
inline constexpr uint64_t kSpeed = 208;
inline constexpr uint64_t kNextPoint = 212;
inline constexpr uint64_t kTurnSpeed = 216;
inline constexpr uint64_t kBobPhase = 224;
inline constexpr uint64_t kFloatHeight = 228;
inline constexpr uint64_t kWobblePhase = 232;
inline constexpr uint64_t kWobbleDirection = 236;
inline constexpr uint64_t kSpin = 240;          // + 4j
inline constexpr uint64_t kJointRecord = 256;   // + 64j
}  // namespace dadurude_boat_pvar

namespace dadurude_boat_state {
inline constexpr uint8_t kStart = 0;
inline constexpr uint8_t kWaiting = 1;
inline constexpr uint8_t kTravelling = 2;
inline constexpr uint8_t kAtEnd = 3;
inline constexpr uint8_t kRising = 4;
inline constexpr uint8_t kSettled = 5;
}  // namespace dadurude_boat_state

// Point k of path n; (0, 0, 0, 0) past the path's points, for a negative k
// and for a path outside the table.
Ps2Vec path_point_or_zero(const GameState& game, int64_t n, int64_t k);

void dadurude_boat_update(ServicesContext& ctx, uint64_t row);

// The straight shot (class 1258, "U308 1258" and "U308 1258 (10)"): it flies
// its velocity, makes a fly-by sound once it has come near the hero and
// moves away again, and bursts on the first surface or moby it meets. Its
// phase is the group-control byte: 0 strikes what it hits, 1 only bursts.
namespace straight_shot_pvar {
inline constexpr uint64_t kBlock = 48;
inline constexpr uint64_t kVelocity = 0;
inline constexpr uint64_t kOwner = 24;      // moby row + 1, 0 none
inline constexpr uint64_t kLife = 28;       // i16
inline constexpr uint64_t kSpawnLife = 30;  // i16
inline constexpr uint64_t kHeroGap = 32;
inline constexpr uint64_t kCameClose = 36;
inline constexpr uint64_t kFlyBySounded = 40;
}  // namespace straight_shot_pvar

inline constexpr uint16_t kStraightShotClass = 1258;

void straight_shot_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
