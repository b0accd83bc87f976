// The level-15 story beats. The story trigger ("U506 1419") waits for the
// hero in its entry cuboid, then steps the level flow one request a tick,
// places the hero at its arrival cuboid, starts cinematic 17 and asks for
// its text; whenever a flow is pending it queues its captions hook, which
// types the captions of scenes 3 and 4 one character every four frames. The
// story item ("U503 1388") spins and glows until the hero comes near, then
// hands over item 34 with its texts.
//
// Trigger block (grown to 16 bytes every tick): 0 i32 the entry cuboid
// (negative none); 4 i32 the arrival cuboid; 8 i32 the moby that must be in
// state 3 first. Item block (grown to 80 bytes every tick): the pulse
// record at 16.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRaroviStoryTriggerClass = 1419;
inline constexpr uint16_t kRaroviStoryItemClass = 1388;
// The console address of the captions hook's record ("U506 1419 captions").
inline constexpr uint32_t kRaroviStoryCaptionsAddress = 0x2eb6b8;

namespace rarovi_story_trigger_pvar {
inline constexpr uint64_t kEntry = 0, kArrival = 4, kPrerequisite = 8, kBlock = 16;
}  // namespace rarovi_story_trigger_pvar

namespace rarovi_story_trigger_state {
inline constexpr uint8_t kWaiting = 0, kPlace = 1, kEndHelp = 2, kScene = 3, kDone = 4;
}  // namespace rarovi_story_trigger_state

namespace rarovi_story_item_pvar {
inline constexpr uint64_t kPulse = 16, kBlock = 80;
}  // namespace rarovi_story_item_pvar

namespace rarovi_story_item_state {
inline constexpr uint8_t kStart = 0, kGlowing = 1, kTaken = 2, kGone = 3;
}  // namespace rarovi_story_item_state

// "U506 1419".
void rarovi_story_trigger_update(ServicesContext& ctx, uint64_t slot);
// The frame hook of "U506 1419 captions": the captions of the running scene.
void rarovi_story_captions(ServicesContext& ctx, uint64_t slot);
// "U503 1388".
void rarovi_story_item_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
