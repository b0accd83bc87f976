// The gunship module's smoking wreck and debris chunk.
#include <algorithm>
#include <array>
#include <bit>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/gunship.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game::gunship {

namespace {

namespace gsw_wf = wreck_field;
namespace gsw_cf = chunk_field;
namespace gsw_h = creature_host;
using gsw_h::Vec4;

constexpr float kWreckPi = 3.1415927f;
constexpr float kWreckTwoPi = 6.2831855f;
constexpr float kWreckDrift = 0.008333334f;
// The colour bytes of the smoke and of the burst, as two little-endian words.
constexpr std::array<uint32_t, 2> kWreckSmokeColour{0x0f081020u, 0x00081020u};
constexpr std::array<uint32_t, 2> kChunkBurstColour{0x1f0c1820u, 0x00081020u};

// Each draw goes through the shared seed, so adding, dropping or swapping draws changes what later
// ones return.
float wreck_rand(ServicesContext& ctx, float a, float b) { return gsw_h::f(ps2_rand_float(ctx.seed, gsw_h::w(a), gsw_h::w(b))); }
float wreck_angle(ServicesContext& ctx) { return gsw_h::f(ps2_rand_angle(ctx.seed)); }

void wreck_count_down_i16(MobyArray& t, uint64_t m, uint64_t at) {
    const int16_t v = gsw_h::pvar_i16(t, m, at);
    pvar_write_u16(t, m, at, static_cast<uint16_t>(std::max(v - 1, 0)));
}

// The record of the type-16 and type-22 spawns: position, velocity, size,
// colour words, life and (type 16) the variant.
std::array<uint32_t, 16> wreck_particle_words(const Vec4& p, const Vec4& v, float size,
                                              const std::array<uint32_t, 2>& colour, int32_t life) {
    // Zero-filled, so words 12 to 15 stay 0 unless the caller sets them, as wreck_puff does with
    // the variant in word 12.
    std::array<uint32_t, 16> w{};
    for (size_t i = 0; i < 4; ++i) {
        w[i] = std::bit_cast<uint32_t>(p[i]);
        w[4 + i] = std::bit_cast<uint32_t>(v[i]);
    }
    w[8] = std::bit_cast<uint32_t>(size);
    w[9] = colour[0];
    w[10] = colour[1];
    w[11] = std::bit_cast<uint32_t>(life);
    return w;
}

// The chunk starts within a disc of radius 0.25 raised by the block's height, with no vertical
// speed of its own. The draws are taken in a fixed order before the request is filled in.
void wreck_throw_chunk(ServicesContext& ctx, uint64_t m) {
    const float vx = wreck_rand(ctx, -kWreckDrift, kWreckDrift);
    const float vy = wreck_rand(ctx, -kWreckDrift, kWreckDrift);
    const float r = wreck_rand(ctx, 0.0f, 0.25f);
    const float a = wreck_angle(ctx);
    const uint16_t cls = static_cast<uint16_t>(kDebrisChunkFirstClass + rand_field15(rand_next(ctx.seed)) % 3u);
    // The remainder by 121 is 0 to 120, so the life is 180 to 300 with both ends included.
    const int32_t life = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 121u + 180u);
    const Vec4 p = gsw_h::vec(ctx.table[m].position);
    DebrisSpin piece;
    piece.scale = 0.05f;
    piece.gravity = 1.0f;
    piece.spin = 1.0f;
    piece.life_seconds = 0.75f;
    piece.position = {p[0] + host::cos_f32(a) * r, p[1] + host::sin_f32(a) * r,
                      p[2] + gsw_h::pvar_f32(ctx.table, m, gsw_wf::kHeight), p[3]};
    piece.velocity = {vx, vy, 0.0f, 0.0f};
    piece.class_id = cls;
    piece.value = life;
    piece.extra = 0;
    spawn_debris_spin(ctx, piece);
}

