// What the drifting puffs, colour-ramp glows and streaks share: plain single
// precision on the record's floats, the world box that releases them, the
// stepped alpha fade and the texture slot of an animated frame.
#pragma once

#include <bit>
#include <cstdint>

#include "qz-game/src/particles/smoke_kit.hpp"

namespace qz::game::drift {

using smoke::hf;
using smoke::set_hf;

inline float abs_of(float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(v) & 0x7FFFFFFFu); }

// A spawn's size in world units as record units.
inline constexpr float kRecordUnits = 210000.0f;

// x, y and z of the position (+16) lie in [2, 1021]; a NaN lies outside.
inline bool inside_world(const Particle& p) {
    for (uint32_t k = 0; k < 3; ++k) {
        const float v = hf(p, 16 + 4 * k);
        if (!(v >= 2.0f && v <= 1021.0f)) return false;
    }
    return true;
}

inline bool inside_world(const Ps2Vec& v) {
    for (const float x : {v.x.to_host(), v.y.to_host(), v.z.to_host()}) {
        if (!(x >= 2.0f && x <= 1021.0f)) return false;
    }
    return true;
}

// Three floats from `from` added onto three at `to`.
inline void add_xyz(Particle& p, uint32_t to, uint32_t from) {
    for (uint32_t k = 0; k < 3; ++k) set_hf(p, to + 4 * k, hf(p, to + 4 * k) + hf(p, from + 4 * k));
}

// The counter at +10 falls by one; at 0 it restarts at `period` and the alpha
// falls by one. A colour word of 0x00FFFFFF or less (alpha 0) then releases
// the particle (true).
inline bool stepped_fade(ParticleSystem& ps, uint32_t slot, int16_t period) {
    Particle& p = at(ps.particles, slot);
    const auto left = wrapping_cast<int16_t>(static_cast<int32_t>(p.frames()) - 1);
    p.set_frames(left);
    if (left == 0) {
        p.set_frames(period);
        p.set_u32(4, wrapping_sub(p.colour(), 0x01000000u));
    }
    if (p.colour() <= 0x00FFFFFFu) {
        smoke::release(ps, slot);
        return true;
    }
    return false;
}

// The slot `k` places after the one of the texture index, 0 past the end.
inline uint8_t frame_slot(const ParticleSystem& ps, uint64_t index, uint64_t k) {
    return particle_texture_frame(ps, index, k).value_or(0);
}

// A rotation byte advanced by the low byte of a word.
inline void turn_by(Particle& p, uint32_t step_offset) {
    p.set_angle(wrapping_cast<uint8_t>(static_cast<uint32_t>(p.angle()) + (p.u32(step_offset) & 0xFFu)));
}

}  // namespace qz::game::drift
