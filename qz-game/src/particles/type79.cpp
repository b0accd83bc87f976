/*
 * Runs two short-lived effects that share a texture slot and fade by blending their own stored
 * colour a little further on each update. The glow's reference word decides its path: when set,
 * its offset advances and the position is rebuilt from the moby's snapshot; when zero, the
 * position itself advances. The flash stays in place, and its mode word picks its size decay and
 * target colour. In both updates the countdown comes before the blend, so a released slot is not
 * written again.
 */
#include "qz-game/src/particles/type79.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +32 the mode.
constexpr uint32_t kFlashMode = 32;

// In mode 0 the top byte is 0x60 at spawn and in the target, so only the lower three bytes change.
// In the other modes it goes from 0x80 down to 0x30 while the lower bytes rise to 0xFF.
uint32_t flash_target(uint32_t mode) { return mode != 0 ? 0x30FFFFFFu : 0x603F1008u; }

}  // namespace

bool particle_type79_spawn(ParticleSystem& ps, uint32_t& seed, const Type79Link& link, const Ps2Vec& position,
                           const std::array<float, 3>& velocity) {
    const uint32_t s1 = rand_next(seed);
    const uint32_t s2 = rand_next(seed);
    // The draw gives 2 to 6 before frame scaling. The mask keeps n at 255 or less, so a free
    // glow's 4 x n is at most 1020 and fits the 16-bit count.
    const int32_t n = scaled_frame_count(ps, static_cast<int32_t>(rand_field15(s1) % 5 + 2)) & 0xFF;
    const auto [ok, slot] = smoke::take_slot(ps, 79);
    if (!ok) return false;
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 53));
    p.set_u8(3, 72);
    p.set_u32(4, 0x604040FFu);
    p.set_u8(8, wrapping_cast<uint8_t>(rand_field15(s2) % 255));
    p.set_u8(9, 33);
    p.set_frames(wrapping_cast<int16_t>(link.has_moby ? n : 4 * n));
    drift::set_hf(p, 12, 42000.0f);
    p.set_vec4(16, position);
    // The offset is the start point less the moby's position, so adding the moby back in update
    // gives the start point plus the velocity steps and the moby's own movement. A free glow
    // leaves these words unwritten, and update does not use them for it.
    if (link.has_moby) {
        const std::array<float, 3> from{position.x.to_host(), position.y.to_host(), position.z.to_host()};
        for (uint32_t k = 0; k < 3; ++k)
            drift::set_hf(p, glow79::kOffset + 4 * k, at(from, k) - at(link.position, k));
    }
    for (uint32_t k = 0; k < 3; ++k) drift::set_hf(p, glow79::kVelocity + 4 * k, at(velocity, k));
    p.set_u32(glow79::kReference, link.has_moby ? wrapping_add(link.moby, 1u) : 0u);
    return true;
}

void particle_type79_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const uint32_t reference = p.u32(glow79::kReference);
    const bool linked = p.type() == 79 && !p.is_free() && reference != 0;
    if (linked) {
        drift::add_xyz(p, glow79::kOffset, glow79::kVelocity);
        const uint64_t moby = uint64_t{reference} - 1;
        // The offset has already advanced at this point. Without a snapshot the position keeps its
        // last value, and it takes in the missed steps once a snapshot is there again.
        if (ps.moby_snapshots.contains(moby)) {
            const ParticleMobySnapshot& s = ps.moby_snapshots.at(moby);
            for (uint32_t k = 0; k < 3; ++k)
                drift::set_hf(p, 16 + 4 * k, at(s.position, k).to_host() + drift::hf(p, glow79::kOffset + 4 * k));
        }
    } else {
        drift::add_xyz(p, 16, glow79::kVelocity);
    }
    if (smoke::count_down_releases(ps, slot)) return;
    const int32_t c = p.frames();
    // The factors multiply to an even ramp: for c = 4, 3, 2, 1 they are 3/4, 2/3, 1/2 and 0, with
    // running products 3/4, 1/2, 1/4 and 0. A linked glow's target keeps its lower three colour
    // bytes and clears only the top one; a free glow's target is 0 throughout.
    const float t = static_cast<float>(c - 1) / static_cast<float>(c);
    const uint32_t colour = p.colour();
    p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(t), linked ? colour & 0x00FFFFFFu : 0u, colour));
}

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
    // Mode 0 with age 5 leaves n = 10, so t is 0.9. At age 0 the start colour is used unblended.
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
    // Read before the countdown, which is why the blend below uses g - 2 over g - 1 where type 79,
    // reading afterwards, uses c - 1 over c. With g = 10, t is 8/9.
    const int32_t g = std::max<int32_t>(p.frames(), 1);
    if (smoke::count_down_releases(ps, slot)) return;
    const uint32_t mode = p.u32(kFlashMode);
    // The decay compounds on the stored size: in mode 0, 630000 becomes 598500 after one update.
    drift::set_hf(p, 12, drift::hf(p, 12) * (mode != 0 ? 0.99f : 0.95f));
    const float t =
        static_cast<float>(wrapping_cast<int16_t>(g - 2)) / static_cast<float>(wrapping_cast<int16_t>(g - 1));
    p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(t), flash_target(mode), p.colour()));
}

}  // namespace qz::game

namespace qz::game {

void GameParticleRoutines::particle_type79_spawn(ParticleSystem& ps, uint32_t& seed,
                                                    const std::optional<ParticleSource>& source,
                                                    const ParticleWords& first, const ParticleWords& second) {
    // Without a source the link keeps its defaults and the glow is free. The words are
    // reinterpreted as float bits, not converted as integers; of the second group only the first
    // three are used.
    Type79Link link;
    if (source) {
        link.has_moby = true;
        link.moby = wrapping_cast<uint32_t>(source->slot);
        link.position = {source->position.x.to_host(), source->position.y.to_host(), source->position.z.to_host()};
    }
    const Ps2Vec position{Ps2Float::from_bits(first[0]), Ps2Float::from_bits(first[1]), Ps2Float::from_bits(first[2]),
                          Ps2Float::from_bits(first[3])};
    const std::array<float, 3> velocity{std::bit_cast<float>(second[0]), std::bit_cast<float>(second[1]),
                                        std::bit_cast<float>(second[2])};
    qz::game::particle_type79_spawn(ps, seed, link, position, velocity);
}

}  // namespace qz::game