void wreck_puff(ServicesContext& ctx, uint64_t m) {
    const float vx = wreck_rand(ctx, -kWreckDrift, kWreckDrift);
    const float vy = wreck_rand(ctx, -kWreckDrift, kWreckDrift);
    const float up = wreck_rand(ctx, 0.0f, 0.05f);
    const float r = wreck_rand(ctx, 0.0f, 0.25f);
    const float a = wreck_angle(ctx);
    const float size = wreck_rand(ctx, 70000.0f, 140000.0f);
    const int32_t life = gsw_h::scaled_frames(ctx, 180);
    const uint32_t variant = rand_field15(rand_next(ctx.seed)) % 3u;
    const Vec4 p = gsw_h::vec(ctx.table[m].position);
    const Vec4 at_point{p[0] + host::cos_f32(a) * r, p[1] + host::sin_f32(a) * r,
                        p[2] + gsw_h::pvar_f32(ctx.table, m, gsw_wf::kHeight), p[3]};
    // Puffs farther out rise faster: at a radius of 0.25 the first part is 0.033 a tick, at the
    // centre 0, and the drawn part adds up to 0.05.
    Type16Request q;
    q.words = wreck_particle_words(at_point, {vx, vy, r * 8.0f / 60.0f + up, 0.0f}, size, kWreckSmokeColour, life);
    q.words[12] = variant;
    spawn_load_limited_particle(ctx, q);
}

// Into [-pi, pi): pi or more (or NaN) loses 2 pi, below -pi gains it.
float chunk_wrap(float x) {
    // One correction is enough for the sum of two angles within pi of 0, which stays within 2 pi.
    if (!(x < kWreckPi)) return x - kWreckTwoPi;
    if (x < -kWreckPi) return x + kWreckTwoPi;
    return x;
}

// Both tests are negated, so a NaN coordinate fails them and the chunk is removed.
bool chunk_in_box(const Vec4& p) {
    for (size_t i = 0; i < 3; ++i)
        if (!(p[i] >= 2.0f) || !(p[i] <= 1021.0f)) return false;
    return true;
}

