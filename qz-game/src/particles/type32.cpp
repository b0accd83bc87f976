/*
 * Spawns and advances a glow that follows a moby through one rise and fall of its alpha. The spawn
 * leaves the glow invisible, with a key for the moby and full colour fractions; the update fetches
 * the moby's position and scale, steps alpha, colour and phase, and packs them into the drawn
 * bytes. It has no frame counter: a missing entry or an alpha below zero ends it.
 */
#include "qz-game/src/particles/type32.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +32 the moby key, +36 the alpha fraction, +40 its step, +44 the phase,
// +48 to +56 the red, green and blue fractions.
constexpr uint32_t kPulseKey = 32;
constexpr uint32_t kPulseAlpha = 36;
constexpr uint32_t kPulseStep = 40;
constexpr uint32_t kPulsePhase = 44;
constexpr uint32_t kPulseRed = 48;

}  // namespace

bool particle_type32_spawn(ParticleSystem& ps, uint32_t& seed, int32_t moby, const Ps2Vec& position) {
    const auto [ok, slot] = smoke::take_slot(ps, 32);
    if (!ok) return false;
    const Ps2Float phase = ps2_rand_float(seed, ps2::kZero, ps2::kOne);
    // The bounds are equal, but the call still advances the seed, so removing it would shift later
    // draws.
    const Ps2Float size = ps2_rand_float(seed, Ps2Float::from_host(50000.0f), Ps2Float::from_host(50000.0f));
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 8));
    p.set_u8(3, 72);
    p.set_u32(4, 0x00FFFFFFu);
    p.set_u8(8, smoke::byte_of(phase.to_host() * 255.0f));
    p.set_u8(9, 68);
    p.set_f32(12, size);
    p.set_vec4(16, position);
    p.set_u32(kPulseKey, wrapping_add(std::bit_cast<uint32_t>(moby), 1u));
    drift::set_hf(p, kPulseAlpha, 0.0f);
    drift::set_hf(p, kPulseStep, 0.016f);
    p.set_f32(kPulsePhase, phase);
    for (uint32_t k = 0; k < 3; ++k) drift::set_hf(p, kPulseRed + 4 * k, 1.0f);
    return true;
}

void particle_type32_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const uint32_t key = p.u32(kPulseKey);
    // For key 0 this wraps to the largest uint64; the test below rejects that key before either
    // iterator is used.
    const uint64_t moby = uint64_t{key} - 1;
    const auto position = key == 0 ? ps.moby_positions.end() : ps.moby_positions.find(moby);
    const auto scale = ps.moby_scales.find(moby);
    if (key == 0 || position == ps.moby_positions.end() || ps.moby_scales.empty() || scale == ps.moby_scales.end()) {
        smoke::release(ps, slot);
        return;
    }
    for (uint32_t k = 0; k < 3; ++k) p.set_f32(16 + 4 * k, at(position->second, k));
    const float step = drift::hf(p, kPulseStep);
    float alpha = drift::hf(p, kPulseAlpha) + step;
    if (alpha < 0) {
        smoke::release(ps, slot);
        return;
    }
    // Alpha climbs by 0.016 to about 0.592; the next step would pass 0.6, so the sign flips and
    // 0.592 is kept for one more tick. The fall takes about as long as the climb.
    if (alpha > 0.6f) {
        drift::set_hf(p, kPulseStep, -step);
        alpha = alpha - step;
    }
    drift::set_hf(p, kPulseAlpha, alpha);
    static constexpr float kCooling[3] = {0.0174f, 0.01446f, 0.0015f};
    uint32_t colour = static_cast<uint32_t>(smoke::byte_of(alpha * 255.0f)) << 24;
    for (uint32_t k = 0; k < 3; ++k) {
        // Red reaches 0 after about 58 ticks and green after about 70, while blue has lost little
        // by then, so the glow turns from white to blue. The clamp stops the fractions at 0.
        const float v = std::max(drift::hf(p, kPulseRed + 4 * k) - at(kCooling, k), 0.0f);
        drift::set_hf(p, kPulseRed + 4 * k, v);
        colour |= static_cast<uint32_t>(smoke::byte_of(v * 255.0f)) << (8 * k);
    }
    p.set_u32(4, colour);
    float phase = drift::hf(p, kPulsePhase) + 0.0011f;
    if (phase > 1.0f) phase = phase - 1.0f;
    drift::set_hf(p, kPulsePhase, phase);
    p.set_angle(smoke::byte_of(phase * 255.0f));
    // The size is recomputed from the current scale, replacing the spawn's value: a scale of 0.02
    // gives 110000.
    drift::set_hf(p, 12, scale->second.to_host() * 100000.0f * 30.0f + 50000.0f);
}

}  // namespace qz::game
