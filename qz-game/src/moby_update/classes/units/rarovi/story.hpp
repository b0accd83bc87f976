// The level-15 story beats. The story trigger ("U506 1419") waits for the
// hero in its entry cuboid, then steps the level flow one request a tick,
// places the hero at its arrival cuboid, starts cinematic 17 and asks for
// its text; whenever a flow is pending it queues its captions hook, which
// types the captions of scenes 3 and 4 one character every four frames. The
// story item ("U503 1388") spins and glows until the hero comes near, then
// hands over item 34 with its texts. The hint watcher is below.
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
// A caption is two HUD texts: a dark blue shadow one unit right of and
// below the yellow text, which stands at (kRaroviCaptionAt, kRaroviCaptionAt).
inline constexpr int32_t kRaroviCaptionAt = 150;
inline constexpr uint32_t kRaroviCaptionShadowColour = 0x38800000u, kRaroviCaptionColour = 0x3800FFFFu;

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

// The hint watcher ("U511 1469"): an invisible object that watches where
// the hero stands among its cuboids, what body he wears, what he holds and
// how long he lingers, and asks for the matching help texts; it also sets
// level values 110 and 111 once.
//
// Block (grown to 88 bytes every tick): 0 i32 the main area's cuboid; 12
// the barrier hint's area; 16 the barrier moby (class 78); 28 the giant
// body's hint area; 32, 36, 40 the linger areas; 44 the area of level
// value 110; 52 the main area's threshold in frames; 56 the linger counter;
// 60 the main-area counter; 64 the area last hinted (-1 none); 84 the body-3
// hint area.
namespace rarovi_story_hints_pvar {
inline constexpr uint64_t kMain = 0, kBarrierArea = 12, kBarrier = 16, kGiantArea = 28;
inline constexpr uint64_t kLingerA = 32, kLingerB = 36, kLingerC = 40, kValueArea = 44;
inline constexpr uint64_t kThreshold = 52, kLinger = 56, kMainCount = 60, kHinted = 64, kBody3Area = 84;
inline constexpr uint64_t kBlock = 88;
}  // namespace rarovi_story_hints_pvar

inline constexpr uint16_t kRaroviStoryHintsClass = 1469;
// Written by the level's scene side; the watcher clears it once it asked
// for its text.
inline constexpr uint32_t kRaroviStoryHintWord = 0x15F5A4;

// "U511 1469".
void rarovi_story_hints_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