// (x, y, z) rescaled to length l; a zero vector stays zero.
Vec4 chunk_rescaled(float x, float y, float z, float l) {
    const float n = host::sqrt_f32(x * x + y * y + z * z);
    if (n == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    const float k = l / n;
    return {x * k, y * k, z * k, 0.0f};
}

// Sets a new attitude, velocity, position and spin after a collision. The velocity passed in
// already has this tick's gravity; a0 is its level heading, and the kicks turn away from it by
// drawn angles.
void chunk_bounce(ServicesContext& ctx, uint64_t m, const Vec4& v, const CollisionResult& hit) {
    MobyArray& t = ctx.table;
    const float a0 = creature_angle_of(v[0], v[1]);
    const float r1 = wreck_rand(ctx, -kWreckPi, kWreckPi);
    // The kick's bound carries the sign of the vertical speed: at -0.2 it is -0.07. The x and y
    // kicks draw their own angle and size.
    const float k1 = wreck_rand(ctx, 0.0f, 0.35f * v[2]);
    const float r3 = wreck_rand(ctx, -kWreckPi, kWreckPi);
    const float k2 = wreck_rand(ctx, 0.0f, 0.35f * v[2]);
    const float rx = wreck_rand(ctx, -kWreckPi, kWreckPi);
    const float ry = wreck_rand(ctx, -kWreckPi, kWreckPi);
    const float rz = wreck_rand(ctx, -kWreckPi, kWreckPi);
    t[m].rotation = gsw_h::point(rx, ry, rz, 0.0f);
    const Vec4 d = gsw_h::vec(reflect_off_plane_ps2(gsw_h::words(v), hit.normal));
    // Only 7 to 13 percent of the reflected velocity is kept, so a speed of 0.3 leaves 0.021 to
    // 0.039 before the kicks and a chunk soon falls under the rest speed.
    const float p = wreck_rand(ctx, 0.07f, 0.13f);
    gsw_h::set_pvar_vec(t, m, gsw_cf::kVelocity,
                     {d[0] * p + host::cos_f32(chunk_wrap(a0 + r1)) * k1,
                      d[1] * p + host::sin_f32(chunk_wrap(a0 + r3)) * k2, d[2] * p, d[3] * p});
    const Vec4 n = gsw_h::vec(hit.normal);
    const Vec4 push = chunk_rescaled(n[0], n[1], n[2], 0.1f);
    const bool flat = n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f;
    const Vec4 h = gsw_h::vec(hit.point);
    Vec4 at_point = gsw_h::vec(t[m].position);
    // Set 0.1 off the surface along its normal, so that the next tick's segment does not start on
    // it.
    for (size_t i = 0; i < 3; ++i) at_point[i] = h[i] + (flat ? n[i] : push[i]);
    t[m].position = gsw_h::words(at_point);
    const float s = wreck_rand(ctx, 0.026179941f, 0.104719765f);
    // Each bounce reverses the spin with a new size of 1.5 to 6 degrees a tick; a spin of 0 turns
    // positive.
    gsw_h::set_pvar_f32(t, m, gsw_cf::kSpin, gsw_h::pvar_f32(t, m, gsw_cf::kSpin) > 0.0f ? -s : s);
}

// Every particle takes over the chunk's velocity plus a kick of at most 0.5 / 60 and starts up to
// 0.5 away. Position and velocity are read from the chunk, so it is removed only after the loop.
void chunk_burst(ServicesContext& ctx, uint64_t m) {
    for (int i = 0; i < 40; ++i) {
        std::array<float, 6> u{};
        for (float& x : u) x = wreck_rand(ctx, -1.0f, 1.0f);
        const float m1 = wreck_rand(ctx, 0.0f, 0.5f);
        const float m2 = wreck_rand(ctx, 0.0f, 0.5f);
        const float size = wreck_rand(ctx, 70000.0f, 140000.0f);
        const int32_t life =
            gsw_h::scaled_frames(ctx, static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 41u + 20u));
        const Vec4 offset = chunk_rescaled(u[3], u[4], u[5], m1);
        const Vec4 kick = chunk_rescaled(u[0], u[1], u[2], m2 / 60.0f);
        const Vec4 p = gsw_h::vec(ctx.table[m].position);
        const Vec4 v = gsw_h::pvar_vec(ctx.table, m, gsw_cf::kVelocity);
        Vec4 at_point{}, moving{};
        for (size_t k = 0; k < 4; ++k) {
            at_point[k] = p[k] + offset[k];
            moving[k] = v[k] + kick[k];
        }
        Type22Request q;
        q.words = wreck_particle_words(at_point, moving, size, kChunkBurstColour, life);
        spawn_particle_type22(ctx, q);
    }
    despawn_moby(ctx, m);
}

}  // namespace

uint8_t debris_chunk_fade_alpha(int32_t life, int32_t total) {
    // With a life from 0 to the total the result is 0 to 127: 150 of 300 gives 19050 / 300, cut to
    // 63.
    return wrapping_cast<uint8_t>(int64_t{life} * 127 / std::max(total, 1));
}

void wreck_smoke_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (t[m].pvars.size() < gsw_wf::kBlock) return;
    // Both timers run on after the life is spent, so they come ahead of the test that ends the
    // tick.
    wreck_count_down_i16(t, m, gsw_wf::kAfterLife);
    wreck_count_down_i16(t, m, gsw_wf::kDebrisTimer);
    const int32_t life = gsw_h::pvar_i32(t, m, gsw_wf::kLife);
    if (life == 0) return;
    pvar_write_u32(t, m, gsw_wf::kLife, static_cast<uint32_t>(std::max(life - 1, 0)));
    // The last living tick sets the after-life. The countdown above has already run, so the full
    // value stands until the next tick. This tick still puffs.
    if (life <= 1) pvar_write_u16(t, m, gsw_wf::kAfterLife, wrapping_cast<uint16_t>(gsw_h::scaled_frames(ctx, 120)));
    // The draw is made only with the timer at 0, so the timer also decides how far the seed moves.
    // 0 to 4 of 100 is one in twenty.
    if (gsw_h::pvar_i16(t, m, gsw_wf::kDebrisTimer) == 0 && rand_field15(rand_next(ctx.seed)) % 100u <= 4u)
        wreck_throw_chunk(ctx, m);
    for (int i = 0; i < 2; ++i) wreck_puff(ctx, m);
}

