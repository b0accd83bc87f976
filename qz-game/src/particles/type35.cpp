/*
 * Spawns and advances a falling drop that ends in a splash or a fade. The spawn stores a mode, a
 * frame count, a fade height and a random gravity. The update computes the next position first,
 * tests the path to it against water or ground as the mode asks, and moves the drop only if
 * nothing was met. Splashes are particles of other types, spawned from the same pool and seed.
 */
#include "qz-game/src/particles/type35.hpp"

#include <array>
#include <bit>

#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/particles/type45.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +48 the mode, +52 the frames before the fade, +56 the fade height, +60 the
// gravity per tick.
constexpr uint32_t kDropMode = 48;
constexpr uint32_t kDropFrames = 52;
constexpr uint32_t kDropFadeHeight = 56;
constexpr uint32_t kDropGravity = 60;

Ps2Vec drop_point(float x, float y, float z, uint32_t w) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_bits(w)};
}

// Whether the drop met the ground between p and n, splashing as its mode says.
bool drop_hits_ground(ParticleSystem& ps, uint32_t& seed, int32_t mode, const Ps2Vec& p, const Ps2Vec& n) {
    const std::shared_ptr<const formats::LevelCollision> world = ps.collision_world;
    // With no collision world loaded nothing is hit, and the drop simply falls and fades.
    if (world == nullptr) return false;
    const CollisionResult hit = collision_query_segment(*world, nullptr, p, n, 2, 0, 0);
    if (hit.kind == kHitNone) return false;
    // The mask keeps bit 31 and the low five bits of the surface word. Mode 1 splashes where all
    // of them are 0, the other tested modes where some are set; on the remaining surfaces the drop
    // ends without a puff.
    const uint32_t m = hit.surface_word & 0x8000001Fu;
    if (mode == 1) {
        if (m == 0) {
            const Ps2Vec at_hit{hit.point.x, hit.point.y, hit.point.z, Ps2Float{}};
            particle_type45_spawn(ps, seed, Ps2Float::from_host(0.2f), Ps2Float::from_host(5250.0f), at_hit, 0,
                                  kParticleRandomGrey);
        }
    } else if (m != 0) {
        // The puff is placed 0.05 above the hit point.
        const Ps2Vec raised{hit.point.x, hit.point.y, Ps2Float::from_host(hit.point.z.to_host() + 0.05f), Ps2Float{}};
        particle_type66_spawn(ps, seed, Ps2Float::from_host(0.25f), Ps2Float::from_host(3150.0f), raised,
                              kParticleRandomGrey);
    }
    return true;
}

}  // namespace

bool particle_type35_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position, const Ps2Vec& velocity,
                           int32_t mode, int32_t frames) {
    const auto [ok, slot] = smoke::take_slot(ps, 35);
    if (!ok) return false;
    const Ps2Float size = ps2_rand_float(seed, Ps2Float::from_host(10500.0f), Ps2Float::from_host(16800.0f));
    // Gravity is added to a per-tick velocity, so its range is scaled by the squared step.
    const float s = ps.step_squared.to_host();
    const Ps2Float gravity = ps2_rand_float(seed, Ps2Float::from_host(10.5f * s), Ps2Float::from_host(18.0f * s));
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 35));
    p.set_u8(3, 68);
    p.set_u32(4, 0x80808080u);
    p.set_u8(9, 18);
    p.set_f32(12, size);
    p.set_vec4(16, position);
    p.set_vec4(32, velocity);
    p.set_i32(kDropMode, mode);
    p.set_i32(kDropFrames, frames);
    // Below this height the fade starts even with frames left: height 0 for mode 2, the drop's own
    // starting height otherwise.
    p.set_f32(kDropFadeHeight, mode == 2 ? Ps2Float::from_host(0.0f) : position.z);
    p.set_f32(kDropGravity, gravity);
    return true;
}

void particle_type35_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    Particle& p = at(ps.particles, slot);
    const std::array<float, 3> n = {drift::hf(p, 16) + drift::hf(p, 32), drift::hf(p, 20) + drift::hf(p, 36),
                                    drift::hf(p, 24) + drift::hf(p, 40)};
    const uint32_t w = p.u32(28);
    const int32_t mode = p.i32(kDropMode);
    if (mode == 3) {
        const float water = ps.water_height.to_host();
        if (water > at(n, 2)) {
            const Ps2Vec on_water = drop_point(at(n, 0), at(n, 1), water, w);
            // The record is put on the surface before the splash, which uses the same point.
            p.set_vec4(16, on_water);
            particle_type45_spawn(ps, seed, Ps2Float::from_host(0.2f), Ps2Float::from_host(5250.0f), on_water, 0,
                                  kParticleRandomGrey);
            smoke::release(ps, slot);
            return;
        }
    } else if (mode != 0) {
        if (drop_hits_ground(ps, seed, mode, p.position(), drop_point(at(n, 0), at(n, 1), at(n, 2), w))) {
            smoke::release(ps, slot);
            return;
        }
    }
    Particle& q = at(ps.particles, slot);
    for (uint32_t k = 0; k < 3; ++k) drift::set_hf(q, 16 + 4 * k, at(n, k));
    // Gravity acts after the move, so it first shows in the next tick's position.
    drift::set_hf(q, 40, drift::hf(q, 40) - drift::hf(q, kDropGravity));
    q.set_angle(wrapping_cast<uint8_t>(q.angle() + 2));
    const int32_t left = strict_sub(q.i32(kDropFrames), 1);
    q.set_i32(kDropFrames, left);
    if (left > 0 && !(drift::hf(q, kDropFadeHeight) > at(n, 2))) return;
    // Adding 0xF0000000 with wraparound takes 16 from the alpha byte and leaves the colour alone.
    // From 0x80 it reaches 0 after eight fading ticks; the ninth gives 0xF0, whose set sign bit
    // releases the slot.
    const uint32_t c = wrapping_add(q.colour(), 0xF0000000u);
    q.set_u32(4, c);
    if (std::bit_cast<int32_t>(c) < 0) smoke::release(ps, slot);
}

}  // namespace qz::game
