// Three small props of level 14: the floor pad "U519 1416" (pulses grey
// until the hero stands on it, then turns green for good, is remembered in
// the destroyed sets and clears the marks of a level path), the drifting
// mine "U499 643" (spins and glows red along a looping level path and
// explodes when the hero touches it or when it is shot) and the tilt pad
// "U495 309" (leans up to 10 degrees toward the hero standing on it, springs
// back when he leaves, creaks, and publishes its turn for a rider).
//
// A pressed pad is in state 2: the level's lifts and folding tower wait for
// a trigger moby in that state.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVoruzizPadClass = 1416, kVoruzizMineClass = 643, kVoruzizTiltPadClass = 309;

namespace voruziz_pad_pvar {
inline constexpr uint64_t kPath = 0;      // i32: the level path whose marks the pad clears
inline constexpr uint64_t kMark = 4;      // i32: the mark value, compared as a float
inline constexpr uint64_t kByGroup = 8;   // u32: nonzero: pressed when its respawn group is done
inline constexpr uint64_t kPhase = 12;    // f32: pulse phase in [-pi, pi)
inline constexpr uint64_t kBlock = 16;
}  // namespace voruziz_pad_pvar

namespace voruziz_pad_state {
inline constexpr uint8_t kStart = 0, kWaiting = 1, kPressed = 2;
}

// The pad's green, bytes R, G, B, A.
inline constexpr uint32_t kVoruzizPadGreen = 0x80208020u;

namespace voruziz_mine_pvar {
inline constexpr uint64_t kSense = 32;      // the hit-reaction record
inline constexpr uint64_t kPath = 96;       // i32: the looping level path
inline constexpr uint64_t kSegment = 100;   // i32: cursor segment
inline constexpr uint64_t kDistance = 104;  // f32: cursor distance into the segment
inline constexpr uint64_t kDirection = 108; // f32: +1 or -1
inline constexpr uint64_t kVelocity = 112;  // 3 x f32
inline constexpr uint64_t kGlow = 124;      // f32: glow phase
inline constexpr uint64_t kSpin = 128;      // 3 x f32: spin rates about x, y, z
inline constexpr uint64_t kBlock = 144;
}  // namespace voruziz_mine_pvar

namespace voruziz_tilt_pvar {
inline constexpr uint64_t kMotion = 32;     // the motion record: turn at 32, move at 48
inline constexpr uint64_t kStarted = 92;    // i32: 1 from the first tick
inline constexpr uint64_t kSpring = 96;     // 3 x f32: velocity of the up-axis spring
inline constexpr uint64_t kSpare = 108;     // f32: 0 from the first tick
inline constexpr uint64_t kCreak = 112;     // i32: creak timer
inline constexpr uint64_t kBlock = 120;
}  // namespace voruziz_tilt_pvar

// The mine's blasts: touched by the hero (hits within 3.0) and shot (no
// blast, debris only).
inline constexpr ExplosionRecord kVoruzizMineTouched{3.0f, 1.0f, 3.0f, 5.0f, 9.0f, 1.0f, 15.0f, 10, 20, 60, 0, -1, 1};
inline constexpr ExplosionRecord kVoruzizMineShot{0.0f, 0.0f, 3.0f, 5.0f, 9.0f, 1.0f, 15.0f, 10, 20, 60, 0, -1, 1};

void voruziz_small_pad_update(ServicesContext& ctx, uint64_t row);
void voruziz_small_update(ServicesContext& ctx, uint64_t row);
void voruziz_small_tilt_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
