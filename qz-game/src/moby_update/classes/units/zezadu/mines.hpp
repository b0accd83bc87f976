// The swamp level's floating mines. A mine conveyor carries the mines of its
// moby group around the closed vertex loop of a level region; each conveyor
// mine rides its place until a target comes into its field of view or its
// linked moby comes near, then bobs, leaves the loop and homes in until it
// touches something and explodes. Removed conveyor mines keep their place on
// the loop and come back after the conveyor's respawn delay when their place
// passes the conveyor's start vertex; killing the conveyor blows up all its
// mines. The hunter mine stands alone: it spins in place, wakes its group
// when triggered and homes in for at most 600 ticks. Mines ignore hits from
// their own family. Plain single precision.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kMineConveyorClass = 871, kConveyorMineClass = 1112, kHunterMineClass = 1110;
// The classes of the mine family, for the contact test.
inline constexpr std::array<uint16_t, 5> kMineFamilyClasses{867, 1110, 1112, 869, 871};

// The conveyor's private block (level values unless stated).
namespace mine_conveyor_pv {
inline constexpr uint64_t kHealth = 32, kAfterHit = 38, kFlash = 96, kFlashValue = 103;
inline constexpr uint64_t kPath = 112, kGroup = 116, kCount = 120, kSpeed = 124, kSpacing = 128;
inline constexpr uint64_t kRespawnDelay = 132, kHalfAngle = 136, kRange = 140, kStartVertex = 144;
inline constexpr uint64_t kVulnerable = 148, kSolid = 149;
// The conveyor grows its block with zero bytes to this length on its tick; a
// mine whose conveyor's block is shorter waits for it.
inline constexpr uint64_t kBlock = 150;
}  // namespace mine_conveyor_pv

// A conveyor mine's block; the conveyor extends it to kBlock bytes.
namespace conveyor_mine_pv {
inline constexpr uint64_t kLinked = 56, kVelocity = 96, kHome = 112, kPoint = 128, kSegment = 144;
inline constexpr uint64_t kSegmentNext = 148, kCountdown = 152, kChaseSpeed = 156, kConveyor = 160;
inline constexpr uint64_t kTurnSpeed = 164, kPitchSpeed = 168, kBob = 172;
inline constexpr uint64_t kBlock = 176;
}  // namespace conveyor_mine_pv

namespace hunter_mine_pv {
inline constexpr uint64_t kLinked = 56, kHome = 96, kSpeed = 112, kGroup = 116, kCountdown = 120, kBob = 124;
inline constexpr uint64_t kBlock = 128;
}  // namespace hunter_mine_pv

namespace conveyor_mine_state {
inline constexpr uint8_t kStart = 0, kRiding = 1, kChasing = 2, kConveyorKilled = 3;
}
namespace hunter_mine_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kWaking = 2, kChasing = 3;
}
// The bob phase, kept in the unit byte.
namespace mine_bob_phase {
inline constexpr uint8_t kNone = 0, kRising = 1, kSinking = 2;
}

inline constexpr ExplosionRecord kMineBlast{0.0f, 0.0f, 2.0f, 1.0f, 4.0f, 1.0f, 7.0f, 3, 3, 5, 1, 2, 0};
inline constexpr ExplosionRecord kMineConveyorBlast{0.0f, 0.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 10, 3, 16, 1, -1, 1};

// The update routines of "U260 871" (the conveyor), "U273 1112" and "U272 1110".
void zezadu_mines_update(ServicesContext& ctx, uint64_t moby);
void conveyor_mine_update(ServicesContext& ctx, uint64_t moby);
void hunter_mine_update(ServicesContext& ctx, uint64_t moby);

// The bob of a woken mine, its timer at `offset`: rising 0.1 a tick, then
// sinking 0.1 a tick, each for 7 frames; phase 0 does nothing.
void mine_bob_step(ServicesContext& ctx, uint64_t moby, uint64_t offset);

}  // namespace qz::game
