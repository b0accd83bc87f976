// The doom canister's set-up and the small routines its doom bots use: the
// target test, the hop step of a hopping creature and the console-exact
// length limit of a vector.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

// The canister's private block (64 bytes): the flight velocity and its pad
// at 0..12, the word handed to its bots at 48, the trail timer at 52 and the
// 16-bit phase count at 56.
namespace doom_canister_pvar {
inline constexpr uint64_t kBlockSize = 64;
inline constexpr uint64_t kBotFlags = 48;
inline constexpr uint64_t kTrailTimer = 52;
inline constexpr uint64_t kPhaseCount = 56;
}  // namespace doom_canister_pvar

// The hop record of a hopping creature (the doom bot's private offsets).
namespace hop_pvar {
inline constexpr uint64_t kFloor = 200;
inline constexpr uint64_t kVerticalSpeed = 208;
inline constexpr uint64_t kHorizontalSpeed = 212;
inline constexpr uint64_t kHeading = 216;
inline constexpr uint64_t kGravity = 220;
inline constexpr uint64_t kLookAhead = 232;
inline constexpr uint64_t kLandingSequence = 238;
inline constexpr uint64_t kResult = 239;
inline constexpr uint64_t kTurnSpeed = 240;
inline constexpr uint64_t kTurnRate = 244;
inline constexpr uint64_t kTurnAcceleration = 248;
inline constexpr uint64_t kTurnLimit = 252;
}  // namespace hop_pvar

// The hop result once the landing sequence has started.
inline constexpr uint8_t kHopLanding = 2;

// Prepares a canister the glove has just spawned at `row`: always updated and
// drawn (ranges 255, visible), state 0, at `position`, its block grown to 64
// bytes with the velocity cleared, the bot word 1, timer and phase 0, its
// scale a hundredth of the template's; hidden (the hero's items are hidden)
// sets flags 0x41.
void doom_canister_setup(MobyArray& mobys, uint64_t row, const std::array<float, 3>& position, bool hidden);

// A doom bot without a target yet (`target_slot` negative) may take the moby
// at `row` when it carries flag 0x10 and its class is of category 5.
bool doom_bot_target_ok(int32_t target_slot, const ServicesContext& ctx, uint64_t row);

// One tick of the hop of the creature at `row`: turn toward the hop's
// heading, move, fall; the landing sequence starts (result 2) once the
// look-ahead reaches the floor while falling. Returns the hop result byte.
uint8_t creature_hop_step(ServicesContext& ctx, uint64_t row);

// Cuts `v` to `maximum` length with console operations; true when it scaled
// (a vector exactly as long is scaled by 1 and counts).
bool vec3_limit_length_ps2(std::array<Ps2Float, 3>& v, Ps2Float maximum);

}  // namespace qz::game
