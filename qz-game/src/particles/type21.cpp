/*
 * Runs sparks that shrink, change colour and slow down over a fixed number of frames, some of them
 * shedding child sparks. The plain spawn fills the record and draws nothing; the seeded one and
 * the child maker add a drawn angle afterwards, so the seed moves for the angle only when a spark
 * was made. Update keeps the start size, both colours and the total frames untouched and works out
 * the current size and colour from them. It makes children through the same spawn, and they share
 * the pool and its counters.
 */
#include "qz-game/src/particles/type21.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr uint8_t kType21Spark = 21;

float spark21_h(const Particle& p, uint32_t offset) { return p.f32(offset).to_host(); }
void spark21_set(Particle& p, uint32_t offset, float v) { p.set_f32(offset, Ps2Float::from_host(v)); }

// The spark's child: the drawn spread about the velocity, spawned with the
// current size and colour and the frames of one more draw.
void spark21_child(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    // The order of the draws is part of the result: three direction parts, the spread, the speed
    // factor, the frames, then the angle. All but the angle are drawn even if the child can't be
    // spawned.
    const Ps2Float one = ps2::kOne;
    const float u1 = ps2_rand_float(seed, ps2_neg(one), one).to_host();
    const float u2 = ps2_rand_float(seed, ps2_neg(one), one).to_host();
    const float u3 = ps2_rand_float(seed, ps2_neg(one), one).to_host();
    const float k = ps2_rand_float(seed, Ps2Float::from_host(0.21f), Ps2Float::from_host(0.25f)).to_host();
    const Particle& p = at(ps.particles, slot);
    const float vx = spark21_h(p, 32), vy = spark21_h(p, 36), vz = spark21_h(p, 40);
    const float speed = host::sqrt_f32((vx * vx + vy * vy) + vz * vz);
    const float n = host::sqrt_f32((u1 * u1 + u2 * u2) + u3 * u3);
    float ox = 0.0f, oy = 0.0f, oz = 0.0f;
    // Scales the drawn direction to a length of k times the speed, 21 to 25 percent of it. With
    // velocity (3, 4, 0), a draw of (1, 0, 0) and k of 0.22, the offset is (1.1, 0, 0). A
    // direction of zero length skips the division and leaves the velocity unspread.
    if (n != 0.0f) {
        ox = u1 * speed * k / n;
        oy = u2 * speed * k / n;
        oz = u3 * speed * k / n;
    }
    const float e = ps2_rand_float(seed, Ps2Float::from_host(0.75f), Ps2Float::from_host(0.95f)).to_host();
    const Ps2Vec velocity{Ps2Float::from_host(e * (ox + vx)), Ps2Float::from_host(e * (oy + vy)),
                          Ps2Float::from_host(e * (oz + vz)), ps2::kZero};
    // 15 to 20 frames before scaling.
    const int32_t frames = scaled_frame_count(ps, narrow<int32_t>(rand_field15(rand_next(seed)) % 6 + 15));
    // The child starts at the parent's present colour and heads for the same final colour. Its
    // children flag is 0, so a child never sheds sparks of its own and the trail can't multiply.
    const auto [spawned, child] =
        particle_type21_spawn(ps, p.size(), p.position(), velocity, p.colour(), p.u32(52), frames, 0, 0);
    if (spawned) at(ps.particles, child).set_angle(wrapping_cast<uint8_t>(rand_next(seed)));
}

}  // namespace

std::pair<bool, uint32_t> particle_type21_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                                const Ps2Vec& velocity, uint32_t colour_a, uint32_t colour_b,
                                                int32_t frames, uint16_t children, uint8_t angle) {
    // Tested before the pool is touched, so a request for no frames counts neither as created nor
    // as a full pool.
    if (frames == 0) return {false, kParticlePoolSize};
    const auto [taken, slot] = particle_alloc(ps, kType21Spark);
    if (!taken) {
        ps.pool_full_count = strict_add(ps.pool_full_count, uint64_t{1});
        return {false, kParticlePoolSize};
    }
    ps.created_count = strict_add(ps.created_count, uint64_t{1});
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, kType21Spark));
    p.set_blend(72);
    p.set_u32(4, colour_a);
    p.set_angle(angle);
    p.set_depth_window(164);
    p.set_frames(wrapping_cast<int16_t>(frames));
    p.set_f32(12, size);
    p.set_vec4(16, position);
    p.set_vec4(32, velocity);
    p.set_u32(48, colour_a);
    p.set_u32(52, colour_b);
    // Same value as the frames left at this point; it stays fixed as the divisor while the other
    // counts down.
    p.set_i16(56, wrapping_cast<int16_t>(frames));
    p.set_u16(58, children);
    p.set_f32(60, size);
    return {true, slot};
}

bool particle_type21_spawn_seeded(ParticleSystem& ps, uint32_t& seed, Ps2Float size, const Ps2Vec& position,
                                  const Ps2Vec& velocity, uint32_t colour_a, uint32_t colour_b, int32_t frames,
                                  uint16_t children) {
    const auto [spawned, slot] =
        particle_type21_spawn(ps, size, position, velocity, colour_a, colour_b, frames, children, 0);
    if (spawned) at(ps.particles, slot).set_angle(wrapping_cast<uint8_t>(rand_next(seed)));
    return spawned;
}

void particle_type21_update(ParticleSystem& ps, uint32_t slot, uint32_t& seed) {
    Particle& p = at(ps.particles, slot);
    const int16_t left = p.frames();
    // Freeing at 1 or less means that a spark which gets past here was spawned with a total of at
    // least 2, so the divisions below never meet zero.
    if (left <= 1) {
        p.set_frames(0);
        particle_free(ps, slot);
        ps.killed_count = strict_add(ps.killed_count, uint64_t{1});
        return;
    }
    const auto f = narrow<int16_t>(left - 1);
    p.set_frames(f);
    const float total = static_cast<float>(p.i16(56));
    const float t = static_cast<float>(f) / total;
    // Worked from the start size, not the last size, so rounding doesn't build up. A start size of
    // 2 with 20 frames gives 2 * 19 / 20 = 1.9 on the first update.
    spark21_set(p, 12, spark21_h(p, 60) * static_cast<float>(f) / total);
    p.set_u32(4, rgba_lerp_ps2(Ps2Float::from_host(t), p.u32(52), p.u32(48)));

    const float vx = spark21_h(p, 32), vy = spark21_h(p, 36), vz = spark21_h(p, 40);
    spark21_set(p, 16, spark21_h(p, 16) + vx);
    spark21_set(p, 20, spark21_h(p, 20) + vy);
    spark21_set(p, 24, spark21_h(p, 24) + vz);
    // The position has already moved by the old velocity; gravity counts from the next update.
    const float v = vz - 0.001f * ps.time_scale.to_host();

    // Drag acts on every update of a childless spark, but only on even frames of one that sheds
    // children.
    if ((ps.frame_number & 1u) == 0 || p.u16(58) == 0) {
        spark21_set(p, 32, vx * 0.96f);
        spark21_set(p, 36, vy * 0.96f);
        spark21_set(p, 40, v * 0.96f);
        return;
    }
    // Stored before the child is made, because the child reads its parent's position, size, colour
    // and velocity from the record.
    spark21_set(p, 40, v);
    spark21_child(ps, slot, seed);
}

}  // namespace qz::game
