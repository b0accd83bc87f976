/*
 * Places a motionless sprite of fixed size, with 120 frames before scaling, and leaves its later
 * life to the shared stepped fade.
 */
#include "qz-game/src/particles/type70.hpp"

#include "qz-game/src/particles/drift_kit.hpp"

namespace qz::game {

bool particle_type70_spawn(ParticleSystem& ps, Ps2Float angle, const Ps2Vec& position, uint64_t frame) {
    const auto [ok, slot] = smoke::take_slot(ps, 70);
    if (!ok) return false;
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 1);
    p.set_u8(2, drift::frame_slot(ps, 70, frame));
    p.set_u8(3, 68);
    p.set_u32(4, 0x80404040u);
    // Pi radians make 128 steps, half a turn. Taking off 32 turns it back an eighth, so angle 0
    // wraps to 224.
    p.set_u8(8, wrapping_cast<uint8_t>(smoke::byte_of(angle.to_host() * 128.0f / 3.1415927f) - 32));
    p.set_u8(9, 34);
    p.set_frames(wrapping_cast<int16_t>(scaled_frame_count(ps, 120)));
    drift::set_hf(p, 12, 147000.0f);
    p.set_vec4(16, position);
    return true;
}

void particle_type70_update(ParticleSystem& ps, uint32_t slot, uint32_t&) { drift::stepped_fade(ps, slot, 2); }

}  // namespace qz::game
