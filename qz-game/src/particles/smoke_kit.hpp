// What the smoke, puff and swirl types (10, 22, 34, 43, 44) share: their
// records' floats read and written as host floats (these types compute in
// plain single precision), the float-to-byte rule of the colour bytes, the
// spawn's slot with its count, and the frame countdown that releases.
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/particles.hpp"

namespace qz::game::smoke {

inline float hf(const Particle& p, uint32_t offset) { return p.f32(offset).to_host(); }
inline void set_hf(Particle& p, uint32_t offset, float v) { p.set_f32(offset, Ps2Float::from_host(v)); }

// Truncated toward zero into a 32-bit word (NaN 0, saturating), then its low byte.
inline uint8_t byte_of(float v) { return wrapping_cast<uint8_t>(saturating_cast<int32_t>(v)); }

// The spawn convention: a slot for the type, counted as made or as a full pool.
inline std::pair<bool, uint32_t> take_slot(ParticleSystem& ps, uint8_t type) {
    const auto taken = particle_alloc(ps, type);
    if (taken.first) ps.created_count = strict_add(ps.created_count, uint64_t{1});
    else ps.pool_full_count = strict_add(ps.pool_full_count, uint64_t{1});
    return taken;
}

// An update's release of its own particle.
inline void release(ParticleSystem& ps, uint32_t slot) {
    particle_free(ps, slot);
    ps.killed_count = strict_add(ps.killed_count, uint64_t{1});
}

// The countdown of the signed frame counter at +10: 1 or less becomes 0 and
// releases the particle (true), anything else is decremented.
inline bool count_down_releases(ParticleSystem& ps, uint32_t slot) {
    if (!at(ps.particles, slot).count_down_frames()) return false;
    release(ps, slot);
    return true;
}

}  // namespace qz::game::smoke
