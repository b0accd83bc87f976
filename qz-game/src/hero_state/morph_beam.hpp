// The Vazor-e-Vid's beam record as the hero keeps it: what the beam step
// leaves each firing tick for the effect renderer (the tube's rings, the two
// winding strands, the travelling pulse discs and the muzzle flare), with
// the flags and tick the item handler writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz::game {

using MorphVec = std::array<float, 3>;

inline constexpr size_t kMorphRings = 12;
inline constexpr size_t kMorphRingPoints = 20;
inline constexpr size_t kMorphStrandPoints = 12;
inline constexpr size_t kMorphPulses = 3;
inline constexpr size_t kMorphChainPoints = 12;

// A disc travelling along the beam.
struct MorphPulse {
    uint32_t life = 0;  // ticks left
    float alpha = 0;
    float travelled = 0;
    float size = 0;  // half-size of the disc
    MorphVec position{};
    MorphVec direction{};  // unit travel direction
    uint8_t active = 0;    // 1: drawn
    friend bool operator==(const MorphPulse&, const MorphPulse&) = default;
};

struct MorphBeam {
    uint64_t active = 0;  // 1 while the beam burns
    uint64_t frame = 0;   // the tick of the last firing
    std::array<std::array<MorphVec, kMorphRingPoints>, kMorphRings> rings{};  // ring 0 is never drawn
    std::array<std::array<MorphVec, kMorphStrandPoints>, 2> strands{};
    float strand_scroll = 0;
    float tube_u = 0;
    std::array<float, 2> tube_v{};
    std::array<MorphPulse, kMorphPulses> pulses{};
    MorphVec flare_point{};
    MorphVec gravity_dir{};
    uint8_t ended = 0;  // 1: the next firing tick starts the beam afresh from the muzzle
    uint8_t gold_beam = 0;
    // The beam's straight centre line from the muzzle (point 0), the
    // velocities its points move with and the beam's length; the beam's
    // step moves them, a restart lays them out afresh.
    std::array<MorphVec, kMorphChainPoints> chain{};
    std::array<MorphVec, kMorphChainPoints> chain_velocity{};
    float length = 0;
    friend bool operator==(const MorphBeam&, const MorphBeam&) = default;
};

// Starts an ended beam afresh from the muzzle: only when `ended` is 1, it
// clears it, puts point 0 of the chain at the muzzle and the other 11 behind
// it, along -row1 in steps of the beam's length / 12, and stops every point.
// A beam that has not ended is left as it is.
void morph_beam_chain_restart(MorphBeam& beam, const MorphVec& origin, const MorphVec& row1);

// The Vazor-e-Vid's block of the hero record: the held target and what is
// left of its resistance, the beam, the muzzle point and aim angles of the
// tick, the muzzle light (0xffffffff: none) and its fade, and the firing
// flags.
struct MorphState {
    uint64_t target_held = 0;
    uint64_t target_index = 0;
    MorphBeam morph_beam{};
    std::vector<uint64_t> morph_results;  // what each finished morph returned
    MorphVec beam_origin{};
    float target_toughness = 0;
    float morph_left = 0;
    int32_t retarget_timer = 0;
    int32_t morph_progress = 0;  // 0..10000
    float beam_yaw = 0;
    float beam_pitch = 0;  // positive up
    uint32_t morph_light_slot = 0xffffffffu;
    int32_t morph_light_timer = 0;
    int16_t beam_pulse = 0;
    uint8_t beam_on = 0;
    uint8_t target_taken = 0;
    uint8_t morph_firing = 0;
    friend bool operator==(const MorphState&, const MorphState&) = default;
};

}  // namespace qz::game
