/*
 * Spawns and advances a drifting, turning sprite whose alpha rises, reverses once it reaches a
 * peak and then sinks until the slot is released. The spawn draws offset, colour, alpha and size
 * in a fixed order from the shared seed, so moving a draw changes the values after it. The update
 * keeps alpha, phase and direction as fractions in the record and turns them into the drawn bytes
 * on each tick.
 */
#include "qz-game/src/particles/type28.hpp"

#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +36 the alpha fraction, +40 the phase, +44 the direction, +48 the velocity.
constexpr uint32_t kSlow28Alpha = 36;
constexpr uint32_t kSlow28Phase = 40;
constexpr uint32_t kSlow28Direction = 44;
constexpr uint32_t kSlow28Velocity = 48;

float slow28_draw(uint32_t& seed, float a, float b) {
    return ps2_rand_float(seed, Ps2Float::from_host(a), Ps2Float::from_host(b)).to_host();
}

}  // namespace

std::pair<bool, uint32_t> particle_type28_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float spread,
                                                const Ps2Vec& position, const Type28Frame& frame) {
    const auto [ok, slot] = smoke::take_slot(ps, 28);
    if (!ok) return {false, kParticlePoolSize};
    const float c = slow28_draw(seed, -0.03f, 0.03f);
    const float d = slow28_draw(seed, -0.03f, 0.03f);
    const bool framed = frame.flag != 0;
    // Without a frame the two draws shift x and y directly; with one they scale the axes a and b.
    std::array<float, 3> offset{c, d, 0.0f};
    if (framed) {
        for (uint32_t k = 0; k < 3; ++k) at(offset, k) = at(frame.a, k).to_host() * c + at(frame.b, k).to_host() * d;
    }
    // Each channel is bounded by the one before it, and the bumps from 0 to 1 keep the next
    // remainder from dividing by zero. If red is 95 and green's remainder is 70, the mask makes
    // green 6 and blue falls in 0 to 5.
    uint32_t red = (rand_next(seed) & 0x7FFFFFFFu) % 96u;
    if (red == 0) red = 1;
    uint32_t green = ((rand_next(seed) & 0x7FFFFFFFu) % red) & 0x3Fu;
    if (green == 0) green = 1;
    const uint32_t blue = (rand_next(seed) & 0x7FFFFFFFu) % green;
    // No channel can carry into its neighbour: red ends in 144 to 238, green in 144 to 206, blue
    // in 111 to 158. The alpha byte stays 0 until the first update that survives its checks.
    const uint32_t colour = (red + 0x8Fu) | (green + 0x8Fu) << 8 | (blue + (blue >= 48 ? 0x3Fu : 0x6Fu)) << 16;
    const float alpha = slow28_draw(seed, 0.0f, 0.022345601f) + 0.00001f;
    const Ps2Float size = ps2_rand_float(seed, Ps2Float::from_host(10080.0f), Ps2Float::from_host(19950.0f));
    const float w = spread.to_host();
    std::array<float, 3> velocity{};
    if (framed) {
        // The framed velocity is computed without draws, so this path makes two fewer than the
        // other.
        for (uint32_t k = 0; k < 3; ++k)
            at(velocity, k) = at(frame.a, k).to_host() * w + at(frame.c, k).to_host() * -0.0025f;
    } else {
        velocity[0] = slow28_draw(seed, -w, w);
        velocity[1] = slow28_draw(seed, -w, w);
        velocity[2] = -0.0025f;
    }
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 28));
    p.set_u8(3, 72);
    p.set_u32(4, colour);
    p.set_u16(8, 0x4400);
    p.set_frames(wrapping_cast<int16_t>(scaled_frame_count(ps, 252)));
    p.set_f32(12, size);
    drift::set_hf(p, 16, position.x.to_host() + offset[0]);
    drift::set_hf(p, 20, position.y.to_host() + offset[1]);
    drift::set_hf(p, 24, position.z.to_host() + offset[2] - 0.05f);
    p.set_f32(28, position.w);
    drift::set_hf(p, kSlow28Alpha, alpha);
    drift::set_hf(p, kSlow28Phase, 0.0f);
    drift::set_hf(p, kSlow28Direction, 1.0f);
    for (uint32_t k = 0; k < 3; ++k) drift::set_hf(p, kSlow28Velocity + 4 * k, at(velocity, k));
    return {true, slot};
}

void particle_type28_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const float direction = drift::hf(p, kSlow28Direction);
    const float e = 0.007f * direction;
    float alpha = drift::hf(p, kSlow28Alpha);
    // A falling alpha drops 0.007 a tick down to about 0.03, then 0.0014 a tick while the size
    // gains a second 5460.
    if (direction > 0 || alpha > 0.03f) {
        alpha = alpha + e;
    } else {
        drift::set_hf(p, 12, drift::hf(p, 12) + 5460.0f);
        alpha = alpha + 0.2f * e;
    }
    // This also decides the first tick: a start of 0.01 becomes 0.017 and is released, while 0.02
    // becomes 0.027 and lives.
    if (alpha <= 0.0244f) {
        smoke::release(ps, slot);
        return;
    }
    if (smoke::count_down_releases(ps, slot)) return;
    // Undoing the step keeps the stored alpha under the peak: 0.114 would become 0.121, so 0.114
    // is kept and the next tick falls.
    if (alpha >= 0.12f) {
        drift::set_hf(p, kSlow28Direction, -direction);
        alpha = alpha - e;
    }
    drift::set_hf(p, kSlow28Alpha, alpha);
    p.set_u8(7, smoke::byte_of(alpha * 255.0f));
    float phase = drift::hf(p, kSlow28Phase) + 0.002f;
    if (phase > 1.0f) phase = phase - 1.0f;
    drift::set_hf(p, kSlow28Phase, phase);
    p.set_angle(smoke::byte_of(phase * 255.0f));
    drift::set_hf(p, 12, drift::hf(p, 12) + 5460.0f);
    drift::add_xyz(p, 16, kSlow28Velocity);
}

}  // namespace qz::game
