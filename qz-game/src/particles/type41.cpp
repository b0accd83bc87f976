/*
 * Fills one pool record for a sprite whose update changes nothing but its frame count, stepping it
 * down once per call and releasing the slot at the end, unless the count is the endless value.
 */
#include "qz-game/src/particles/type41.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/particles.hpp"

namespace qz::game {

std::pair<bool, uint32_t> particle_type41_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                int32_t owner, uint64_t frame, uint32_t colour, uint8_t mode,
                                                uint16_t frames, uint8_t blend) {
    const std::optional<uint32_t> slot = particle_spawn_slot(ps, 41);
    if (!slot) return {false, kParticlePoolSize};
    const uint8_t texture = particle_texture_frame(ps, 41, frame).value_or(0);
    Particle& p = at(ps.particles, *slot);
    const bool from_mode = blend == 255;
    // +1 (and every byte up to +31 not written here) stays as particle_alloc cleared it.
    p.set_u8(2, texture);
    // With a blend of 255 the mode is unpacked: its lowest bit picks 68 or 72 here, and its top
    // three bits, moved down by one, go into byte 9 beside the 4. Mode 0xA1 gives 72 and 0x54.
    // With any other blend, byte 9 takes the mode whole.
    p.set_u8(3, from_mode ? static_cast<uint8_t>(68 + 4 * (mode & 1)) : blend);
    p.set_u32(4, colour);
    p.set_u8(8, 160);
    p.set_u8(9, from_mode ? static_cast<uint8_t>(((mode >> 1) & 0x70) | 4) : mode);
    p.set_frames_u16(frames);
    p.set_f32(12, Ps2Float::from_host(size.to_host() * 210000.0f));
    p.set_vec4(16, position);
    p.set_i32(32, owner);
    return {true, *slot};
}

void particle_type41_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const uint16_t left = p.frames_u16();
    if (left == kStillSpriteForever) return;
    // An unsigned count: 0 and 1 release, any other value falls by one.
    if (left <= 1) {
        // A count of 3 falls to 2, then 1, and the third update releases.
        p.set_frames_u16(0);
        particle_release(ps, slot);
        return;
    }
    p.set_frames_u16(static_cast<uint16_t>(left - 1));
}

}  // namespace qz::game
