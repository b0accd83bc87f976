/*
 * Spawns a glow and recomputes its colour and size each tick from the share of life left. The
 * spawn stores both ends of the blend and 1 / n in the record; the update works from those and the
 * frame counter, not from its own last result, so rounding does not build up. The one draw on the
 * shared seed is made only after a slot is taken.
 */
#include "qz-game/src/particles/type52.hpp"

#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +32 the start size, +36 the end size (world units), +40 colour A, +44
// colour B, +48 1 / n.
constexpr uint32_t kGlowStart = 32;
constexpr uint32_t kGlowEnd = 36;
constexpr uint32_t kGlowColourA = 40;
constexpr uint32_t kGlowColourB = 44;
constexpr uint32_t kGlowRate = 48;

}  // namespace

bool particle_type52_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float start_size, Ps2Float end_size,
                           const Ps2Vec& position, uint32_t colour_a, uint32_t colour_b, int32_t frames) {
    const auto [ok, slot] = smoke::take_slot(ps, 52);
    if (!ok) return false;
    const uint32_t s1 = rand_next(seed);
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 1);
    p.set_u8(2, particle_texture_slot(ps, 52));
    p.set_u8(3, 68);
    p.set_u32(4, colour_a);
    p.set_u8(8, wrapping_cast<uint8_t>(rand_field15(s1) % 255));
    p.set_u8(9, 36);
    p.set_frames(wrapping_cast<int16_t>(frames));
    drift::set_hf(p, 12, start_size.to_host() * drift::kRecordUnits);
    p.set_f32(16, position.x);
    p.set_f32(20, position.y);
    drift::set_hf(p, 24, position.z.to_host() + 0.05f);
    p.set_f32(28, position.w);
    p.set_f32(kGlowStart, start_size);
    p.set_f32(kGlowEnd, end_size);
    p.set_u32(kGlowColourA, colour_a);
    p.set_u32(kGlowColourB, colour_b);
    // Lets each update get the share of life left by a multiplication: n = 20 with 5 frames left
    // gives 0.25.
    drift::set_hf(p, kGlowRate, 1.0f / static_cast<float>(frames));
    return true;
}

void particle_type52_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    if (smoke::count_down_releases(ps, slot)) return;
    Particle& p = at(ps.particles, slot);
    const float e = static_cast<float>(p.frames()) * drift::hf(p, kGlowRate);
    p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(e), p.u32(kGlowColourB), p.u32(kGlowColourA)));
    const float start = drift::hf(p, kGlowStart), end = drift::hf(p, kGlowEnd);
    // With start 2, end 1 and e = 0.25 the size is 1.25 world units before scaling; at e = 0 it is
    // the end size.
    drift::set_hf(p, 12, ((start - end) * e + end) * drift::kRecordUnits);
}

bool GameParticleRoutines::particle_type52_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float start_size,
                                                    Ps2Float end_size, const Ps2Vec& position, uint32_t colour,
                                                    uint32_t second_colour, int32_t life) {
    // The qualified name is needed: inside the member the bare name finds the member itself, which
    // would then call itself without end.
    return qz::game::particle_type52_spawn(ps, seed, start_size, end_size, position, colour, second_colour, life);
}

}  // namespace qz::game
