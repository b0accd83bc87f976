// The two units of level 4 that move the level's respawn checkpoint.
//
// The checkpoint terminal ("U170 1190", class 1190): an interactive
// terminal. Once the hero has chosen to use it, it plays cinematic 6,
// records its respawn group as done, places the respawn point 2.0 in front
// of itself facing back (heading + 3.14159, just under pi), and hides for
// good. A terminal whose group is already done hides on its first tick.
// Block (grown to 324 bytes every tick): the 64-byte interaction block at 0,
// its byte 4 the interaction result (2: the hero chose to use it) and its
// word 12 the prompt value (255.0 while the hero stands in the prompt
// cuboid, else 1.0); 320 the prompt cuboid (i32, negative none).
//
// The item pickup ("U169 1120", class 1120): a spinning, glowing pickup of
// item 9. When the hero comes within 3.0 (flat) it asks for a level-flow
// pause, then shows its help messages, marks item 9 as got, requests the
// item, commits the respawn checkpoint at its linked checkpoint moby and is
// removed. A pickup whose item is already got is removed on its first tick.
// Block (grown to 80 bytes every tick): 4 the checkpoint moby index (i32,
// from the level); 16 the four-lane pulse record of its glow.
//
// Plain single precision; the pulse record's phases are the only draws.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDedazaTerminalClass = 1190;
inline constexpr uint16_t kDedazaPickupClass = 1120;
inline constexpr uint32_t kDedazaPickupItem = 9;
inline constexpr int32_t kDedazaTerminalCinematic = 6;
inline constexpr const char* kDedazaPickupNoCheckpointNote = "dedaza 1120: no checkpoint moby (STUB_printf)";

namespace dedaza_terminal_pvar {
inline constexpr uint64_t kInteraction = 0;
inline constexpr uint64_t kResult = 4;
inline constexpr uint64_t kPrompt = 12;
inline constexpr uint64_t kPromptCuboid = 320;
inline constexpr uint64_t kBlock = 324;
}  // namespace dedaza_terminal_pvar

namespace dedaza_terminal_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kTalking = 2, kDone = 3;
}  // namespace dedaza_terminal_state

namespace dedaza_pickup_pvar {
inline constexpr uint64_t kCheckpoint = 4;
inline constexpr uint64_t kPulse = 16;
inline constexpr uint64_t kBlock = 80;
}  // namespace dedaza_pickup_pvar

namespace dedaza_pickup_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kTaken = 2, kGone = 3;
}  // namespace dedaza_pickup_state

// Help messages of the pickup: the first by whether the hero owns item 9,
// the second from the level's item texts.
inline constexpr int32_t kDedazaPickupOwnedMessage = 21471, kDedazaPickupMessage = 4007;
inline constexpr uint64_t kDedazaPickupText = 9, kDedazaPickupBodyText = 46;
inline constexpr uint16_t kDedazaPickupItemEvent = 262;

// "U170 1190".
void dedaza_checkpoint_terminal_update(ServicesContext& ctx, uint64_t slot);
// "U169 1120".
void dedaza_item_pickup_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
