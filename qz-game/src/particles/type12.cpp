/*
 * Runs a particle that coasts along a path and brakes to a stop within a set distance. The spawn
 * takes a pool slot, fills the record and hands the same values back as a ParticlePath. Each
 * update lifts the record into a ParticlePath, lets particle_path_step move, brake, resize and age
 * it, then writes the result back, recolours it and frees the slot once the step returns false.
 * The step itself touches neither the pool nor the record.
 */
#include "qz-game/src/particles/type12.hpp"

#include <algorithm>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/drift_kit.hpp"

namespace qz::game {

namespace {

// +48 the distance left, +52 the colour at birth, +56 at death, +61 the total
// frames, +62 the spin per update, +63 the flags.
constexpr uint32_t kPathDistance = 48;
constexpr uint32_t kPathBirth = 52;
constexpr uint32_t kPathDeath = 56;
constexpr uint32_t kPathTotal = 61;
constexpr uint32_t kPathSpin = 62;
constexpr uint32_t kPathFlags = 63;

// Speed taken off in one braking step. The higher value serves when the stopping distance exceeds
// the distance left by at least one step of travel.
constexpr float kPathEase = 0.013333335f;
constexpr float kPathEaseHigh = 0.014666669f;

float path_abs(float v) { return drift::abs_of(v); }

}  // namespace

bool particle_path_step(ParticlePath& r, uint8_t level) {
    const float old_vz = r.vz;
    r.x = r.x + r.vx;
    r.y = r.y + r.vy;
    // A length is never negative, so g * e < 0 below simply tests for a negative distance.
    const float g = host::sqrt_f32(r.vz * r.vz + (r.vy * r.vy + r.vx * r.vx));
    float e = r.distance;
    float h = 0;
    // Nothing left to travel: the speed drops by kPathEase per step until it is 0. The distance
    // turns negative and so keeps later steps in this branch; g = 0.1 gives h = 0.0867 and takes a
    // distance of 0 to -0.0867.
    if (e == 0 || g * e < 0) {
        const float l = std::min(kPathEase, g) - g;
        e = e + l;
        h = -l;
    } else {
        // Stopping distance, speed squared over twice the braking. A speed of 0.2 needs 1.5 units;
        // with 1 left it must brake, and as 1.5 is not below 0.2 + 1 the higher limit applies,
        // giving speed 0.1853 and distance 0.8147.
        float l = g * g / kPathEase * 0.5f;
        const float m = path_abs(e);
        if (l > m) {
            const float limit = l < path_abs(g) + m ? kPathEase : kPathEaseHigh;
            l = std::min(limit, std::max(-limit, g)) - g;
            // The reduced speed would cover the rest of the path, so the speed becomes exactly
            // that rest and the distance ends at 0.
            if (m <= path_abs(l)) {
                h = e;
                e = 0;
            } else {
                e = e + l;
                h = -l;
            }
        } else if (m <= path_abs(g)) {
            h = e;
            e = 0;
        } else {
            e = e - g;
            h = g;
        }
    }
    r.distance = e;
    // A zero speed has no direction and would divide by zero; otherwise the components are
    // rescaled to length h and keep their direction.
    if (g == 0) {
        r.vx = r.vy = r.vz = 0;
    } else {
        r.vx = r.vx / g * h;
        r.vy = r.vy / g * h;
        r.vz = r.vz / g * h;
    }
    // vz is already rescaled here, hence the saved value. The lift moves z but never enters vz, so
    // it does not count in the speed of later steps.
    r.z = r.z + (old_vz + 0.016666668f);
    const bool flame = (r.flags & 1u) != 0;
    const float a = flame ? 1.0f : 0.25f, b = flame ? 3.0f : 1.25f;
    const float t = (r.flags & 4u) != 0 ? b * (1.0f + static_cast<float>(level) * 0.5f) : b;
    // Linear from a at full frames to t at none: a puff with flag bit 2 and level 2 goes from 0.25
    // to 1.25 * 2 = 2.5.
    r.size = (static_cast<float>(r.frames) / static_cast<float>(r.total) * (a - t) + t) * drift::kRecordUnits;
    for (const float v : {r.x, r.y, r.z}) {
        // Written as a negated range test so that a NaN coordinate ends the particle too.
        if (!(v >= 2.0f && v <= 1021.0f)) return false;
    }
    if (r.frames == 0) return false;
    r.frames = wrapping_cast<int16_t>(static_cast<int32_t>(r.frames) - 1);
    if (r.frames == 0) return false;
    // A particle at or past its end ages twice as fast. This second decrement may reach 0 while
    // the step still returns true; the zero test above then ends it on the next step.
    if (r.distance < 0.01f) r.frames = wrapping_cast<int16_t>(static_cast<int32_t>(r.frames) - 1);
    return true;
}

void particle_type12_spawn(Type12Result& result, ParticleSystem& ps, float distance, const Ps2Vec& position,
                           const Ps2Vec& velocity, uint8_t flags, uint8_t level, const Type12Params& params) {
    int32_t frames = saturating_cast<int16_t>(params.frames);
    // Level 1 gives 3/2 of the frames, level 2 twice as many: 60 becomes 90 or 120.
    if ((flags & 4u) != 0) frames = frames * (static_cast<int32_t>(level) + 2) / 2;
    const auto [ok, slot] = smoke::take_slot(ps, 12);
    if (!ok) {
        result.spawned = 0;
        return;
    }
    const bool flame = (flags & 1u) != 0;
    uint8_t texture = 0;
    if (flame) {
        texture = particle_texture_slot(ps, 24);
    } else {
        const int64_t k = int64_t{params.texture_offset} + ((flags & 4u) != 0 && level != 0 ? 8 : 0);
        texture = k < 0 ? 0 : drift::frame_slot(ps, 12, static_cast<uint64_t>(k));
    }
    const uint32_t c0 = flame ? 0x08002040u : 0x20202080u;
    const uint32_t c1 = flame ? 0x08004040u : 0x20208080u;
    const uint32_t d0 = flame ? 0x10004040u : 0x1820C0C0u;
    const uint32_t d1 = flame ? 0x10002040u : 0x182080C0u;
    const float size = flame ? 210000.0f : 52500.0f;
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, texture);
    p.set_u8(3, wrapping_cast<uint8_t>(68u + 4u * (flags & 1u)));
    p.set_u32(4, c0);
    p.set_u8(8, params.start_angle);
    p.set_u8(9, 68);
    const auto left = wrapping_cast<int16_t>(frames);
    p.set_frames(left);
    drift::set_hf(p, 12, size);
    p.set_vec4(16, position);
    p.set_vec4(32, velocity);
    drift::set_hf(p, kPathDistance, distance);
    p.set_u32(kPathBirth, rgba_lerp_ps2(Ps2Float::from_host(params.t1), c0, c1));
    p.set_u32(kPathDeath, rgba_lerp_ps2(Ps2Float::from_host(params.t2), d0, d1));
    const auto total = wrapping_cast<uint8_t>(frames);
    p.set_u8(kPathTotal, total);
    // A negative spin is kept as its two's complement byte and works through wrapping in the
    // update: -3 is stored as 253, and angle 10 becomes 263, which wraps to 7.
    p.set_u8(kPathSpin, std::bit_cast<uint8_t>(saturating_cast<int8_t>(params.spin_speed)));
    p.set_u8(kPathFlags, flags);
    result.spawned = 1;
    result.slot = slot;
    result.path = {position.x.to_host(), position.y.to_host(), position.z.to_host(),
                   velocity.x.to_host(), velocity.y.to_host(), velocity.z.to_host(),
                   distance, size, left, flags, total};
}

