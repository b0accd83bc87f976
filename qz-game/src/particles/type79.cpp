#include "qz-game/src/particles/type79.hpp"

#include <algorithm>

#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +32 the mode.
constexpr uint32_t kFlashMode = 32;

uint32_t flash_target(uint32_t mode) { return mode != 0 ? 0x30FFFFFFu : 0x603F1008u; }

}  // namespace

bool particle_type80_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position, uint32_t mode, int32_t age) {
    const int32_t n = strict_sub(mode == 0 ? 15 : 5, age);
    if (n < 0) return false;
    const auto [ok, slot] = smoke::take_slot(ps, 80);
    if (!ok) return false;
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 53));
    p.set_u8(3, mode != 0 ? 68 : 72);
    uint32_t colour = mode != 0 ? 0x80D0A080u : 0x60FF3020u;
    if (age != 0) {
        const float t = static_cast<float>(n - 1) / static_cast<float>(n);
        colour = rgba_lerp_ps2(Ps2Float::from_host(t), flash_target(mode), colour);
    }
    p.set_u32(4, colour);
    p.set_u8(8, wrapping_cast<uint8_t>(rand_field15(rand_next(seed)) % 255));
    p.set_u8(9, 113);
    p.set_frames(wrapping_cast<int16_t>(n));
    drift::set_hf(p, 12, mode != 0 ? 420000.0f : 630000.0f);
    p.set_vec4(16, position);
    p.set_u32(kFlashMode, mode);
    return true;
}

void particle_type80_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    if (!drift::inside_world(p)) {
        smoke::release(ps, slot);
        return;
    }
    const int32_t g = std::max<int32_t>(p.frames(), 1);
    if (smoke::count_down_releases(ps, slot)) return;
    const uint32_t mode = p.u32(kFlashMode);
    drift::set_hf(p, 12, drift::hf(p, 12) * (mode != 0 ? 0.99f : 0.95f));
    const float t =
        static_cast<float>(wrapping_cast<int16_t>(g - 2)) / static_cast<float>(wrapping_cast<int16_t>(g - 1));
    p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(t), flash_target(mode), p.colour()));
}

}  // namespace qz::game
