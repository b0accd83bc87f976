/*
 * Spawns and advances flames that grow in flight, split when their frames run out and shrink once
 * they have hit something. Until the hit, an update appends the flame's path to the particle
 * system's segment list, with its owner. The update runs in a fixed order: countdown and split,
 * texture, segment, collision, size, alpha, velocity, store. The split calls the spawn for a
 * child, and both share the seed, so the order of draws matters.
 */
#include "qz-game/src/particles/type40.hpp"

#include <array>

#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using drift::hf;
using drift::set_hf;

float flame40_draw(uint32_t& seed, float a, float b) {
    return ps2_rand_float(seed, Ps2Float::from_host(a), Ps2Float::from_host(b)).to_host();
}

// trunc(8 / (0.443 s)): the frames of a flame at the time scale.
int32_t flame40_frames(const ParticleSystem& ps) {
    // At time scale 1 this gives 18.
    return saturating_cast<int32_t>(8.0f / (0.443f * ps.time_scale.to_host()));
}

void flame40_put_word(std::array<uint8_t, 52>& record, uint32_t index, uint32_t word) {
    // The low byte goes first, whatever the host's byte order.
    for (uint32_t b = 0; b < 4; ++b) at(record, 4 * index + b) = static_cast<uint8_t>(word >> (8 * b));
}

uint32_t flame40_bits(float v) { return std::bit_cast<uint32_t>(v); }

// The split when the frames run out: the flame marks itself split and hit,
// shrinks, throws a child of mode 136 and is slowed and jittered itself.
void flame40_split(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    Particle& p = at(ps.particles, slot);
    // 0x88 is 136, the mode given to the child, so parent and child carry the same two bits.
    p.set_u8(flame40::kFlags, static_cast<uint8_t>(p.u8(flame40::kFlags) | 0x88u));
    // The spread comes from the size before it shrinks: 90000 gives offsets within 0.1.
    const float o = hf(p, 12) / 900000.0f;
    set_hf(p, 12, hf(p, 12) * 0.8f);
    // These copies let child and parent both derive their velocity from the value before the
    // split.
    const float vx = hf(p, flame40::kVelocity), vy = hf(p, flame40::kVelocity + 4);
    const float vz = hf(p, flame40::kVelocity + 8), vw = hf(p, flame40::kVelocity + 12);
    const float k1 = flame40_draw(seed, 0.5f, 0.7f);
    const float ox = flame40_draw(seed, -o, o), oy = flame40_draw(seed, -o, o), oz = flame40_draw(seed, -o, o);
    const float hx = flame40_draw(seed, vx * -0.2f, vx * 0.2f);
    const float hy = flame40_draw(seed, vy * -0.2f, vy * 0.2f);
    // The vertical jitter is one-sided: its other bound is 0, where x and y range to both sides.
    const float hz = flame40_draw(seed, vz * -0.2f, 0.0f);
    const Ps2Vec child_velocity{Ps2Float::from_host(k1 * vx + hx), Ps2Float::from_host(k1 * vy + hy),
                                Ps2Float::from_host(k1 * vz + hz), Ps2Float::from_host(k1 * vw)};
    const Ps2Vec child_position{Ps2Float::from_host(hf(p, 16) + ox), Ps2Float::from_host(hf(p, 20) + oy),
                                Ps2Float::from_host(hf(p, 24) + oz), p.f32(28)};
    // Read after the shrink, so the child gets the reduced size in place of the spawn's fixed
    // 10000.
    const Ps2Float size = p.f32(12);
    const auto [ok, child] =
        particle_type40_spawn(ps, seed, child_position, child_velocity, 136, p.i32(flame40::kOwner));
    if (ok) {
        Particle& c = at(ps.particles, child);
        // The child runs the same countdown, so it splits in turn when these frames run out,
        // unless it is released first.
        c.set_frames(wrapping_cast<int16_t>(scaled_frame_count(ps, 2)));
        c.set_f32(12, size);
    }
    const float k2 = flame40_draw(seed, 0.5f, 0.7f);
    float nx = vx * k2, ny = vy * k2, nz = vz * k2;
    nx = nx + flame40_draw(seed, nx * -0.2f, nx * 0.2f);
    ny = ny + flame40_draw(seed, ny * -0.2f, ny * 0.2f);
    nz = nz + flame40_draw(seed, nz * -0.2f, 0.0f);
    set_hf(p, flame40::kVelocity, nx);
    set_hf(p, flame40::kVelocity + 4, ny);
    set_hf(p, flame40::kVelocity + 8, nz);
    for (uint32_t k = 0; k < 3; ++k) set_hf(p, 16 + 4 * k, hf(p, 16 + 4 * k) + flame40_draw(seed, -o, o));
}

}  // namespace

