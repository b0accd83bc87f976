/*
 * Drops drips that fall until a segment query finds a hit, then rest there while their colour
 * drains. Types 25 and 65 share one fill and differ in where the size comes from. The mode has no
 * field of its own: it lives in the sign of the three colour fractions, so update strips the sign,
 * fades the size of each fraction and puts the sign back. Velocity doubles as the falling state,
 * because a drip with zero velocity skips the move and the query.
 */
#include "qz-game/src/particles/type25.hpp"

#include <algorithm>

#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// +44 the own gravity, +48 to +56 the red, green and blue fractions (their
// sign the mode), +60 the alpha fraction.
constexpr uint32_t kDripGravity = 44;
constexpr uint32_t kDripRed = 48;
constexpr uint32_t kDripGreen = 52;
constexpr uint32_t kDripBlue = 56;
constexpr uint32_t kDripAlpha = 60;

bool drip_fill(ParticleSystem& ps, uint8_t type, const Ps2Vec& position, const Ps2Vec& velocity, bool negative,
               uint32_t& seed, bool draw_size, Ps2Float size) {
    const auto [ok, slot] = smoke::take_slot(ps, type);
    if (!ok) return false;
    // Drawn only once a slot is held, so a failed spawn leaves the seed as it was.
    if (draw_size) size = ps2_rand_float(seed, Ps2Float::from_host(20000.0f), Ps2Float::from_host(120000.0f));
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, type));
    p.set_u8(3, 72);
    p.set_u32(4, 0x99FFFFFFu);
    p.set_u16(8, 0x4400);
    p.set_frames(wrapping_cast<int16_t>(scaled_frame_count(ps, 80)));
    p.set_f32(12, size);
    p.set_vec4(16, position);
    p.set_f32(32, velocity.x);
    p.set_f32(36, velocity.y);
    p.set_f32(40, velocity.z);
    p.set_f32(kDripGravity, velocity.w);
    const float sign = negative ? -1.0f : 1.0f;
    for (const uint32_t at_offset : {kDripRed, kDripGreen, kDripBlue}) drift::set_hf(p, at_offset, sign);
    // 0.6 * 255 is 153, the 0x99 in the starting colour. Update writes this fraction back without
    // lowering it.
    drift::set_hf(p, kDripAlpha, 0.6f);
    return true;
}

}  // namespace

bool particle_type25_spawn(ParticleSystem& ps, const Ps2Vec& position, const Ps2Vec& velocity, uint8_t mode,
                           Ps2Float size) {
    // Stands in for the seed the shared fill asks for; with draw_size false it is never stepped.
    uint32_t unused = 0;
    return drip_fill(ps, 25, position, velocity, mode != 0, unused, false, size);
}

bool particle_type65_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position, const Ps2Vec& velocity) {
    return drip_fill(ps, 65, position, velocity, false, seed, true, Ps2Float{});
}

