/*
 * Copies the spawn parameters into a record and then runs the blob from that record, the system's
 * moby snapshots and the hero vector. Update sets rotation, size and alpha from the frames
 * elapsed, then adds the velocity to get a new position in a local array. For a linked blob it may
 * bend that position and replace the velocity. The position is written back once, just before the
 * countdown that may release the slot.
 */
#include "qz-game/src/particles/type78.hpp"

#include <cmath>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

float blob78_length(float x, float y, float z) { return host::sqrt_f32(x * x + y * y + z * z); }

}  // namespace

bool particle_type78_spawn(ParticleSystem& ps, uint32_t& seed, const Type78Params& params) {
    const auto [ok, slot] = smoke::take_slot(ps, 78);
    if (!ok) return false;
    Particle& p = at(ps.particles, slot);
    uint8_t rotation = 0;
    // Kinds 0 and 1 leave the seed alone; a draw for them would shift later results from the same
    // seed.
    if (params.rotation_kind == 1) rotation = 32;
    else if (params.rotation_kind != 0) rotation = wrapping_cast<uint8_t>(rand_field15(rand_next(seed)) % 255);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, 78));
    p.set_u8(3, 72);
    p.set_u32(4, params.colour);
    p.set_u8(8, rotation);
    p.set_u8(9, 36);
    p.set_frames(params.frames);
    // The starting size is B, which is also what update computes for zero elapsed frames, so the
    // first update causes no jump.
    drift::set_hf(p, 12, params.size_b * drift::kRecordUnits);
    p.set_vec4(16, params.position);
    drift::set_hf(p, blob78::kSizeA, params.size_a * drift::kRecordUnits);
    drift::set_hf(p, blob78::kSizeB, params.size_b * drift::kRecordUnits);
    p.set_i16(blob78::kInitialLife, params.frames);
    p.set_u8(blob78::kRotationStep, params.rotation_step);
    p.set_u8(blob78::kInitialAlpha, static_cast<uint8_t>(params.colour >> 24));
    for (uint32_t k = 0; k < 3; ++k) drift::set_hf(p, blob78::kVelocity + 4 * k, at(params.velocity, k));
    // The index is stored plus one so that 0 can mean no moby; update subtracts the one again.
    p.set_u32(blob78::kReference, params.linked ? wrapping_add(params.moby, 1u) : 0u);
    if (params.linked) p.set_u32(blob78::kWord, params.word);
    return true;
}

void particle_type78_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const uint32_t reference = p.u32(blob78::kReference);
    std::optional<std::array<float, 3>> target;
    // A moby without a snapshot leaves the target empty, and the blob then just drifts for this
    // tick.
    if (p.type() == 78 && !p.is_free() && reference != 0 && ps.moby_snapshots.contains(uint64_t{reference} - 1)) {
        const auto& s = ps.moby_snapshots.at(uint64_t{reference} - 1).position;
        target = std::array<float, 3>{s[0].to_host(), s[1].to_host(), s[2].to_host()};
    }
    p.set_angle(wrapping_cast<uint8_t>(p.angle() + p.u8(blob78::kRotationStep)));
    const auto g = static_cast<float>(p.frames());
    const auto h = static_cast<float>(p.i16(blob78::kInitialLife));
    const float diff = h - g;
    const float a = drift::hf(p, blob78::kSizeA), b = drift::hf(p, blob78::kSizeB);
    const float mid = (a + b) / 2.0f;
    const float alpha = static_cast<float>(p.u8(blob78::kInitialAlpha));
    const float half = std::floor(alpha / 2.0f);
    // Two ramps meet at the mid size and half alpha. With a life of 30, five elapsed frames end
    // the first ramp there; at six, 24 frames left over 24 give t = 1 and the same values, and t
    // then falls toward 0, meaning size A and alpha 0.
    if (diff > 5.0f) {
        const float t = g / (h - 6.0f);
        drift::set_hf(p, 12, (mid - a) * t + a);
        p.set_u8(7, smoke::byte_of(0.0f + half * t));
    } else {
        drift::set_hf(p, 12, b + (mid - b) * (diff / 5.0f));
        p.set_u8(7, smoke::byte_of((half - alpha) * (diff / 5.0f) + alpha));
    }
    std::array<float, 3> n{};
    for (uint32_t c = 0; c < 3; ++c) at(n, c) = drift::hf(p, 16 + 4 * c) + drift::hf(p, blob78::kVelocity + 4 * c);
    if (target) {
        const float dx = (*target)[0] - n[0];
        const float dy = (*target)[1] - n[1];
        if (dx <= 2.0f && dy <= 2.0f) {
            const float dz = (*target)[2] - n[2];
            const float hx = ps.hero_vec4.x.to_host(), hy = ps.hero_vec4.y.to_host(), hz = ps.hero_vec4.z.to_host();
            // Cross product of the offset to the moby and the hero vector, scaled to a 0.2 step at
            // right angles to both. It has zero length when the two are parallel, and the step is
            // then skipped to avoid a division by zero.
            const std::array<float, 3> w{dy * hz - dz * hy, dz * hx - dx * hz, dx * hy - dy * hx};
            const float wl = blob78_length(w[0], w[1], w[2]);
            if (wl != 0.0f)
                for (uint32_t c = 0; c < 3; ++c) at(n, c) = at(n, c) + at(w, c) * 0.2f / wl;
            const float vx = drift::hf(p, blob78::kVelocity), vy = drift::hf(p, blob78::kVelocity + 4), vz = drift::hf(p, blob78::kVelocity + 8);
            // The present speed is kept while dx or dy exceeds 0.5, otherwise 0.03 is used. The
            // new velocity points at the moby with 0.02 added on z, and it moves the blob only
            // from the next update, since n already holds this tick's step.
            const float j = (dx > 0.5f || dy > 0.5f) ? blob78_length(vx, vy, vz) : 0.03f;
            const float dl = blob78_length(dx, dy, dz);
            std::array<float, 3> v{0.0f, 0.0f, 0.02f};
            if (dl != 0.0f) v = {dx * j / dl, dy * j / dl, dz * j / dl + 0.02f};
            for (uint32_t c = 0; c < 3; ++c) drift::set_hf(p, blob78::kVelocity + 4 * c, at(v, c));
        }
    }
    for (uint32_t c = 0; c < 3; ++c) drift::set_hf(p, 16 + 4 * c, at(n, c));
    smoke::count_down_releases(ps, slot);
}

}  // namespace qz::game
