// The timed switches and the pod launcher, three units of one module:
//
// - the timed switch of level 7 ("U241", class 886): the switches of one
//   moby group must all be pressed before a beeping timer runs out; the
//   first press starts the timer, the beeps quicken as it runs down, and
//   when it runs out the whole group returns to waiting. A completed set
//   blinks and records its persistent flag (the respawn-group byte), which
//   sends the set straight to "done" when the level is entered again. A
//   floor switch is pressed by standing on it; a wall switch (pitch above
//   45 degrees) also by a wall jump inside its box.
// - the pod launcher of level 9 ("U319 1885", class 1885): a destructible
//   object that lobs pods towards a listed cuboid, its target or a random
//   spot, keeping at most its maximum of brood creatures and pods alive.
// - the pod ("U319 1886", class 1886): flies under gravity, bounces, lands,
//   revives one dead member of the launcher's brood there and shrinks away.
//
// Console floats throughout; tick counts through the frame-time factor.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kTimedSwitchClass = 886;
inline constexpr uint16_t kTimedSwitchLauncherClass = 1885;
inline constexpr uint16_t kTimedSwitchPodClass = 1886;

namespace timed_switch_pvar {
inline constexpr uint64_t kCountdown = 0;  // u32 ticks left on the running timer
inline constexpr uint64_t kBeep = 4;       // u32 ticks until the next beep
inline constexpr uint64_t kLatch = 8;      // u32: 1 once pressed
inline constexpr uint64_t kBlink = 12;     // u16 countdown of the completed set's blink
inline constexpr uint64_t kPhase = 14;     // u16 blink phase
inline constexpr uint64_t kLimit = 16;     // u32 seconds; below 1: 15 s
inline constexpr uint64_t kBlock = 20;
}  // namespace timed_switch_pvar

namespace timed_switch_launcher_pvar {
inline constexpr uint64_t kHealth = 32;        // f32
inline constexpr uint64_t kFlash = 96;         // colour-flash record
inline constexpr uint64_t kFlashStrength = 103;  // byte: 90 on a hit, 120 on the killing one
inline constexpr uint64_t kRange = 128;        // f32 search range, also the ring radius
inline constexpr uint64_t kTargetClass = 132;  // u32 (-1 none)
inline constexpr uint64_t kRegion = 136;       // i32
inline constexpr uint64_t kPeriod = 140;       // i16 ticks between launches
inline constexpr uint64_t kCooldown = 142;     // u16
inline constexpr uint64_t kMaximum = 144;      // byte: brood plus pods at most
inline constexpr uint64_t kCount = 145;        // byte: brood plus pods now
inline constexpr uint64_t kNearest = 146;      // byte: non-zero lands nearest the hero
inline constexpr uint64_t kGrow = 147;         // byte: revived creatures grow from a tenth
inline constexpr uint64_t kBrood = 148;        // u32 brood group
inline constexpr uint64_t kCuboids = 160;      // 4 x i32 (-1 none)
inline constexpr uint64_t kSlots = 176;        // 20 x u32 pod + 1, 0 free
inline constexpr uint64_t kSlotCount = 20;
inline constexpr uint64_t kTarget = 256;       // 72 bytes: the target search's record
inline constexpr uint64_t kTargetIndex = 320;  // u32 moby + 1, 0 none
inline constexpr uint64_t kTargetStatus = 324;  // u32: 2 no target
inline constexpr uint64_t kBlock = 328;
}  // namespace timed_switch_launcher_pvar

namespace timed_switch_pod_pvar {
inline constexpr uint64_t kVelocity = 0;    // vec4 per tick
inline constexpr uint64_t kLauncher = 16;   // u32 launcher + 1
inline constexpr uint64_t kCreature = 20;   // u32 revived creature + 1, 0 none
inline constexpr uint64_t kLife = 24;       // u16
inline constexpr uint64_t kGrow = 26;       // byte
inline constexpr uint64_t kSoundCooldown = 27;  // byte, raw ticks
inline constexpr uint64_t kSlot = 28;       // byte: its slot in the launcher
inline constexpr uint64_t kBlock = 32;
}  // namespace timed_switch_pod_pvar

// The pods fall by this much per tick per tick.
inline constexpr float kTimedSwitchPodGravity = 0.0027222226f;

// "U241".
void timed_switch_update(ServicesContext& ctx, uint64_t row);
// "U319 1885".
void timed_switch_launcher_update(ServicesContext& ctx, uint64_t row);
// "U319 1886".
void timed_switch_pod_update(ServicesContext& ctx, uint64_t row);

// Whether the hero presses the switch this tick: standing on it (kind 1, on
// the ground); a wall switch also takes a wall jump (hero state 17, fewer
// than 7 ticks in it) within 2.0 across and inside its box.
bool timed_switch_hero_presses(const ServicesContext& ctx, uint64_t row);

// The launch's vertical speed: with T = horizontal distance / speed, the
// speed that reaches height dz after T ticks of gravity; 0 when T is 0.
Ps2Float timed_switch_launch_vz(Ps2Float flat, Ps2Float speed, Ps2Float dz);

}  // namespace qz::game