std::pair<bool, uint32_t> particle_type40_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& position,
                                                const Ps2Vec& velocity, uint8_t mode, int32_t owner) {
    const std::optional<uint32_t> slot = particle_spawn_slot(ps, 40);
    if (!slot) return {false, kParticlePoolSize};
    // The seed is kept from before the draws because its low bits choose the texture frame below:
    // 5 selects frame 3, and 0 wraps to frame 6.
    const uint32_t before = seed;
    const float h = 8.0f / (ps.time_scale.to_host() * 0.443f);
    const float turn = ps2_rand_angle(seed).to_host();
    // The result is dropped, but the step still moves the seed for later draws.
    rand_next(seed);
    float size = 10000.0f;
    int32_t frames = saturating_cast<int32_t>(h);
    if (mode <= 4) {
        size = flame40_draw(seed, 7000.0f, 10000.0f);
        const uint32_t r = rand_next(seed);
        // With 18 frames t is 15, so 0 to 14 frames are cut and 4 to 18 remain. Raising t to at
        // least 1 avoids a remainder by zero.
        const int32_t t = strict_mul(frames, 2) * 3 / 7;
        frames = frames - static_cast<int32_t>((r & 0x7FFFFFFFu) % static_cast<uint32_t>(t < 1 ? 1 : t));
    }
    Particle& p = at(ps.particles, *slot);
    p.set_u8(1, 0);
    p.set_u8(2, drift::frame_slot(ps, 12, (before - 2u) & 7u));
    p.set_u8(3, 68);
    p.set_u32(4, 0x14B2B2B2u);
    p.set_u8(8, smoke::byte_of(turn * 256.0f));
    p.set_u8(9, 68);
    p.set_frames(wrapping_cast<int16_t>(frames));
    set_hf(p, 12, size);
    p.set_vec4(16, position);
    p.set_vec4(flame40::kVelocity, velocity);
    set_hf(p, flame40::kTurn, turn);
    p.set_i16(flame40::kZero, 0);
    p.set_i16(flame40::kImpacts, 0);
    p.set_u8(flame40::kFlags, mode);
    p.set_i32(flame40::kOwner, owner);
    return {true, *slot};
}