void particle_type25_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const float s = ps.time_scale.to_host();
    float red = drift::hf(p, kDripRed), green = drift::hf(p, kDripGreen), blue = drift::hf(p, kDripBlue);
    // One negative channel is enough. A faded channel is stored as -0.0, which doesn't compare
    // below zero, so the slowest channel carries the mode longest. Once all three are 0, both
    // modes give the same black.
    const bool negative = red < 0 || green < 0 || blue < 0;
    const float alpha = drift::hf(p, kDripAlpha);
    drift::set_hf(p, 12, drift::hf(p, 12) + -100.0f * s);
    float nx = drift::hf(p, 16), ny = drift::hf(p, 20), nz = drift::hf(p, 24);
    const float vx = drift::hf(p, 32), vy = drift::hf(p, 36), vz = drift::hf(p, 40);
    if (vx != 0 || vy != 0 || vz != 0) {
        nx = nx + vx;
        ny = ny + vy;
        nz = nz + vz;
        const Ps2Vec from = p.vec4_at(16);
        const Ps2Vec to{Ps2Float::from_host(nx), Ps2Float::from_host(ny), Ps2Float::from_host(nz), from.w};
        CollisionResult hit{};
        // With no collision world the result stays at no hit and the drip falls freely.
        hit.kind = kHitNone;
        if (ps.collision_world != nullptr) hit = collision_query_segment(*ps.collision_world, nullptr, from, to, 2, 0, 0);
        if (hit.kind == kHitNone) {
            p.set_f32(16, to.x);
            p.set_f32(20, to.y);
            p.set_f32(24, to.z);
            const float own = drift::hf(p, kDripGravity);
            // A gravity of the drip's own is added as it stands, while the default is scaled by
            // time. It changes the velocity after the move, so it acts from the next update.
            drift::set_hf(p, 40, vz + (own != 0 ? own : -0.0063f * s));
        } else {
            p.set_f32(16, hit.point.x);
            p.set_f32(20, hit.point.y);
            p.set_f32(24, hit.point.z);
            // Zero velocity makes later updates skip this whole block, so the drip stays at the
            // hit point and the doubling of its size below happens once.
            for (const uint32_t k : {32u, 36u, 40u, kDripGravity}) drift::set_hf(p, k, 0.0f);
            drift::set_hf(p, 12, drift::hf(p, 12) * 2.0f);
        }
    }
    // Written as a negated test so that a NaN alpha also ends the drip.
    if (!(alpha > 0)) {
        smoke::release(ps, slot);
        return;
    }
    // A true result means the slot has been released, so the record must not be written after it.
    if (smoke::count_down_releases(ps, slot)) return;
    // nx, ny and nz hold the position aimed for, even after a hit. A coordinate under 0.01 on any
    // axis ends the drip, as does a size below zero.
    if (drift::hf(p, 12) < 0 || nx < 0.01f || ny < 0.01f || nz < 0.01f) {
        smoke::release(ps, slot);
        return;
    }
    if (!negative) {
        // Mode 0 keeps red longest. At time scale 1 blue is gone after about 20 updates and green
        // after 34, when red is still near 0.66. In the other mode red and green swap rates and
        // green lasts longest.
        red = std::max(red - 0.01f * s, 0.0f);
        green = std::max(green - 0.03001f * s, 0.0f);
        blue = std::max(blue - 0.05f * s, 0.0f);
    } else {
        red = std::max(drift::abs_of(red) - 0.03001f * s, 0.0f);
        green = std::max(drift::abs_of(green) - 0.01f * s, 0.0f);
        blue = std::max(drift::abs_of(blue) - 0.05f * s, 0.0f);
    }
    const uint32_t colour = static_cast<uint32_t>(smoke::byte_of(255.0f * red)) |
                            static_cast<uint32_t>(smoke::byte_of(255.0f * green)) << 8 |
                            static_cast<uint32_t>(smoke::byte_of(255.0f * blue)) << 16 |
                            static_cast<uint32_t>(smoke::byte_of(255.0f * alpha)) << 24;
    p.set_u32(4, colour);
    const float sign = negative ? -1.0f : 1.0f;
    drift::set_hf(p, kDripRed, red * sign);
    drift::set_hf(p, kDripGreen, green * sign);
    drift::set_hf(p, kDripBlue, blue * sign);
    drift::set_hf(p, kDripAlpha, drift::abs_of(alpha));
    p.set_angle(wrapping_cast<uint8_t>(p.angle() - 1));
}

bool GameParticleRoutines::particle_type25_spawn(ParticleSystem& ps, uint32_t&, const Ps2Vec& position,
                                                    const Ps2Vec& velocity, int32_t a, Ps2Float value) {
    // Only the low byte of the mode survives: 256 counts as mode 0.
    return qz::game::particle_type25_spawn(ps, position, velocity, wrapping_cast<uint8_t>(a), value);
}

}  // namespace qz::game
