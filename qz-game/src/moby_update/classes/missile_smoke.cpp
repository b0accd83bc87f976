/*
 * Spawns one puff of trail at a moby's position: two type 44 smokes and one type 21 spark. The
 * motion is worked out in host floats and turned into console words only when handed to the
 * spawners. All randomness comes from the context's seed, so the order and number of draws are
 * part of the result. The enemy routine at the end forwards to the free function that does the
 * work.
 */
#include "qz-game/src/moby_update/classes/enemy_routines.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type21.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using SmokeV3 = std::array<float, 3>;

float smoke_draw(uint32_t& seed, float a, float b) { return rand_float_host(seed, a, b); }

// Rescales v to the given length: (3, 0, 4) to length 1 has l = 5 and k = 0.2, giving (0.6, 0,
// 0.8). A zero vector stays zero instead of dividing by zero.
SmokeV3 smoke_to_length(const SmokeV3& v, float length) {
    const float l = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
    const float k = length / l;
    return {v[0] * k, v[1] * k, v[2] * k};
}

std::array<Ps2Float, 3> smoke_words(const SmokeV3& v) {
    return {Ps2Float::from_host(v[0]), Ps2Float::from_host(v[1]), Ps2Float::from_host(v[2])};
}

// ((r >> 16) & 0xfff) - 2048) x pi / 2048, the product a console multiply.
float smoke_angle(uint32_t r) {
    // The 12 bits give 0 to 4095, so the field runs from -2048 to 2047 and the angle from -pi to
    // just under pi. Bits of 3072 give 1024, a quarter turn.
    const int32_t field = static_cast<int32_t>((r >> 16) & 0xfffu) - 2048;
    return ps2_mul(ps2_int_to_float(field), ps2_div(ps2::kPi, Ps2Float::from_host(2048.0f))).to_host();
}

// Takes one generator step. The modulo is 255, not 256, so the byte runs from 0 to 254; 32767
// gives 127.
uint8_t smoke_angle_byte(uint32_t& seed) {
    return static_cast<uint8_t>(((rand_next(seed) >> 16) & 0x7fffu) % 255u);
}

}  // namespace