void particle_type40_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    const float s = ps.time_scale.to_host();
    const auto steps = static_cast<float>(flame40_frames(ps));
    {
        Particle& p = at(ps.particles, slot);
        const int16_t left = p.frames();
        // A count of 1 splits the flame and leaves 0, which matches neither branch afterwards, so
        // a flame splits once. The split runs before the flags, size and velocity are read below,
        // so this tick already uses the changed values.
        if (left >= 2) {
            p.set_frames(static_cast<int16_t>(left - 1));
        } else if (left == 1) {
            p.set_frames(0);
            flame40_split(ps, slot, seed);
        }
    }
    Particle& p = at(ps.particles, slot);
    uint8_t flags = p.u8(flame40::kFlags);
    int32_t impacts = p.i16(flame40::kImpacts);
    // 2: the texture frame.
    const uint8_t base = drift::frame_slot(ps, 12, 0);
    // The current offset from the base frame is advanced by the frames left plus the impact count,
    // and the mask keeps it in 0 to 7: offset 3 with 5 frames left gives 0.
    const int32_t k = (impacts + p.frames() + p.u8(2) - base) & 7;
    p.set_u8(2, drift::frame_slot(ps, 12, static_cast<uint64_t>(k)));
    // 3: the segment.
    std::array<float, 3> end{hf(p, 16) + hf(p, flame40::kVelocity), hf(p, 20) + hf(p, flame40::kVelocity + 4),
                             hf(p, 24) + hf(p, flame40::kVelocity + 8)};
    float end_w = hf(p, 28);
    std::array<float, 3> v{hf(p, flame40::kVelocity), hf(p, flame40::kVelocity + 4), hf(p, flame40::kVelocity + 8)};
    if ((flags & flame40::kHasHit) == 0) {
        // The record holds 13 words: the start in 0 to 3, the end in 4 to 7, the velocity in 8 to
        // 11, and the owner in 12. The velocity words stay 0 when the flag withholds them.
        std::array<uint8_t, 52> record{};
        for (uint32_t i = 0; i < 4; ++i) flame40_put_word(record, i, p.u32(16 + 4 * i));
        for (uint32_t i = 0; i < 3; ++i) flame40_put_word(record, 4 + i, flame40_bits(at(end, i)));
        flame40_put_word(record, 7, flame40_bits(hf(p, 28) + hf(p, flame40::kVelocity + 12)));
        if ((flags & flame40::kNoSegmentVelocity) == 0)
            for (uint32_t i = 0; i < 4; ++i) flame40_put_word(record, 8 + i, p.u32(flame40::kVelocity + 4 * i));
        flame40_put_word(record, 12, p.u32(flame40::kOwner));
        ps.flame_segments.push_back(record);
    } else if (p.colour() < 0x1000000u) {
        particle_release(ps, slot);
        return;
    }
    // 4: the hit.
    if (ps.collision_world != nullptr) {
        const Ps2Vec from = p.vec4_at(16);
        const Ps2Vec to{Ps2Float::from_host(end[0]), Ps2Float::from_host(end[1]), Ps2Float::from_host(end[2]),
                        from.w};
        const CollisionResult hit = collision_query_segment(*ps.collision_world, nullptr, from, to,
                                                            (flags & flame40::kHasHit) != 0 ? 4u : 0u, 0, 0);
        if (hit.kind != kHitNone) {
            const Ps2Vec bounced = reflect_off_plane_ps2(p.vec4_at(flame40::kVelocity), hit.normal);
            // The flame keeps two percent of its reflected speed, so it almost stops at the
            // surface.
            v = {0.02f * bounced.x.to_host(), 0.02f * bounced.y.to_host(), 0.02f * bounced.z.to_host()};
            const float nx = hit.normal.x.to_host(), ny = hit.normal.y.to_host(), nz = hit.normal.z.to_host();
            float length = host::sqrt_f32(nx * nx + ny * ny + nz * nz);
            // The smallest normal float stands in for a zero or NaN length and keeps the divisions
            // below from dividing by zero.
            if (!(length >= 1.1754944e-38f)) length = 1.1754944e-38f;
            // The end moves 0.055 off the surface along the normal, so the next segment does not
            // start on it.
            end = {hit.point.x.to_host() + nx / length * 0.055f, hit.point.y.to_host() + ny / length * 0.055f,
                   hit.point.z.to_host() + nz / length * 0.055f};
            end_w = hf(p, 28);
            // The size doubles on the first hit only, because the flag is set right after; flames
            // of 200000 or more are left as they are.
            if ((flags & flame40::kHasHit) == 0 && hf(p, 12) < 200000.0f) set_hf(p, 12, hf(p, 12) * 2.0f);
            flags = static_cast<uint8_t>(flags | flame40::kHasHit);
        }
    }
    // 5: the size.
    const bool hit = (flags & flame40::kHasHit) != 0;
    float size = hf(p, 12);
    if (hit) {
        // At time scale 1 with 18 steps a flame grows by about 14444 a tick and shrinks by about
        // 18056 after a hit. The negated test below also releases a NaN size.
        size = size + 260000.0f / steps * s * -1.25f;
        if (!(size > 0.0f)) {
            particle_release(ps, slot);
            return;
        }
        // This counts ticks since the first hit, not separate impacts. It is raised before its
        // uses below, so the first such tick divides the turn by 1 and lowers the alpha from about
        // 20.5 to 17.9.
        impacts = impacts + 1;
    } else {
        size = size + 260000.0f / steps * s;
    }
    // 6: the alpha.
    const uint8_t alpha =
        hit ? smoke::byte_of(0.08f / (static_cast<float>(impacts) / 7.0f + 1.0f) * 256.0f) : smoke::byte_of(0.08f * 256.0f);
    // 7: the rise and the turn.
    v[2] = v[2] + 0.008f;
    float step = (flags & flame40::kTurnsBack) != 0 ? s * -0.01f : s * 0.01f;
    if (hit) {
        // After a hit, sideways speed drops five percent a tick, the turn slows as the count
        // grows, and the second lift doubles the rise to 0.016.
        v[0] = v[0] * 0.95f;
        v[1] = v[1] * 0.95f;
        step = step / static_cast<float>(impacts);
        v[2] = v[2] + 0.008f;
    }
    // 8: stored.
    for (uint32_t i = 0; i < 3; ++i) {
        // In free flight the end was computed before the lift, so the new velocity takes effect on
        // the next tick.
        set_hf(p, 16 + 4 * i, at(end, i));
        set_hf(p, flame40::kVelocity + 4 * i, at(v, i));
    }
    set_hf(p, 28, end_w);
    set_hf(p, 12, size);
    p.set_i16(flame40::kImpacts, wrapping_cast<int16_t>(impacts));
    p.set_u32(4, (p.colour() & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24);
    float turn = hf(p, flame40::kTurn) + step;
    // The turn is a fraction of a full circle; one correction is enough while a step stays below
    // 1.
    if (turn > 1.0f) turn = turn - 1.0f;
    else if (turn < 0.0f) turn = turn + 1.0f;
    set_hf(p, flame40::kTurn, turn);
    p.set_u8(8, smoke::byte_of(turn * 256.0f));
    // The hit flag was set on a local copy, so without this store the next tick would treat the
    // flame as still in flight.
    p.set_u8(flame40::kFlags, flags);
}

}  // namespace qz::game
