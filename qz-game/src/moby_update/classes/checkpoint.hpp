// The checkpoint volume (class 805): an invisible moby tied to one level
// cuboid. When the hero enters the cuboid, or the moby's spawn id was marked
// destroyed, it records a restart point at its own position and heading
// (on the ground below when that is within 2.0), asks for its mission's
// release and forgets the marks of its spawn id.
//
// The private block (at least 28 bytes from the level; nothing happens while
// it is shorter):
//    0 cuboid (i32, -1 none)     8 flags (0x2 only in body 1, 0x4 only in
//   body 0 or 3, 0x8 disabled, 0x10 only in state kinds 0, 1, 9)
//   12 fired                    16 refire allowed
//   20 hero inside last update  24 mission (i32, -1 none)
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace checkpoint_flag {
inline constexpr uint32_t kBodyOne = 0x2;
inline constexpr uint32_t kBodyZeroOrThree = 0x4;
inline constexpr uint32_t kDisabled = 0x8;
inline constexpr uint32_t kStandingKinds = 0x10;
}  // namespace checkpoint_flag

inline constexpr uint64_t kCheckpointBlock = 28;

// Kind 9.
void checkpoint_volume_update(ServicesContext& ctx, uint64_t slot);

// Whether mission byte `mission` is open on the current level: a kind-2
// level-flow request for its low byte is queued, or the level group table's
// state of (level, mission) is 255.
bool checkpoint_mission_open(const ServicesContext& ctx, int32_t mission);

}  // namespace qz::game
