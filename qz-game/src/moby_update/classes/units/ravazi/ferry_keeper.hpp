// The ferry keeper of level 3 ("U142 890", class 890): a character the hero
// talks to, tied to the ferry (class 1012) its block names. Talking to it
// wakes the ferry; the end of an ordinary conversation queues the reset of
// its respawn group and commits the respawn checkpoint of its cuboid. Once
// its closing dialog (entry 2) has been shown, it posts two help messages,
// gives the hero item 12, removes the moby its block names, makes the ferry
// dormant with the keeper's wake cuboid, asks for the level-flow request of
// kind 5 and leaves. A hero who already owns item 12 finds it gone (the
// ferry woken first). While it stands it looks around with head and body.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kFerryKeeperClass = 890;

namespace ferry_keeper_field {
inline constexpr uint64_t kInteraction = 128;    // the 64-byte interaction block
inline constexpr uint64_t kLastDialog = 132;     // i16 the dialog last shown
inline constexpr uint64_t kOfferedDialog = 182;  // i16 the dialog the interaction offers
inline constexpr uint64_t kSetUpMark = 200;      // u32 5 at set-up
inline constexpr uint64_t kCheckpointCuboid = 204;  // i32 negative none
inline constexpr uint64_t kRemovedMoby = 208;    // i32 negative none
inline constexpr uint64_t kFerry = 212;          // i32 the ferry's moby index
inline constexpr uint64_t kHandoverCuboid = 216; // i32 the ferry's wake cuboid after the hand-over
inline constexpr uint64_t kHead = 224, kBody = 352;  // manipulator records
inline constexpr uint64_t kGlance = 480, kWatchTimer = 496, kGlanceTimer = 500;
inline constexpr uint64_t kBlock = 504;
}  // namespace ferry_keeper_field

namespace ferry_keeper_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kTalking = 2;
}

// The item the keeper hands over, and the dialog that closes its story.
inline constexpr uint32_t kFerryKeeperItem = 12;
inline constexpr int16_t kFerryKeeperClosingDialog = 2;
inline constexpr int32_t kFerryKeeperLastMessage = 3016;

// The ferry of word 212 made dormant with the keeper's wake cuboid; nothing
// unless that word names a class-1012 moby.
void ferry_keeper_handover(ServicesContext& ctx, uint64_t slot);

void ravazi_ferry_keeper_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
