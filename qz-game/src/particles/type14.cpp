/*
 * Keeps a glow just in front of the moby it is tied to, or fades it out in place once its flag is
 * set. While the flag is clear no frames are counted, so the glow lasts until its owner acts.
 */
#include "qz-game/src/particles/type14.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/particles/drift_kit.hpp"

namespace qz::game {

namespace {

// +32 the spin step, +36 the fade flag, +40 the moby key.
constexpr uint32_t kPinSpin = 32;
constexpr uint32_t kPinFade = 36;
constexpr uint32_t kPinKey = 40;

// The moby the glow names: its snapshot, or none for key 0, a record of
// another type or a freed one.
const ParticleMobySnapshot* pinned_glow_moby(const ParticleSystem& ps, const Particle& p) {
    const uint32_t key = p.u32(kPinKey);
    if (p.type() != 14 || p.is_free() || key == 0) return nullptr;
    // The key is the moby number plus one, which frees 0 to mean none: key 5 names moby 4.
    const uint64_t moby = uint64_t{key} - 1;
    if (!ps.moby_snapshots.contains(moby)) return nullptr;
    return &ps.moby_snapshots.at(moby);
}

}  // namespace

void particle_type14_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const ParticleMobySnapshot* moby = pinned_glow_moby(ps, p);
    drift::turn_by(p, kPinSpin);
    // Nothing here loads the frame counter, so it has to be set along with the flag. With n = 6, 3
    // frames left give an alpha of 63.5 before conversion.
    if (p.u32(kPinFade) != 0) {
        const int32_t n = scaled_frame_count(ps, 6);
        if (smoke::count_down_releases(ps, slot)) return;
        const float alpha = 127.0f / static_cast<float>(n) * static_cast<float>(p.frames());
        p.set_u32(4, static_cast<uint32_t>(smoke::byte_of(alpha)) << 24 | 0x00FFFFFFu);
        return;
    }
    // Without a snapshot the glow stays where it was last placed.
    if (moby == nullptr) return;
    std::array<float, 3> t{}, d{};
    for (uint32_t k = 0; k < 3; ++k) {
        at(t, k) = at(moby->position, k).to_host();
        at(d, k) = at(ps.view_position, k).to_host() - at(t, k);
    }
    const float length = host::sqrt_f32(d[2] * d[2] + (d[1] * d[1] + d[0] * d[0]));
    for (uint32_t k = 0; k < 3; ++k) {
        // Scales the offset to the viewer down to length 0.01; a viewer 5 units off gives a factor
        // of 0.002. At zero length the moby's own position is used, which avoids dividing by zero.
        const float v = length == 0 ? at(t, k) : at(t, k) + at(d, k) * (0.01f / length);
        drift::set_hf(p, 16 + 4 * k, v);
    }
}

}  // namespace qz::game