void debris_chunk_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (t[m].pvars.size() < gsw_cf::kBlock) return;
    Vec4 v = gsw_h::pvar_vec(t, m, gsw_cf::kVelocity);
    // Gravity goes in before the move, so the step below already uses the new velocity.
    v[2] -= gsw_h::pvar_f32(t, m, gsw_cf::kGravity);
    gsw_h::set_pvar_vec(t, m, gsw_cf::kVelocity, v);
    const Vec4 from = gsw_h::vec(t[m].position);
    Vec4 to{};
    for (size_t i = 0; i < 4; ++i) to[i] = from[i] + v[i];
    t[m].position = gsw_h::words(to);
    t[m].rotation.z = gsw_h::w(chunk_wrap(gsw_h::f(t[m].rotation.z) + gsw_h::pvar_f32(t, m, gsw_cf::kSpin)));
    if (!chunk_in_box(to)) {
        despawn_moby(ctx, m);
        return;
    }
    const int32_t cooldown = gsw_h::pvar_i32(t, m, gsw_cf::kCooldown);
    // The tick that finds 1 clears the word and tests at once: from 3 the first two ticks skip the
    // test and the third makes it.
    if (cooldown > 1) {
        pvar_write_u32(t, m, gsw_cf::kCooldown, static_cast<uint32_t>(cooldown - 1));
    } else {
        pvar_write_u32(t, m, gsw_cf::kCooldown, 0);
        // The segment catches what the chunk would pass through in one tick; the probe around the
        // end point catches a near surface the segment did not cross.
        CollisionResult hit = collision_segment_query(ctx, gsw_h::words(from), gsw_h::words(to), 0, 1, m);
        if (hit.kind == kHitNone)
            hit = collision_probe_ctx(ctx, gsw_h::words(to), gsw_h::w(gsw_h::pvar_f32(t, m, gsw_cf::kRadius)), 0, 1, m);
        if (hit.kind != kHitNone) chunk_bounce(ctx, m, v, hit);
    }
    const int32_t life = gsw_h::pvar_i32(t, m, gsw_cf::kLife);
    const bool fade = gsw_h::pvar_i32(t, m, gsw_cf::kFade) != 0;
    if (life != 0) {
        const int32_t left = std::max(life - 1, 0);
        pvar_write_u32(t, m, gsw_cf::kLife, static_cast<uint32_t>(left));
        // A fading chunk returns here, so it is never tested for rest and never bursts.
        if (fade) {
            if (life <= 1) despawn_moby(ctx, m);
            else t[m].alpha = debris_chunk_fade_alpha(left, gsw_h::pvar_i32(t, m, gsw_cf::kLifeTotal));
            return;
        }
        // Read again because the bounce may have replaced it.
        const Vec4 now = gsw_h::pvar_vec(t, m, gsw_cf::kVelocity);
        const float speed = host::sqrt_f32(now[0] * now[0] + now[1] * now[1] + now[2] * now[2]);
        // A slow chunk is kept while its cooldown runs, or one thrown with hardly any speed would
        // burst at once. Life 1 falls through to the burst.
        if (life > 1 && (speed >= kWreckDrift || gsw_h::pvar_i32(t, m, gsw_cf::kCooldown) != 0)) return;
    } else if (fade) {
        despawn_moby(ctx, m);
        return;
    }
    chunk_burst(ctx, m);
}

}  // namespace qz::game::gunship
