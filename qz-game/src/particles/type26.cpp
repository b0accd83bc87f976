/*
 * Keeps a glow on a point that is looked up anew on each update by moby and joint. The record has
 * no velocity: the position given at the fill stands until the first update copies the published
 * point over it. A missing reference, a missing point or a spent count each free the slot, and
 * these checks come before any use of the point.
 */
#include "qz-game/src/particles/type26.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

std::pair<bool, uint32_t> particle_type26_fill(ParticleSystem& ps, uint32_t& seed, const Type26Glow& glow) {
    const auto [ok, slot] = smoke::take_slot(ps, 26);
    if (!ok) return {false, kParticlePoolSize};
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 26));
    p.set_u8(3, 72);
    p.set_u32(4, glow.colour);
    p.set_u8(8, static_cast<uint8_t>(rand_next(seed) & 0xFFu));
    p.set_u8(9, 116);
    drift::set_hf(p, 12, glow.size);
    for (uint32_t k = 0; k < 3; ++k) drift::set_hf(p, 16 + 4 * k, at(glow.position, k));
    // Stored one higher so that 0 can mean no reference while moby 0 stays usable; update takes
    // the 1 off again.
    p.set_u32(glow26::kReference, wrapping_cast<uint32_t>(strict_add(glow.moby, uint64_t{1})));
    p.set_u16(glow26::kLeft, wrapping_cast<uint16_t>(glow.frames));
    p.set_u16(glow26::kJoint, glow.joint);
    p.set_i32(glow26::kTotal, glow.frames);
    p.set_i32(glow26::kStartAlpha, std::bit_cast<int32_t>(glow.colour) >> 24);
    return {true, slot};
}

void particle_type26_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const uint32_t reference = p.u32(glow26::kReference);
    if (reference == 0) {
        smoke::release(ps, slot);
        return;
    }
    const std::pair<uint64_t, uint16_t> key{uint64_t{reference} - 1, p.u16(glow26::kJoint)};
    if (!ps.joint_points.contains(key)) {
        smoke::release(ps, slot);
        return;
    }
    const int32_t v = p.i16(glow26::kLeft);
    if (v == 0) {
        smoke::release(ps, slot);
        return;
    }
    // Counts of 1 or below, negative ones included, come out as 0 and end the glow just after.
    const int32_t left = std::max(v, 1) - 1;
    p.set_i16(glow26::kLeft, static_cast<int16_t>(left));
    if (left == 0) {
        smoke::release(ps, slot);
        return;
    }
    const int32_t w = p.i32(glow26::kTotal);
    // A glow that lives on has v of at least 2, so a total with w / 5 >= v
    // is at least 10 and w / 3 is never 0 (totals of -2 to 2 never fade).
    if (w / 5 >= v) {
        // With a total of 100 and a start alpha of 120, fading begins at v = 20 with 19 * 120 / 33
        // = 69 and ends at v = 2 with 3. The product comes before the division to keep the
        // precision of whole numbers.
        const int32_t alpha = strict_mul(v - 1, p.i32(glow26::kStartAlpha)) / (w / 3);
        // Byte 7 is the top byte of the colour at +4, so red, green and blue stay as they were.
        p.set_u8(7, wrapping_cast<uint8_t>(alpha));
    }
    const std::array<float, 3>& point = ps.joint_points.at(key);
    for (uint32_t k = 0; k < 3; ++k) drift::set_hf(p, 16 + 4 * k, at(point, k));
}

}  // namespace qz::game
