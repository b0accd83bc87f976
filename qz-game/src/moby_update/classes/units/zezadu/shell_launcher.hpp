// The swamp level's shell launcher ("U252 1041") and its lobbed shells
// ("U252 882"). The launcher stands still and can be destroyed; once started
// its head spins without pause, and it pauses and fires in turn: a burst of
// shots every 7 scaled frames for 180, then a pause of 120. Each shot lands
// 3 to 11 units ahead of its aim heading (random for the burst, or toward a
// target nearer than 20) and up to 2 to the side; it leaves from whichever
// of the three barrels faces the head's aim best, on an arc that comes down
// at the launcher's own height. Far from the camera it fires only every
// other attempt, and not at all from 90 on (unless it is always active).
// Shells fly under gravity, spin and burst on whatever they hit, except each
// other and the launcher's own class; a shell that hits far from the hero
// while not drawn vanishes without a burst. Plain single precision; the
// random draws are console floats (two per shot, five per shell).
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

namespace shell_launcher_pvar {
inline constexpr uint64_t kHealth = 32;      // float; the damage record starts here
inline constexpr uint64_t kFlashTimer = 38;  // u16, set on a hit that does not kill
inline constexpr uint64_t kFlash = 96;       // the hit-flash record
inline constexpr uint64_t kFlashValue = 103; // u8
inline constexpr uint64_t kHead = 112;       // the head's joint-manipulator record
inline constexpr uint64_t kStartDelay = 176; // u32 frames
inline constexpr uint64_t kDeadline = 180;   // i32 frame counter at which the phase ends
inline constexpr uint64_t kShotCountdown = 184;  // u16 frames
inline constexpr uint64_t kShotCounter = 186;    // i16
inline constexpr uint64_t kAimHeading = 188;     // float radians
inline constexpr uint64_t kSpin = 192;           // float radians
inline constexpr uint64_t kAlternate = 196;      // u32, bit 0
inline constexpr uint64_t kBlock = 200;
}  // namespace shell_launcher_pvar

namespace launcher_shell_pvar {
inline constexpr uint64_t kVelocity = 0;   // 4 floats a tick
inline constexpr uint64_t kLauncher = 16;  // i32
inline constexpr uint64_t kShot = 20;      // i16
inline constexpr uint64_t kSpinY = 24;     // float radians a tick
inline constexpr uint64_t kSpinZ = 28;     // float radians a tick
inline constexpr uint64_t kBlock = 32;
}  // namespace launcher_shell_pvar

namespace shell_launcher_state {
inline constexpr uint8_t kStart = 0, kPause = 1, kBurst = 2;
}

inline constexpr uint16_t kShellLauncherClass = 1041;
inline constexpr uint16_t kLauncherShellClass = 882;

void shell_launcher_update(ServicesContext& ctx, uint64_t slot);
void launcher_shell_update(ServicesContext& ctx, uint64_t slot);
// One shell at `position`; false when no moby slot could be had.
bool spawn_launcher_shell(ServicesContext& ctx, const Ps2Vec& position, const Ps2Vec& velocity, int32_t launcher,
                          int16_t shot_number);

}  // namespace qz::game
