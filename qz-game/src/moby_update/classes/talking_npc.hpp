// The talking character (class 774, update kind 30): it waits for the hero
// to take its interaction, sets the hero's respawn placement in front of
// itself, shows its dialog and, once the conversation is over, marks its
// respawn group done with a respawn checkpoint from its cuboid; a character
// marked for it plays cinematic 2 and leaves after its dialog. It looks
// around with head and body while it stands. On level 1 it is gone once the
// planet flag 2 is set; on level 8 it only counts its unported states.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kTalkingNpcClass = 774;
// A shorter private block: the update does nothing. A longer one is grown
// to hold the head and body records and the look-around words.
inline constexpr uint64_t kTalkingNpcBlock = 80;
inline constexpr uint64_t kTalkingNpcFullBlock = 364;

namespace talking_npc_field {
// u16 the interaction block's entry last advanced to: at 4 when the
// dialog ends, cinematic 2 and the character leaves.
inline constexpr uint64_t kCinematicMark = 4;
inline constexpr uint64_t kCleared = 68;       // u32 0 at first run
inline constexpr uint64_t kCheckpointCuboid = 76;  // i32 the level cuboid of the respawn checkpoint
inline constexpr uint64_t kHead = 80, kBody = 208, kGlance = 336, kWatchTimer = 356, kGlanceTimer = 360;
}  // namespace talking_npc_field

namespace talking_npc_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kTalking = 2, kLeaving = 3, kUnported = 4, kStill = 7;
}  // namespace talking_npc_state

}  // namespace qz::game
