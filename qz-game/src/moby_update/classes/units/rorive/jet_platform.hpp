// The jet platform of level 5 ("U200 844", class 844). It rests at its home
// position; while the hero is within 24 its launch countdown runs, and
// shortly before it ends a column of rising sparks grows under it and a ring
// of spray bursts out. Then the jet throws it up by its launch height; at the
// top it bobs half a unit round its hover height for its hover time, falls
// back home, and the cycle starts again. It tilts under the hero's weight and
// wobbles in the air, writes its motion record (0x20) every tick so that the
// hero standing on it moves with it, pushes a hero underneath out of the
// way, plays its flight sound while up and an event when it lands. A hidden
// companion of class 904 follows its position.
//
// State byte: 0 set-up, 1 rest, 2 rise, 3 hover, 4 fall. The frame-time
// products (the spray's lives and the hover countdown) are console
// multiplies converted saturating; the rest plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace jet_platform_pvar {
inline constexpr uint64_t kRide = 0x20;         // rotation change, then position change at 0x30
inline constexpr uint64_t kVelocity = 0x60;     // vec4; 0x68 the vertical speed
inline constexpr uint64_t kVertical = 0x68;
inline constexpr uint64_t kHome = 0x70;         // vec4; 0x78 the home height
inline constexpr uint64_t kHomeHeight = 0x78;
inline constexpr uint64_t kHoverOffset = 0x7c;  // f32
inline constexpr uint64_t kLaunch = 0x80;       // f32 above home
inline constexpr uint64_t kHover = 0x84;        // f32 above home
inline constexpr uint64_t kHoverTime = 0x88;    // f32 frames
inline constexpr uint64_t kCountdown = 0x8c;    // i32 frames
inline constexpr uint64_t kTiltSpeedX = 0x90;
inline constexpr uint64_t kTiltSpeedY = 0x94;
inline constexpr uint64_t kPhase1 = 0x98;
inline constexpr uint64_t kPhase2 = 0x9c;
inline constexpr uint64_t kStep1 = 0xa0;
inline constexpr uint64_t kStep2 = 0xa4;
inline constexpr uint64_t kVoice = 0xa8;        // i32: 255 after set-up, -1 after a stop
inline constexpr uint64_t kCompanion = 0xac;    // u32: row + 1, 0 none
inline constexpr uint64_t kBlock = 0xb0;
}  // namespace jet_platform_pvar

inline constexpr uint16_t kJetPlatformCompanionClass = 904;

// "U200 844".
void jet_platform_update(ServicesContext& ctx, uint64_t slot);
// Back to rest: state 1, a fresh launch countdown of 120 scaled frames, two
// wobble phases and two wobble steps drawn.
void jet_platform_reset(ServicesContext& ctx, uint64_t slot);
// The tilt toward the hero's weight (weight b) and the wobble, seeking at
// rate t.
void jet_platform_tilt(ServicesContext& ctx, uint64_t slot, float weight, float rate);
// The spark column between two heights, one spark per 0.8: the count made.
uint32_t jet_platform_column(ServicesContext& ctx, uint64_t slot, float bottom, float top);

}  // namespace qz::game
