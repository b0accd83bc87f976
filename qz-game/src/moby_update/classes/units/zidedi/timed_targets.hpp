// The timed target group of level 13 ("U462 231", class 231): shootable
// targets in one moby group, one of them the master. Destroying the first
// starts the master's countdown, which ticks faster as it runs out;
// destroying them all before it expires puts the group into its success
// state, the targets flashing green and blue; when it expires first, the
// group resets and can be played again.
//
// Block (grown to 136 bytes every tick): 32 health (f32, the hit block's
// start), 36 full health (i16), 38 hurt countdown, 96 the hit flash (its red
// target at 103), 112 the master's main countdown (i16, -1 off), 114 its
// tick-sound countdown, 116 destroyed flag, 118 flash countdown, 120 flash
// phase, 121 1 for every member but the master, 122 / 123 destroyed and
// member counts (master), 124 time value (i32), 128 master row + 1, 132 the
// countdown restored on success (i16).
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace zidedi_timed_targets_pvar {
inline constexpr uint64_t kHealth = 32;
inline constexpr uint64_t kFullHealth = 36;
inline constexpr uint64_t kHurt = 38;
inline constexpr uint64_t kFlash = 96;
inline constexpr uint64_t kFlashRed = 103;
inline constexpr uint64_t kMain = 112;
inline constexpr uint64_t kTick = 114;
inline constexpr uint64_t kDestroyed = 116;
inline constexpr uint64_t kFlashCountdown = 118;
inline constexpr uint64_t kFlashPhase = 120;
inline constexpr uint64_t kMember = 121;
inline constexpr uint64_t kDestroyedCount = 122;
inline constexpr uint64_t kMemberCount = 123;
inline constexpr uint64_t kTime = 124;
inline constexpr uint64_t kMaster = 128;
inline constexpr uint64_t kRestore = 132;
inline constexpr uint64_t kBlock = 136;
}  // namespace zidedi_timed_targets_pvar

namespace zidedi_timed_targets_state {
inline constexpr uint8_t kStart = 0, kArmed = 1, kRunning = 2, kReset = 3, kSuccess = 4;
}

// The events the master sends: its countdown's tick, the group's success, the
// countdown's expiry; and a target's destruction.
namespace zidedi_timed_targets_event {
inline constexpr int32_t kTick = 0, kSuccess = 1, kExpired = 2, kDestroyed = 3;
}

inline constexpr uint16_t kZidediTimedTargetClass = 231;

// The master's countdown step: the main countdown down by one with the tick
// sounds (every min(45, 5 + m / 40) scaled frames, m the countdown), or,
// run out, the group reset.
void zidedi_u462_timers(ServicesContext& ctx, uint64_t row);

// "U462 231".
void zidedi_timed_targets_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
