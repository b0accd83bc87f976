/*
 * Spawns and moves two kinds of slowly spreading puff that share their colour choice and most of
 * their record. Each spawn takes a slot first, so a full pool uses up no random draws, then
 * settles the colour before the shared fill makes its three draws. Type 45 also stores a water
 * word, which its update reads; type 66 neither writes nor reads one. Both updates end in the
 * stepped fade.
 */
#include "qz-game/src/particles/type45.hpp"

#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +48 the growth per tick, +52 the water word (type 45 only).
constexpr uint32_t kPuffGrowth = 48;
constexpr uint32_t kPuffWater = 52;

// The colour argument, or a random grey of alpha 0x14 to 0x19 (one draw).
uint32_t drifting_puff_colour(uint32_t& seed, uint32_t colour) {
    // A given colour uses no draw, so the random sequence that follows depends on this argument.
    if (colour != kParticleRandomGrey) return colour;
    // The remainder is added to the top byte only: a remainder of 3 gives 0x17808080.
    return wrapping_add((rand_field15(rand_next(seed)) % 6) << 24, 0x14808080u);
}

// The rotation byte, the heading and the speed, drawn in that order, and the
// fields the two types share.
void drifting_puff_fill(Particle& p, uint32_t& seed, uint32_t colour, Ps2Float size,
                        Ps2Float growth, const Ps2Vec& position) {
    // These draws are separate statements to fix their order; reordering them would change every
    // puff made from the same seed.
    const uint32_t turn = rand_next(seed);
    const float heading = ps2_rand_angle(seed).to_host();
    const float speed = ps2_rand_float(seed, Ps2Float::from_host(0.0015f), Ps2Float::from_host(0.0025f)).to_host();
    p.set_u8(1, 1);
    p.set_u8(3, 72);
    p.set_u32(4, colour);
    p.set_u8(8, wrapping_cast<uint8_t>(turn));
    p.set_u8(9, 36);
    p.set_frames(4);
    drift::set_hf(p, 12, size.to_host() * drift::kRecordUnits);
    p.set_vec4(16, position);
    drift::set_hf(p, 32, host::cos_f32(heading) * speed);
    drift::set_hf(p, 36, host::sin_f32(heading) * speed);
    // The heading is level, so height changes only through the water test in type 45.
    drift::set_hf(p, 40, 0.0f);
    p.set_f32(kPuffGrowth, growth);
}

}  // namespace

std::pair<bool, uint32_t> particle_type45_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size, Ps2Float growth,
                                                const Ps2Vec& position, uint32_t water_word, uint32_t colour) {
    const auto [ok, slot] = smoke::take_slot(ps, 45);
    if (!ok) return {false, kParticlePoolSize};
    Particle& p = at(ps.particles, slot);
    const uint32_t c = drifting_puff_colour(seed, colour);
    p.set_u8(2, particle_texture_slot(ps, 45));
    drifting_puff_fill(p, seed, c, size, growth, position);
    p.set_u32(kPuffWater, water_word);
    return {true, slot};
}

void particle_type45_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    drift::add_xyz(p, 16, 32);
    // Tested right after the move, and a released puff skips the rest of the update.
    if (!drift::inside_world(p)) {
        smoke::release(ps, slot);
        return;
    }
    if (p.u32(kPuffWater) == kParticleWaterMarker) {
        const float w = ps.water_height.to_host();
        // At water height 5 a puff at 5.15 is set to 5.02, while one at 5.3 is left alone. The
        // 0.02 lift lies within the 0.2 reach, so a caught puff keeps following a surface that
        // moves slowly.
        if (drift::abs_of(drift::hf(p, 24) - w) < 0.2f) drift::set_hf(p, 24, w + 0.02f);
    }
    p.set_angle(wrapping_cast<uint8_t>(p.angle() + 1));
    drift::set_hf(p, 12, drift::hf(p, 12) + drift::hf(p, kPuffGrowth));
    drift::stepped_fade(ps, slot, 4);
}

bool particle_type66_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size, Ps2Float growth,
                           const Ps2Vec& position, uint32_t colour) {
    const auto [ok, slot] = smoke::take_slot(ps, 66);
    if (!ok) return false;
    Particle& p = at(ps.particles, slot);
    const uint32_t c = drifting_puff_colour(seed, colour);
    // This draw must stay between the grey's and those of the fill to keep the sequence.
    const uint64_t frame = rand_bit16(rand_next(seed)) ? 0 : 1;
    p.set_u8(2, drift::frame_slot(ps, 66, frame));
    drifting_puff_fill(p, seed, c, size, growth, position);
    return true;
}

void particle_type66_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    p.set_angle(wrapping_cast<uint8_t>(p.angle() + 1));
    drift::set_hf(p, 12, drift::hf(p, 12) + drift::hf(p, kPuffGrowth));
    drift::add_xyz(p, 16, 32);
    drift::stepped_fade(ps, slot, 2);
}

}  // namespace qz::game