void missile_smoke_puff_at(ServicesContext& ctx, uint64_t row, const std::array<float, 3>& direction, float spread,
                           const MissileSmokeStyle& style) {
    const MobyRecord& m = ctx.table[row];
    const SmokeV3 p{m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()};
    // 1. Drift.
    const float rx = smoke_draw(ctx.seed, -1.0f, 1.0f);
    const float ry = smoke_draw(ctx.seed, -1.0f, 1.0f);
    const float rz = smoke_draw(ctx.seed, -1.0f, 1.0f);
    // The length, about 0.0017 to 0.0033 a tick, is drawn after the three direction components.
    // Reordering these draws would change the values that follow.
    const float drift_length = smoke_draw(ctx.seed, 0.1f, 0.2f) / 60.0f;
    SmokeV3 drift = smoke_to_length({rx, ry, rz}, drift_length);
    // 2. Recoil against the direction.
    const float k = smoke_draw(ctx.seed, 0.0016666668f, 0.016666668f);
    // Only the heading of the direction counts, as its length is divided out. A zero direction
    // gives no recoil, though the draw for k is already spent.
    const SmokeV3 back = smoke_to_length({-direction[0], -direction[1], -direction[2]}, k);
    drift = {drift[0] + back[0], drift[1] + back[1], drift[2] + back[2]};
    // 3. The first smoke's place along the direction.
    const float along = smoke_draw(ctx.seed, 0.0f, 1.0f) * spread;
    const SmokeV3 ahead = smoke_to_length(direction, along);
    const SmokeV3 first_at{p[0] + ahead[0], p[1] + ahead[1], p[2] + ahead[2]};
    // 4.
    if (ctx.particles == nullptr) {
        // One step is taken here too, as the spark's angle below takes one whether or not a
        // particle was made. The steps tied to a made particle are left out.
        rand_next(ctx.seed);
        return;
    }
    ParticleSystem& ps = *ctx.particles;
    // 5, 6. The two smokes.
    Type44Params smoke;
    smoke.size = Ps2Float::from_host(40000.0f);
    smoke.growth = Ps2Float::from_host(1000.0f);
    smoke.drag = Ps2Float::from_host(1.0f);
    smoke.drift = Ps2Float::from_host(-0.0002f);
    smoke.position = smoke_words(first_at);
    smoke.velocity = smoke_words(drift);
    smoke.frames = narrow<int16_t>(creature_host::scaled_frames(ctx, style.first_ticks));
    smoke.colour = style.colour;
    smoke.spin = 3;
    smoke.alpha = style.alpha;
    if (const auto [made, slot] = particle_type44_spawn(ps, smoke, 0); made) {
        Particle& q = qz::at(ps.particles, slot);
        q.set_u8(8, smoke_angle_byte(ctx.seed));
        q.set_u8(3, 'D');
        q.set_u8(2, particle_texture_slot(ps, 23));
    }
    // The second smoke reuses the same parameters: size, growth, drag, velocity and spin carry
    // over, and it starts at the moby itself rather than ahead of it.
    smoke.drift = Ps2Float::from_host(-0.0004f);
    smoke.position = smoke_words(p);
    smoke.frames = narrow<int16_t>(creature_host::scaled_frames(ctx, style.second_ticks));
    smoke.colour = 0x00b0b0b0u;
    smoke.alpha = 127;
    if (const auto [made, slot] = particle_type44_spawn(ps, smoke, 0); made)
        qz::at(ps.particles, slot).set_u8(8, smoke_angle_byte(ctx.seed));
    // 7. The spark, thrown off along the moby's third row turned about its first.
    const float a = smoke_angle(rand_next(ctx.seed));
    const MobyRecord& n = ctx.table[row];
    SmokeV3 v{n.matrix[8].to_host() * 0.02f, n.matrix[9].to_host() * 0.02f, n.matrix[10].to_host() * 0.02f};
    // The smallest non-zero angle is pi / 2048, about 0.0015, so only an angle of exactly zero
    // skips the turn.
    if (!((a < 0.0f ? -a : a) < 0.00001f)) {
        const SmokeV3 axis = smoke_to_length({n.matrix[0].to_host(), n.matrix[1].to_host(), n.matrix[2].to_host()}, 1.0f);
        const float c = host::cos_f32(a), s = host::sin_f32(a);
        const float dot = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
        const SmokeV3 cross{axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                            axis[0] * v[1] - axis[1] * v[0]};
        // Rotation about an axis: v cos a + (axis x v) sin a + axis (axis . v)(1 - cos a). It
        // holds only for a unit axis, hence the rescaling to length 1 above.
        v = {v[0] * c + cross[0] * s + axis[0] * dot * (1.0f - c), v[1] * c + cross[1] * s + axis[1] * dot * (1.0f - c),
             v[2] * c + cross[2] * s + axis[2] * dot * (1.0f - c)};
    }
    const std::array<Ps2Float, 3> at = smoke_words(first_at), vel = smoke_words(v);
    const auto [made, slot] =
        particle_type21_spawn(ps, Ps2Float::from_host(style.spark_size), {at[0], at[1], at[2], ps2::kZero},
                              {vel[0], vel[1], vel[2], ps2::kZero}, 0x4f007fffu, 0x1fffffffu,
                              creature_host::scaled_frames(ctx, style.spark_ticks), 1, 0);
    if (made) {
        // Two steps, then the low byte of the seed itself, so unlike the smokes' byte this one can
        // be 255.
        rand_next(ctx.seed);
        rand_next(ctx.seed);
        qz::at(ps.particles, slot).set_u8(8, static_cast<uint8_t>(ctx.seed & 0xFFu));
    }
}

void GameEnemyRoutines::missile_smoke_puff(ServicesContext& ctx, uint64_t row, const std::array<float, 4>& velocity,
                                           float speed, const MissileSmokeStyle& style) {
    // The fourth velocity component is dropped, and the speed becomes the upper bound of how far
    // ahead the first smoke is placed.
    missile_smoke_puff_at(ctx, row, {velocity[0], velocity[1], velocity[2]}, speed, style);
}

}  // namespace qz::game
