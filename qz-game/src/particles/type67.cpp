/*
 * Spawns and updates two sorts of record under one type: mode 0 only fades, while any other mode
 * spawns a further record of this type on every tick it survives. Mode 1 also circles its linked
 * moby on a coil driven by two angles kept in the record. The fade step comes from the type 62
 * helper. Moby links are stored as number plus one and looked up again each tick, so a vanished
 * moby just stops the placement.
 */
#include "qz-game/src/particles/type67.hpp"

#include <algorithm>
#include <bit>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/particles/type62.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr float kTrailPi = 3.1415927f;

std::array<float, 3> trail67_host(const std::array<Ps2Float, 3>& v) {
    return {v[0].to_host(), v[1].to_host(), v[2].to_host()};
}

}  // namespace

// Takes off or adds a single turn, as two steps of pi, so it suits an angle that has just crossed
// the edge: 3.2 becomes about -3.083. Pi itself maps to -pi, while -pi stays, giving the range
// [-pi, pi).
float trail67_wrap(float a) {
    if (!(a < kTrailPi)) return (a + -kTrailPi) + -kTrailPi;
    if (a < -kTrailPi) return (a + kTrailPi) + kTrailPi;
    return a;
}

std::pair<bool, uint32_t> particle_type67_spawn(ParticleSystem& ps, uint32_t& seed, const Type67Params& params) {
    const auto [ok, slot] = smoke::take_slot(ps, 67);
    if (!ok) return {false, kParticlePoolSize};
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, drift::frame_slot(ps, 67, params.mode != 0 ? 1 : 0));
    p.set_u8(3, 72);
    // The constant leaves the low byte at 0 for `red` and starts the alpha at 0x40, which is 64.
    p.set_u32(4, 0x409B9B00u | params.red);
    p.set_u8(8, wrapping_cast<uint8_t>(rand_field15(rand_next(seed)) % 255));
    p.set_u8(9, 68);
    p.set_frames(params.frames);
    drift::set_hf(p, 12, 52500.0f);
    p.set_vec4(16, params.position);
    if (params.has_point)
        for (uint32_t k = 0; k < 3; ++k) drift::set_hf(p, trail67::kOffset + 4 * k, at(params.point, k));
    p.set_u32(trail67::kReference, params.has_moby ? wrapping_add(params.moby, 1u) : 0u);
    drift::set_hf(p, trail67::kAngleA, params.angle_a);
    drift::set_hf(p, trail67::kAngleB, params.angle_b);
    p.set_i16(trail67::kMultiplier, 0);
    // Only mode 0 reads this step. With 10 frames it is 12, so alpha 64 is down to 4 after five
    // ticks and the sixth releases the record.
    if (params.mode == 0) p.set_i16(trail67::kFade, type62_alpha_step(params.frames));
    p.set_u16(trail67::kMode, params.mode);
    return {true, slot};
}

