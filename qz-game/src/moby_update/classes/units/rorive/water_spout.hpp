// The water spout of level 5 ("U191 855", class 855): an invisible emitter
// that pours droplets forward along row 0 of its world matrix down to the
// surface of a water body, with splash rings where the stream meets the
// water once the first droplets can have landed.
//
// It waits (state 1) until its linked moby shows its signal byte, then starts
// every spout of its moby group (state 2). A spout whose respawn group is
// done on the current level starts stopped (state 3); a spout whose water
// has risen above it stops for good after that tick's droplets.
//
// The spouts share one looping voice, kept in the marker buffer at the
// level-given byte offset: a spout within 64.0 of the camera takes it over
// from an owner that stopped pouring or that is strictly farther away.
//
// Block (nothing under 20 bytes): 4 the water body (i32; negative: none);
// 8 the linked moby row (i32); 12 the voice entry's byte offset (i32;
// negative: none); 16 the pouring tick counter (u32). Plain single
// precision; draws in the order of the droplets.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace water_spout_pvar {
inline constexpr uint64_t kBody = 0x04;
inline constexpr uint64_t kLink = 0x08;
inline constexpr uint64_t kVoiceSlot = 0x0c;
inline constexpr uint64_t kTicks = 0x10;
inline constexpr uint64_t kBlock = 20;
}  // namespace water_spout_pvar

namespace water_spout_state {
inline constexpr uint8_t kSetUp = 0;
inline constexpr uint8_t kWaiting = 1;
inline constexpr uint8_t kPouring = 2;
inline constexpr uint8_t kStopped = 3;
}  // namespace water_spout_state

inline constexpr uint16_t kWaterSpoutClass = 855;
inline constexpr float kWaterSpoutSoundReach = 64.0f;
inline constexpr float kWaterSpoutGravity = 0.0027777778f;

// "U191 855".
void water_spout_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
