// "U211 911": the plume jet of level 6. A fixed nozzle blows a plume of
// particles along its heading and hurts whatever stands in it. In sweep mode
// the heading swings back and forth for good; in burst mode a pause and a
// burst alternate, the burst's reach growing at the particles' speed up to 4
// units. A looping sound plays while it blows; a burst stops it at its end.
// The damage follows the particles: two straight rays in a burst, a bent line
// through the headings of the last 36 ticks while sweeping. The jet also
// publishes whether the hero stands inside a level cuboid.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kPlumeJetClass = 911;

namespace plume_jet_pvar {
inline constexpr uint64_t kZoneA = 0x50;        // f32: 4.0 while the hero is in the cuboid, else 0
inline constexpr uint64_t kZoneB = 0x54;        // f32: 6.0 while the hero is in the cuboid, else 0
inline constexpr uint64_t kSweepMode = 0x60;    // u32: nonzero sweeps, 0 bursts
inline constexpr uint64_t kAmplitude = 0x64;    // f32: degrees either side of the base heading
inline constexpr uint64_t kPeriod = 0x68;       // f32: seconds of one full swing
inline constexpr uint64_t kStartPhase = 0x6c;   // f32: degrees
inline constexpr uint64_t kBurstLength = 0x70;  // f32: seconds
inline constexpr uint64_t kPauseLength = 0x74;  // f32: seconds
inline constexpr uint64_t kFirstDelay = 0x78;   // f32: seconds added to the first pause
inline constexpr uint64_t kPhase = 0x7c;        // f32: radians, -pi..pi
inline constexpr uint64_t kStep = 0x80;         // f32: radians of phase a tick
inline constexpr uint64_t kBase = 0x84;         // f32: the sweep's base heading
inline constexpr uint64_t kTimer = 0x88;        // i32: ticks
inline constexpr uint64_t kCuboid = 0x90;       // i32: the zone's level cuboid; negative: no zone test
inline constexpr uint64_t kVoice = 0x94;        // i32: the looping sound's voice; -1: none
inline constexpr uint64_t kBlock = 0x98;        // the least block the jet runs with
}  // namespace plume_jet_pvar

namespace plume_jet_state {
inline constexpr uint8_t kSetup = 0, kSweep = 1, kBurst = 2, kPause = 3;
}

// The update entry, once a tick for each plume jet.
void plume_jet_update(ServicesContext& ctx, uint64_t row);
// Starts the looping sound unless its voice still plays for this jet.
void plume_jet_keep_sound(ServicesContext& ctx, uint64_t row);
// The two plume particles of one tick; none (and no draws) when the hero is
// over 10 units away and the nozzle is out of sight (no camera, past 24
// units, or outside the view).
void plume_jet_emit(ServicesContext& ctx, uint64_t row);
// One damage segment, from and to (w 1.0).
struct PlumeJetSegment {
    formats::Ps2Vec from{}, to{};
    friend bool operator==(const PlumeJetSegment&, const PlumeJetSegment&) = default;
};
// Where the sweep's four segments run this tick: through the headings of
// phase now - 36, - 27, - 18, - 9 and 0 steps, at 4, 3, 2, 1 and 0 units out.
std::array<PlumeJetSegment, 4> plume_jet_sweep_segments(const MobyArray& t, uint64_t row);
// Where the burst's two rays run this tick: 0.125 either side along the
// moby's second matrix row, 0.125 up, as long as the reach.
std::array<PlumeJetSegment, 2> plume_jet_beam_rays(const MobyArray& t, uint64_t row);
// The four damage segments of sweep mode, through the headings of the last
// 36 ticks, far out for the old ones.
void plume_jet_sweep_damage(ServicesContext& ctx, uint64_t row);
// The two parallel damage rays of a burst, 0.25 apart, as long as the burst's
// reach so far.
void plume_jet_beam_damage(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
