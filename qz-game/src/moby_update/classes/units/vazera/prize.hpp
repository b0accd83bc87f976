// The vazera prize (classes 1005 and 1016): a collectible that floats just
// above the floor, spins and glows, and is collected once for the whole
// game. Touching it sets its item flag (26 for class 1005, 22 for 1016, kept
// in the progress through the change log), records the reward, starts its
// voice line and, for class 1005, runs a short scripted camera move with a
// fade before the prize goes.
//
// Private variables (grown to 72 bytes every tick):
//   0   the four-lane pulse record of its glow
//   64  f32 the camera move's parameter (0 to 1)
//   68  f32 the camera move's speed
//
// States: 0 start, 1 waiting, 3 collected, 4 camera move, 5 fade out.
// Plain single precision but for the start's raised probe point (a console
// addition); frame counts through the frame-time factor.
#pragma once

#include <cstdint>

namespace qz::game {

struct HeroRecord;
struct ServicesContext;

inline constexpr uint16_t kVazeraPrizeClass = 1005, kVazeraPrizeSmallClass = 1016;

namespace vazera_prize_pvar {
inline constexpr uint64_t kPulse = 0, kMove = 64, kMoveSpeed = 68, kBlock = 72;
}  // namespace vazera_prize_pvar

namespace vazera_prize_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kCollected = 3, kCameraMove = 4, kFadeOut = 5;
}  // namespace vazera_prize_state

// The item flag the prize of this class sets: 26 for class 1005, 22 otherwise.
uint32_t vazera_prize_item(uint16_t class_id);

// The voice-table index of the collected prize: its item, or the item's
// other line (63 for class 1005, 59 otherwise) when the hero's byte of that
// item is set.
uint32_t vazera_prize_voice_index(const HeroRecord& hero, uint16_t class_id);

// Moves the fade level one step (1/15) toward the target, onto it when
// within a step.
float vazera_prize_fade_step(float level, float target);

// The unit's update ("U118 1005").
void vazera_prize_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
