// The pulsing point light (class 639): an invisible moby that moves about a
// base point, pulses its radius and its three colour channels between a low
// and a high value, and publishes itself in one of the game state's eight
// light slots for the renderers. Plain single precision; frame counts through
// the frame-time factor.
//
// Private block (at least 128 bytes, else the light does nothing):
//    0 jitter x, y, z           16 base point (its w lane's low byte, +28,
//   36 weight %                    is the start delay)
//   37, 42, 47 red, green, blue: start %, high %, low %, rise %, fall %
//   52 start radius  56 high  60 low  64 grow  68 shrink (f32)
//   72 lifetime (-1 unlimited)  76 flag word  80 slot held (-1 none)
//   84, 88, 92 channel values   96 radius
//  104..106 channel top holds, 107 radius top hold (bytes)
//  108, 110, 112 channel restart periods, 114 radius restart period (16-bit)
//  116..122 their countdowns    124..127 the top-hold countdowns (bytes)
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

inline constexpr uint64_t kPointLightBlock = 128;

namespace point_light_pvar {
inline constexpr uint64_t kJitter = 0, kBase = 16, kDelay = 28, kWeight = 36, kChannels = 37, kStartRadius = 52,
                          kRadiusHigh = 56, kRadiusLow = 60, kRadiusGrow = 64, kRadiusShrink = 68, kLifetime = 72,
                          kFlags = 76, kSlot = 80, kValues = 84, kRadius = 96, kTopHold = 104, kRadiusTopHold = 107,
                          kPeriod = 108, kRadiusPeriod = 114, kCountdown = 116, kRadiusCountdown = 122,
                          kTopCountdown = 124, kRadiusTopCountdown = 127;
}  // namespace point_light_pvar

namespace point_light_flag {
inline constexpr uint32_t kRadiusHold = 0x1, kRadiusResting = 0x2, kRadiusRestart = 0x4, kRadiusShrinking = 0x8;
// A channel's bits: these shifted left by 4 x channel (red 0, green 1, blue 2).
inline constexpr uint32_t kHold = 0x10, kResting = 0x20, kTurn = 0x40, kFalling = 0x80;
// A channel's random bit: this shifted left by the channel.
inline constexpr uint32_t kRandom = 0x10000;
inline constexpr uint32_t kRadiusRandom = 0x80000, kJitterOn = 0x100000, kJitterPerAxis = 0x200000,
                          kAtBase = 0x800000;
}  // namespace point_light_flag

// Kind 14.
void point_light_update(ServicesContext& ctx, uint64_t slot);

// Frees the light slot the moby holds (a slot of 0..7) and marks it as
// holding none.
void point_light_release(MobyArray& table, GameState& game, uint64_t slot);

// The three 32-bit channel values at 84 + 4 i for the three indices.
std::array<uint32_t, 3> pvar_read_words3(const std::array<uint32_t, 3>& indices, const MobyArray& table,
                                         uint64_t slot);

// The five bytes at the given offsets packed into one value, the first byte
// lowest.
uint64_t pvar_read_bytes5(const std::array<uint32_t, 5>& offsets, const MobyArray& table, uint64_t slot);

}  // namespace qz::game
