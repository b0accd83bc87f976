/*
 * Spawns a puff with no frame count of its own: the alpha byte is its clock. Each update damps the
 * velocity, grows, moves and turns the puff, then lowers the alpha and releases the slot once the
 * colour word turns negative.
 */
#include "qz-game/src/particles/type47.hpp"

#include <bit>

#include "qz-game/src/particles/drift_kit.hpp"

namespace qz::game {

namespace {

// +48 the rotation step byte.
constexpr uint32_t kDampedTurn = 48;

}  // namespace

bool particle_type47_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position, const Ps2Vec& velocity,
                           uint8_t alpha_add, uint8_t rotation) {
    const auto [ok, slot] = smoke::take_slot(ps, 47);
    if (!ok) return false;
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 47));
    p.set_u8(3, 72);
    p.set_u32(4, wrapping_add(static_cast<uint32_t>(alpha_add) << 24, 0x28808080u));
    p.set_u8(8, rotation);
    p.set_u8(9, 34);
    p.set_f32(12, size);
    p.set_vec4(16, position);
    p.set_vec4(32, velocity);
    return true;
}

void particle_type47_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    // Damping comes before the move, so the first step is already 0.975 of the given velocity.
    for (uint32_t k = 0; k < 4; ++k) drift::set_hf(p, 32 + 4 * k, drift::hf(p, 32 + 4 * k) * 0.975f);
    drift::set_hf(p, 12, drift::hf(p, 12) + 14700.0f);
    drift::add_xyz(p, 16, 32);
    p.set_angle(wrapping_cast<uint8_t>(p.angle() + p.u8(kDampedTurn)));
    const uint32_t c = wrapping_sub(p.colour(), 0x02000000u);
    p.set_u32(4, c);
    // From alpha 0x28 the twentieth tick reaches 0 and the next wraps to 0xFE, which sets the sign
    // bit. An alpha still at 0x80 or more after a step also ends the puff.
    if (std::bit_cast<int32_t>(c) < 0) smoke::release(ps, slot);
}

}  // namespace qz::game
