/*
 * Fills one pool record at spawn, then ages it on each update. Spawn keeps the starting life in
 * the record beside the running frame count, and update divides the two to get the share of life
 * left, which sets the top colour byte and the angle. The move comes next and the countdown last,
 * because that call may release the slot. The class member at the end only forwards to the free
 * function.
 */
#include "qz-game/src/particles/type77.hpp"

#include "qz-game/src/particles/drift_kit.hpp"

namespace qz::game {

namespace {

// +44 the life at spawn as a float.
constexpr uint32_t kShrinkLife = 44;

}  // namespace

std::pair<bool, uint32_t> particle_type77_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                const std::array<Ps2Float, 3>& velocity, int32_t frames) {
    const auto [ok, slot] = smoke::take_slot(ps, 77);
    if (!ok) return {false, kParticlePoolSize};
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 77));
    p.set_u8(3, 72);
    p.set_u32(4, 0x50504040u);
    p.set_u8(8, 160);
    p.set_u8(9, 66);
    p.set_frames(wrapping_cast<int16_t>(scaled_frame_count(ps, frames)));
    drift::set_hf(p, 12, size.to_host() * drift::kRecordUnits);
    p.set_vec4(16, position);
    p.set_vec3(32, velocity);
    // Taken from the stored count, not from the argument, so that update divides two numbers in
    // the same scaled 16-bit frames.
    drift::set_hf(p, kShrinkLife, static_cast<float>(p.frames()));
    return {true, slot};
}

void particle_type77_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    // With 30 of 60 frames left c is 0.5, so the top colour byte is made from 19 and the angle
    // from 16.5.
    const float c = static_cast<float>(p.frames()) / drift::hf(p, kShrinkLife);
    p.set_u32(4, static_cast<uint32_t>(smoke::byte_of(38.0f * c)) << 24 | 0x808080u);
    p.set_angle(smoke::byte_of(33.0f * c));
    drift::add_xyz(p, 16, 32);
    smoke::count_down_releases(ps, slot);
}

std::pair<bool, uint32_t> GameParticleRoutines::particle_type77_spawn(ParticleSystem& ps, Ps2Float size,
                                                                     const Ps2Vec& position,
                                                                     const std::array<Ps2Float, 3>& velocity,
                                                                     int32_t frames) {
    return qz::game::particle_type77_spawn(ps, size, position, velocity, frames);
}

}  // namespace qz::game
