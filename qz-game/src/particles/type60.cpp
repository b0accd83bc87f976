/*
 * Spawns and moves a glow that has a velocity and fades out as its life runs down. With the follow
 * flag set, the velocity builds up in a stored offset from the hero; otherwise it is added
 * straight to the position. Each update moves the glow, tests the world bounds, counts the life
 * down and then rescales the alpha, in that order, stopping as soon as the slot is released.
 */
#include "qz-game/src/particles/type60.hpp"

#include <algorithm>

#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/drift_kit.hpp"

namespace qz::game {

namespace {

// +48 the offset from the hero (x, y, z), +60 the follow flag.
constexpr uint32_t kMovingGlowOffset = 48;
constexpr uint32_t kMovingGlowFollow = 60;

}  // namespace

std::pair<bool, uint32_t> particle_type60_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                const Ps2Vec& velocity, const Type60Params& params) {
    if (!drift::inside_world(position)) return {false, kParticlePoolSize};
    const auto [ok, slot] = smoke::take_slot(ps, 60);
    if (!ok) return {false, kParticlePoolSize};
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 53));
    p.set_u8(3, 72);
    p.set_u32(4, params.colour);
    p.set_u8(8, params.rotation);
    p.set_u8(9, 33);
    p.set_frames(params.frames);
    drift::set_hf(p, 12, size.to_host() * drift::kRecordUnits);
    p.set_vec4(16, position);
    p.set_vec4(32, velocity);
    if (params.follow == 1) {
        const Ps2Float from[3] = {position.x, position.y, position.z};
        for (uint32_t k = 0; k < 3; ++k)
            drift::set_hf(p, kMovingGlowOffset + 4 * k, at(from, k).to_host() - at(ps.hero_point, k).to_host());
    }
    p.set_u32(kMovingGlowFollow, params.follow);
    return {true, slot};
}

void particle_type60_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    if (p.u32(kMovingGlowFollow) == 1) {
        for (uint32_t k = 0; k < 3; ++k) {
            const float hero = at(ps.hero_point, k).to_host();
            // The step goes into the offset, so travel survives the hero's own movement. With hero
            // 100, offset 3 and velocity 0.5 the glow goes to 103.5 and the offset becomes 3.5; if
            // the hero is then at 110, the next tick gives 114.
            const float moved = drift::hf(p, kMovingGlowOffset + 4 * k) + hero + drift::hf(p, 32 + 4 * k);
            drift::set_hf(p, 16 + 4 * k, moved);
            drift::set_hf(p, kMovingGlowOffset + 4 * k, moved - hero);
        }
    } else {
        drift::add_xyz(p, 16, 32);
    }
    // Tested on the moved position. The return keeps a slot just released from being counted down
    // and recoloured.
    if (!drift::inside_world(p)) {
        smoke::release(ps, slot);
        return;
    }
    // Read before the countdown, since the ratio below needs the count this tick began with. That
    // ratio divides by g - 1, so it relies on the countdown having released a glow whose g is 1.
    const int32_t g = std::max<int32_t>(p.frames(), 1);
    if (smoke::count_down_releases(ps, slot)) return;
    // Each tick scales the alpha already left, and the ratios telescope to a straight line: from g
    // = 5 they are 3/4, 2/3, 1/2 and 0, leaving 3/4, 1/2, 1/4 and none of the starting alpha.
    const float t =
        static_cast<float>(wrapping_cast<int16_t>(g - 2)) / static_cast<float>(wrapping_cast<int16_t>(g - 1));
    const uint32_t c = p.colour();
    // Both ends share the same colour bits and differ only in the top byte, so the blend changes
    // alpha alone.
    p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(t), c & 0x00FFFFFFu, c));
}

bool GameParticleRoutines::particle_type60_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                    const Ps2Vec& velocity, const std::array<int32_t, 4>& ints) {
    const Type60Params params{wrapping_cast<uint32_t>(at(ints, 0)), wrapping_cast<int16_t>(at(ints, 1)),
                              wrapping_cast<uint8_t>(at(ints, 2)), wrapping_cast<uint32_t>(at(ints, 3))};
    return qz::game::particle_type60_spawn(ps, size, position, velocity, params).first;
}

}  // namespace qz::game
