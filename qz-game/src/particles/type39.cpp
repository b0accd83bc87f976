/*
 * Advances a looping texture animation on a glow that follows a moby. It reads the key and step
 * from the record, writes the drawn fields and checks for the end last, so the final tick is still
 * written.
 */
#include "qz-game/src/particles/type39.hpp"

#include "qz-game/src/particles/drift_kit.hpp"

namespace qz::game {

namespace {

// +36 the moby key, +40 the animation step.
constexpr uint32_t kAnimKey = 36;
constexpr uint32_t kAnimStep = 40;

const ParticleMobySnapshot* animated_glow_moby(const ParticleSystem& ps, const Particle& p) {
    const uint32_t key = p.u32(kAnimKey);
    // Key 0 means no moby. On a null result the update keeps the old position and goes on
    // animating.
    if (p.type() != 39 || p.is_free() || key == 0) return nullptr;
    const uint64_t moby = uint64_t{key} - 1;
    if (!ps.moby_snapshots.contains(moby)) return nullptr;
    return &ps.moby_snapshots.at(moby);
}

}  // namespace

void particle_type39_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const ParticleMobySnapshot* moby = animated_glow_moby(ps, p);
    const int32_t step = p.i32(kAnimStep);
    const std::optional<uint8_t> frame =
        step < 0 ? std::nullopt : particle_texture_frame(ps, 39, static_cast<uint64_t>(step / 2));
    p.set_u8(2, frame.value_or(0));
    drift::set_hf(p, 12, 140000.0f);
    p.set_u32(4, 0x20FFFF20u);
    p.set_angle(wrapping_cast<uint8_t>(p.angle() + 1u));
    if (moby != nullptr) p.set_vec3(16, moby->position);
    const int32_t next = wrapping_add(step, 1);
    // Steps run from 0 to 30; halved, they hold frames 0 to 14 for two ticks and frame 15 for one.
    p.set_i32(kAnimStep, next == 31 ? 0 : next);
    if (p.frames_u16() == 0) smoke::release(ps, slot);
}

}  // namespace qz::game
