// The ground wave of the wave beast ("U238 1068", level 6): sixteen points
// on an arc in front of the beast's joint 0 that travel outward over the
// ground, keep a small height above the ground plane under the beast, hurt
// what crosses a strong stretch between two neighbours, throw sparks and
// fade. The wave lives in the beast's private block; its flicker values and
// its quads belong to the hooks of "U238 1068 wave" (wave_phase_hook and
// wave_draw_hook), which the beast queues for itself every tick the wave
// runs.
//
// Plain single precision with the host maths, except the console draws and
// products named in the code; the countdown through the frame-time factor.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kWaveBeastClass = 1068;
// The wave's hook record: level 6, its console address.
inline constexpr uint32_t kWaveBeastWaveLevel = 6, kWaveBeastWaveAddress = 0x2ff680;

namespace wave_beast_pvar {
// The hooks draw nothing for a shorter block.
inline constexpr uint64_t kBlock = 1120;
inline constexpr uint64_t kWaveCentre = 528, kWaveCountdown = 540, kWaveNormal = 544, kWavePoints = 560;
inline constexpr uint64_t kWaveFlicker = 816;
inline constexpr int kWavePointCount = 16, kWaveStretches = 15;
}  // namespace wave_beast_pvar

// Casts a new wave 0.2 from joint 0 (over any wave still running).
void wave_beast_start_wave(ServicesContext& ctx, uint64_t moby);
// One tick of the wave: its countdown, points, hurting stretches, hook
// requests and sparks. Nothing while no wave runs.
void wave_beast_wave_step(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
