// The rocking platform of level 5 ("U180 810", class 810): it sways gently
// about its two horizontal axes on two slow sines of different periods
// (about 7.6 and 5.7 seconds, at most one degree of pitch and two of roll),
// never moving its position or heading, and creaks at random intervals of
// 180 to 360 frames. Every rocking tick it publishes the turn of the tick in
// its motion record at 0x20, so that whatever stands on it is carried.
//
// Block (nothing under 124 bytes, never grown): 0x20 the motion record (the
// rotation change at 0x20, the position change at 0x30, always zero); 0x60
// the pitch sway phase; 0x6c the roll sway phase (both in [-pi, pi)); 0x78
// the frames until the next creak. Plain single precision; draws: the two
// phases at start-up and the creak interval.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

namespace rocking_platform_pvar {
inline constexpr uint64_t kMotion = 0x20;
inline constexpr uint64_t kPitchPhase = 0x60;
inline constexpr uint64_t kRollPhase = 0x6c;
inline constexpr uint64_t kCreak = 0x78;
inline constexpr uint64_t kBlock = 124;
}  // namespace rocking_platform_pvar

namespace rocking_platform_state {
inline constexpr uint8_t kStart = 0, kRocking = 1;
}  // namespace rocking_platform_state

inline constexpr uint16_t kRockingPlatformClass = 810;
// The phase steps of a tick and the sway amplitudes (2 and 1 degrees).
inline constexpr float kRockingPitchStep = 0.013729924f;
inline constexpr float kRockingRollStep = 0.018529579f;
inline constexpr float kRockingRollSway = 0.034906585f;
inline constexpr float kRockingPitchSway = 0.017453292f;

// The frame-time factor (an exponent of all ones read as the largest float
// of its sign) times a draw in [180, 360), cut toward zero and saturated.
int32_t rocking_creak_delay(Ps2Float frame_time_factor, uint32_t& seed);

// "U180 810".
void rorive_rocking_platform_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
