/*
 * Shows a slowly turning, growing and sinking glow whose alpha rises once and then falls to
 * nothing. The spawn scatters it around a point along three given axes and leaves it with zero
 * alpha; the first update gives it a visible one. The stored direction carries the rise or fall
 * between updates. The slot is released when the alpha is used up or the frames run out, whichever
 * comes first.
 */
#include "qz-game/src/particles/type18.hpp"

#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +36 the alpha fraction, +40 the phase, +44 the alpha direction.
constexpr uint32_t kPulse18Alpha = 36;
constexpr uint32_t kPulse18Phase = 40;
constexpr uint32_t kPulse18Direction = 44;

float pulse18_draw(uint32_t& seed, float a, float b) {
    return ps2_rand_float(seed, Ps2Float::from_host(a), Ps2Float::from_host(b)).to_host();
}

}  // namespace

bool particle_type18_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position,
                           const std::array<Ps2Vec, 3>& basis) {
    const auto [ok, slot] = smoke::take_slot(ps, 18);
    if (!ok) return false;
    // The draws start only once a slot is held, so a failed spawn leaves the seed as it was. Their
    // order fixes which axis gets which value.
    const float c = pulse18_draw(seed, -0.1f, 0.1f);
    const float d = pulse18_draw(seed, -0.3f, 0.3f);
    const float g = pulse18_draw(seed, -0.3f, 0.3f);
    const uint32_t s = rand_next(seed);
    const Ps2Float size = ps2_rand_float(seed, Ps2Float::from_host(27993.002f), Ps2Float::from_host(49980.0f));
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 18));
    p.set_u8(3, 72);
    p.set_u32(4, 0x00806040u);
    p.set_u8(8, wrapping_cast<uint8_t>(s));
    p.set_u8(9, 68);
    p.set_frames(wrapping_cast<int16_t>(scaled_frame_count(ps, 210)));
    p.set_f32(12, size);
    const Ps2Vec& a = at(basis, 0);
    const Ps2Vec& b = at(basis, 1);
    const Ps2Vec& e = at(basis, 2);
    for (uint32_t k = 0; k < 3; ++k) {
        // The offset is at most 0.1 along the first axis and 0.3 along the other two, times the
        // length of each axis.
        const float v = position[static_cast<int>(k)].to_host() + a[static_cast<int>(k)].to_host() * c +
                        b[static_cast<int>(k)].to_host() * d + e[static_cast<int>(k)].to_host() * g;
        drift::set_hf(p, 16 + 4 * k, v);
    }
    p.set_f32(28, position.w);
    drift::set_hf(p, kPulse18Alpha, 0.08f);
    drift::set_hf(p, kPulse18Phase, 0.0f);
    drift::set_hf(p, kPulse18Direction, 1.0f);
    return true;
}

void particle_type18_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const float direction = drift::hf(p, kPulse18Direction);
    const float step = 0.013f * direction;
    float alpha = drift::hf(p, kPulse18Alpha) + step;
    // Only a falling alpha gets here. From 0.08 the eleventh step reaches 0.223 and turns back at
    // 0.21; the seventeenth step down from there passes zero.
    if (!(alpha > 0)) {
        smoke::release(ps, slot);
        return;
    }
    if (smoke::count_down_releases(ps, slot)) return;
    if (alpha >= 0.22f) {
        drift::set_hf(p, kPulse18Direction, -direction);
        // Undoes this update's step, so the stored alpha stays below 0.22 and the turn happens
        // only once.
        alpha = alpha - step;
    }
    drift::set_hf(p, kPulse18Alpha, alpha);
    drift::set_hf(p, 12, drift::hf(p, 12) + 8190.0f);
    // Byte 7 is the top byte of the colour word at +4, so the colour set at spawn stays as it is.
    p.set_u8(7, smoke::byte_of(alpha * 255.0f));
    float phase = drift::hf(p, kPulse18Phase) + 0.012f;
    // Keeps the phase within one turn, which takes about 83 updates at 0.012 each.
    if (phase > 1.0f) phase = phase - 1.0f;
    drift::set_hf(p, kPulse18Phase, phase);
    p.set_angle(smoke::byte_of(phase * 255.0f));
    drift::set_hf(p, 24, drift::hf(p, 24) - 0.02f);
}

}  // namespace qz::game