void particle_type12_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    p.set_angle(wrapping_cast<uint8_t>(static_cast<uint32_t>(p.angle()) + p.u8(kPathSpin)));
    // Read before the step lowers it, so the colour below belongs to the frame count this update
    // began with.
    const int16_t d = p.frames();
    ParticlePath r{drift::hf(p, 16), drift::hf(p, 20), drift::hf(p, 24), drift::hf(p, 32), drift::hf(p, 36),
                   drift::hf(p, 40), drift::hf(p, kPathDistance), drift::hf(p, 12), d, p.u8(kPathFlags),
                   p.u8(kPathTotal)};
    const bool alive = particle_path_step(r, ps.hero_flag);
    drift::set_hf(p, 32, r.vx);
    drift::set_hf(p, 36, r.vy);
    drift::set_hf(p, 40, r.vz);
    drift::set_hf(p, kPathDistance, r.distance);
    drift::set_hf(p, 12, r.size);
    drift::set_hf(p, 16, r.x);
    drift::set_hf(p, 20, r.y);
    drift::set_hf(p, 24, r.z);
    const float life = static_cast<float>(d) / static_cast<float>(r.total);
    uint32_t colour = rgba_lerp_ps2(Ps2Float::from_host(life), p.u32(kPathDeath), p.u32(kPathBirth));
    // Fades only the top byte, since both ends share the same low three: 5 frames left give a
    // share of 0.5.
    if (d < 15) {
        colour = rgba_lerp_ps2(Ps2Float::from_host(static_cast<float>(d) / 10.0f), colour & 0x00FFFFFFu, colour);
    }
    p.set_u32(4, colour);
    p.set_frames(r.frames);
    if (!alive) smoke::release(ps, slot);
}

std::optional<uint32_t> GameParticleRoutines::particle_type12_spawn(ParticleSystem& ps, uint32_t&,
                                                                       Ps2Float reach, const Ps2Vec& position,
                                                                       const Ps2Vec& velocity, bool strong,
                                                                       int32_t a, const FlameParams& params) {
    // The fields are matched by position and their names differ: size supplies the frames, unit_a
    // and unit_b the two colour shares, variant the texture offset and tone the start angle.
    const Type12Params p{params.size.to_host(), params.unit_a.to_host(), params.unit_b.to_host(), params.variant,
                         params.spin.to_host(), params.tone};
    Type12Result result;
    // The qualified name reaches the free function instead of this member. Only flag bit 0 can be
    // set here, so the level scaling of bit 2 does not apply to these spawns.
    qz::game::particle_type12_spawn(result, ps, reach.to_host(), position, velocity, strong ? 1 : 0,
                                    wrapping_cast<uint8_t>(a), p);
    if (result.spawned == 0) return std::nullopt;
    return narrow<uint32_t>(result.slot);
}

}  // namespace qz::game
