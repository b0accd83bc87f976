// The three rorive talking characters (classes 919, 925 and 918). Each stands
// at its place idling with head and body tracking and talks to the hero
// through its interaction block at offset 0; what the units add is where the
// hero stands while talking, the idle variations, the big head in scenes and
// what happens when a conversation ends on a particular entry.
//
//   919: finished on entry 5, it plays cinematic 7 and leaves for good (it
//        is gone at once once that cinematic was seen).
//   925: finished on entry 3 or 4, it hands over item 23, shows message 5014
//        and leaves for good (gone at once once the item is owned).
//   918: moves the hero between two fixed spots when signalled, sets level
//        byte 0 when a conversation ends on entry 4, and counts the side and
//        back flips the hero does in front of it (0..20), which swell and
//        sway its joints (and those of its class in scenes).
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRoriveCinematicTalkerClass = 919, kRoriveGiftTalkerClass = 925,
                          kRoriveWarpTalkerClass = 918;

namespace rorive_talker_pvar {
// Fields of the interaction block at 0.
inline constexpr uint64_t kFinished = 4, kNoFacing = 8, kRadius = 12, kEntry = 54, kEntryFrame = 56;
inline constexpr uint64_t kSize919 = 352, kSize925 = 352, kSize918 = 612;
// The warp talker's joint records and its flip count.
inline constexpr uint64_t kBobA = 0x140, kBobB = 0x1c0;
inline constexpr uint64_t kBobScaleA = 0x1b0, kBobSwayA = 0x1a4, kBobScaleB = 0x230, kBobSwayB = 0x224;
inline constexpr uint64_t kFlips = 0x260;
}  // namespace rorive_talker_pvar

// The console word the flip count is published under.
inline constexpr uint32_t kRoriveFlipWord = 0x161ed0;
inline constexpr int32_t kRoriveFlipLimit = 20;

// The warp talker's two spots and their rotations (the third is the heading).
inline constexpr std::array<float, 3> kRoriveWarpSpotA{277.4f, 337.0f, 73.0f};
inline constexpr std::array<float, 3> kRoriveWarpTurnA{0.0f, 0.0f, -2.1f};
inline constexpr std::array<float, 3> kRoriveWarpSpotB{294.51f, 223.43f, 100.08f};
inline constexpr std::array<float, 3> kRoriveWarpTurnB{0.0f, 0.11f, 1.55f};

void cinematic_talker_update(ServicesContext& ctx, uint64_t row);
void gift_talker_update(ServicesContext& ctx, uint64_t row);
void warp_talker_update(ServicesContext& ctx, uint64_t row);

// The moby's current entry becomes its finished one, stamped with the frame,
// and entry n the current one.
void warp_talker_set_entry(ServicesContext& ctx, uint64_t row, uint16_t entry);
// The two swell-and-sway records of the owner applied to joints 2 and 3 of
// the target, swollen by the published flip count (unchanged without one).
void warp_talker_bob_joints(ServicesContext& ctx, uint64_t owner, uint64_t target);

}  // namespace qz::game
