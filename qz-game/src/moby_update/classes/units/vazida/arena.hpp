// The level-16 ambush arena ("U552 654", class 654) and its sliding blocks
// ("U499", class 647). The arena is an invisible controller: when the hero
// walks into its cuboid it lowers the ring of blocks of its block group,
// wakes the class-541 guards of its guard group and, with a camera path,
// steers the camera between the path's first two points while the fight
// lasts; once no guard lives it raises the blocks, places the hero at the
// exit cuboid, hits everything near that point and marks the arena done
// (level value 114 + its number). A block slides along its facing axis to
// the offset the controller sets.
//
// Controller block (40 bytes at least): 0 arena cuboid (-1 none), 4 block
// group, 8 guard group, 12 camera path (-1 none), 16 exit cuboid, 20 the
// hero snapshot's path value while the fight lasts (negative none), 24 the
// arena number (negative none), 28 camera progress 0..1, 32 its speed, 36
// countdown. Block (28 bytes at least): 0 home, 16 slide speed, 20 target
// offset, 24 current offset. Plain single precision.
#pragma once

#include <cstdint>
#include <optional>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVazidaArenaClass = 654;
inline constexpr uint16_t kVazidaSlideBlockClass = 647;
inline constexpr uint16_t kVazidaArenaGuardClass = 541;

namespace vazida_arena_pvar {
inline constexpr uint64_t kCuboid = 0;
inline constexpr uint64_t kBlockGroup = 4;
inline constexpr uint64_t kGuardGroup = 8;
inline constexpr uint64_t kCameraPath = 12;
inline constexpr uint64_t kExitCuboid = 16;
inline constexpr uint64_t kPathValue = 20;
inline constexpr uint64_t kNumber = 24;
inline constexpr uint64_t kProgress = 28;
inline constexpr uint64_t kProgressSpeed = 32;
inline constexpr uint64_t kCountdown = 36;
inline constexpr uint64_t kBlock = 40;
}  // namespace vazida_arena_pvar

namespace vazida_arena_state {
inline constexpr uint8_t kStart = 0;
inline constexpr uint8_t kWaiting = 1;
inline constexpr uint8_t kClosing = 2;
inline constexpr uint8_t kFight = 3;
inline constexpr uint8_t kDone = 4;
inline constexpr uint8_t kWaitingFixed = 5;  // no camera path
inline constexpr uint8_t kFightFixed = 6;
}  // namespace vazida_arena_state

namespace vazida_slide_block_pvar {
inline constexpr uint64_t kHome = 0;
inline constexpr uint64_t kSpeed = 16;
inline constexpr uint64_t kTarget = 20;
inline constexpr uint64_t kOffset = 24;
inline constexpr uint64_t kBlock = 28;
}  // namespace vazida_slide_block_pvar

namespace vazida_slide_block_state {
inline constexpr uint8_t kStart = 0;
inline constexpr uint8_t kMoving = 1;
inline constexpr uint8_t kResting = 2;
}  // namespace vazida_slide_block_state

// "U552 654".
void vazida_arena_update(ServicesContext& ctx, uint64_t slot);
// "U499".
void vazida_slide_block_update(ServicesContext& ctx, uint64_t slot);

// Sets every class-647 member of the group moving (state 1) toward offset v
// (with `both` its current offset too, so that it stands there at once);
// the member nearest the view position (within 1000, the earliest of equal
// ones), none when the group has no such member.
std::optional<uint64_t> vazida_arena_set_blocks(ServicesContext& ctx, int32_t group, float v, bool both);

}  // namespace qz::game
