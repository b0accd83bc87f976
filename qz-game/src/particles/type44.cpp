/*
 * Copies a caller's puff description into a pool record and runs it on a frame count that falls.
 * Spawn adapts the spin, growth and drag to the system's time scale once, so updates apply them as
 * stored. Each update first counts down, then rebuilds the colour from the kept bytes and moves
 * the puff by its velocity plus the shared wind.
 */
#include "qz-game/src/particles/type44.hpp"

#include "qz-game/src/particles/smoke_kit.hpp"

namespace qz::game {

namespace {

// +44 the drift, +48 the spin byte (+49 to +51 the colour bytes), +52 the
// growth, +56 the drag, +60 the total frames, +62 the peak alpha.
constexpr uint32_t kType44Drift = 44;
constexpr uint32_t kType44Growth = 52;
constexpr uint32_t kType44Drag = 56;

}  // namespace

std::pair<bool, uint32_t> particle_type44_spawn(ParticleSystem& ps, const Type44Params& params, uint8_t angle) {
    const auto [ok, slot] = smoke::take_slot(ps, 44);
    if (!ok) return {false, kParticlePoolSize};
    const float s = ps.time_scale.to_host();
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 44));
    p.set_u8(3, 72);
    p.set_u32(4, (params.colour & 0x00FFFFFFu) | uint32_t{wrapping_cast<uint8_t>(params.alpha)} << 24);
    p.set_u8(8, angle);
    p.set_u8(9, 68);
    p.set_frames(params.frames);
    p.set_f32(12, params.size);
    p.set_vec3(16, params.position);
    p.set_f32(28, params.fourth);
    p.set_vec3(32, params.velocity);
    p.set_f32(kType44Drift, params.drift);
    p.set_u8(48, smoke::byte_of(static_cast<float>(params.spin) * s));
    for (uint32_t k = 0; k < 3; ++k) p.set_u8(49 + k, wrapping_cast<uint8_t>(params.colour >> (8 * k)));
    smoke::set_hf(p, kType44Growth, s * params.growth.to_host());
    // Only the distance of the drag from 1 is scaled: a drag of 0.9 at time scale 0.5 becomes
    // 0.95, and a drag of 1 stays 1 at every scale.
    smoke::set_hf(p, kType44Drag, s * (params.drag.to_host() - 1.0f) + 1.0f);
    p.set_i16(60, params.frames);
    p.set_i16(62, wrapping_cast<int16_t>(params.alpha));
    return {true, slot};
}

void particle_type44_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    // A true result means the slot has been released, so the record must not be worked on further.
    if (smoke::count_down_releases(ps, slot)) return;
    Particle& p = at(ps.particles, slot);
    const int16_t f = p.frames(), total = p.i16(60);
    // With 10 of 40 frames left and a peak of 80 the alpha is 20. The test for a zero total avoids
    // dividing by it.
    const uint8_t alpha =
        total != 0 ? smoke::byte_of(static_cast<float>(f) / static_cast<float>(total) * static_cast<float>(p.i16(62)))
                   : uint8_t{0};
    p.set_u32(4, uint32_t{alpha} << 24 | uint32_t{p.u8(51)} << 16 | uint32_t{p.u8(50)} << 8 | p.u8(49));

    const float drag = smoke::hf(p, kType44Drag);
    // The old velocity is saved because the position below moves by it, not by the damped one.
    const std::array<float, 3> v = {smoke::hf(p, 32), smoke::hf(p, 36), smoke::hf(p, 40)};
    smoke::set_hf(p, 32, v[0] * drag);
    smoke::set_hf(p, 36, v[1] * drag);
    // The drift comes off before the drag is applied, so a positive drift pushes the puff towards
    // lower z.
    smoke::set_hf(p, 40, (v[2] - smoke::hf(p, kType44Drift)) * drag);
    p.set_u8(8, wrapping_cast<uint8_t>(p.u8(8) + p.u8(48)));

    smoke::set_hf(p, 12, smoke::hf(p, 12) + smoke::hf(p, kType44Growth));
    const std::array<float, 3> wind = {ps.hero_vec3.x.to_host(), ps.hero_vec3.y.to_host(), ps.hero_vec3.z.to_host()};
    for (uint32_t k = 0; k < 3; ++k)
        smoke::set_hf(p, 16 + 4 * k, smoke::hf(p, 16 + 4 * k) + at(v, k) + at(wind, k));
}

}  // namespace qz::game