void particle_type67_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    Particle& p = at(ps.particles, slot);
    // Holds a copy of the snapshot, so the placement at the end works from the state read at the
    // start of the tick.
    std::optional<ParticleMobySnapshot> link;
    const uint32_t reference = p.u32(trail67::kReference);
    if (p.type() == 67 && !p.is_free() && reference != 0 && ps.moby_snapshots.contains(uint64_t{reference} - 1))
        link = ps.moby_snapshots.at(uint64_t{reference} - 1);
    const uint16_t mode = p.u16(trail67::kMode);
    if (mode == 0) {
        const int32_t alpha = std::max(0, int32_t{std::bit_cast<int8_t>(p.u8(7))} - int32_t{p.i16(trail67::kFade)});
        p.set_u8(7, wrapping_cast<uint8_t>(alpha));
        if (alpha == 0) {
            smoke::release(ps, slot);
            return;
        }
        if (link) {
            // The multiplier stretches the stored offset: 0, as the spawn sets it, puts the record
            // on the moby itself, and 2 with an offset of 0.5 puts it 1 away.
            const auto k = static_cast<float>(p.i16(trail67::kMultiplier));
            for (uint32_t c = 0; c < 3; ++c)
                drift::set_hf(p, 16 + 4 * c, at(link->position, c).to_host() + drift::hf(p, trail67::kOffset + 4 * c) * k);
        }
        return;
    }
    const int32_t l = scaled_frame_count(ps, 10);
    const int32_t before = std::max<int32_t>(p.frames(), 1);
    if (smoke::count_down_releases(ps, slot)) return;
    // In the last stretch of life, up to `l` ticks, alpha drops by 16 a tick: 64 goes to 48, 32
    // and 16, and the next tick releases the record since 16 is below 17.
    if (before <= l) {
        const uint8_t alpha = p.u8(7);
        if (alpha < 17) {
            smoke::release(ps, slot);
            return;
        }
        p.set_u8(7, static_cast<uint8_t>(alpha - 16));
    }
    Type67Params segment;
    segment.position = p.vec4_at(16);
    segment.frames = wrapping_cast<int16_t>(l);
    // The new record's red is this one's current alpha, so later segments get less red as the
    // source fades.
    segment.red = p.u8(7);
    if (mode != 1) {
        if (reference != 0) {
            segment.has_moby = true;
            // Undoes the plus one, because the spawn adds it again.
            segment.moby = reference - 1;
        }
        segment.has_point = true;
        segment.point = {drift::hf(p, trail67::kOffset), drift::hf(p, trail67::kOffset + 4), drift::hf(p, trail67::kOffset + 8)};
    }
    // Spawned before the move below, so in mode 1 the segment stays at the position just left.
    const auto [made, made_slot] = particle_type67_spawn(ps, seed, segment);
    if (mode != 1) {
        // Has to follow the spawn, which resets the multiplier to 0. The check matters because a
        // failed spawn returns the pool size, which is not a slot.
        if (made) at(ps.particles, made_slot).set_i16(trail67::kMultiplier, p.i16(trail67::kMultiplier));
        return;
    }
    const float a = drift::hf(p, trail67::kAngleA), b = drift::hf(p, trail67::kAngleB);
    if (link) {
        const formats::Ps2Mat34 m = formats::euler_to_matrix(Ps2Float{}, Ps2Float::from_host(a), Ps2Float{});
        const float sb = host::sin_f32(b) * 0.28f, cb = host::cos_f32(b) * 0.28f;
        const std::array<float, 3> m2{m[1].x.to_host(), m[1].y.to_host(), m[1].z.to_host()};
        const std::array<float, 3> m3{m[2].x.to_host(), m[2].y.to_host(), m[2].z.to_host()};
        const float sa = host::sin_f32(a), ca = host::cos_f32(a);
        // The offset in the moby's own axes: a circle of radius 2.25 set by `a`, plus a smaller
        // one of radius 0.28 set by `b`, whose axes turn with `a`. Together they trace a coil
        // wound around the large circle.
        const std::array<float, 3> o{sb * m2[0] + cb * m3[0], 2.25f * sa + sb * m2[1] + cb * m3[1],
                                     2.25f * ca + sb * m2[2] + cb * m3[2]};
        const std::array<float, 3> base = trail67_host(link->position);
        const std::array<float, 3> r1 = trail67_host(link->rows[0]), r2 = trail67_host(link->rows[1]),
                                   r3 = trail67_host(link->rows[2]);
        // The moby's rows carry the offset into world space, so the coil tilts and turns with it.
        for (uint32_t c = 0; c < 3; ++c)
            drift::set_hf(p, 16 + 4 * c, at(base, c) + o[0] * at(r1, c) + o[1] * at(r2, c) + o[2] * at(r3, c));
    }
    // The angles advance even without a link. A full turn takes about 393 ticks for `a` and about
    // 86 for `b`, so the coil winds roughly four and a half times per lap.
    drift::set_hf(p, trail67::kAngleA, trail67_wrap(a + 0.015998852f));
    drift::set_hf(p, trail67::kAngleB, trail67_wrap(b + 0.072722055f));
}

}  // namespace qz::game
