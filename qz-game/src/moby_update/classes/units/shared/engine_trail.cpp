/*
 * Turns a unit's constant parameter bytes into exhaust particles, one request per call. The bytes
 * are decoded once into a parameter struct; each emission then draws its random values, builds a
 * type-2 record and hands it to the spawner. The random seed in the context is the shared state:
 * each draw advances it, so the number and order of draws decide what later users of the seed get.
 */
#include "qz-game/src/moby_update/classes/units/shared/engine_trail.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// Assembled byte by byte, so neither the host's byte order nor the alignment of the data matters:
// bytes 1, 2, 0, 0 give 513.
uint32_t engine_trail_u32(std::span<const uint8_t> bytes, uint64_t offset) {
    uint32_t v = 0;
    for (uint64_t i = 0; i < 4; ++i) v |= uint32_t{qz::at(bytes, offset + i)} << (8 * i);
    return v;
}
Ps2Float engine_trail_word(std::span<const uint8_t> bytes, uint64_t offset) {
    return Ps2Float::from_bits(engine_trail_u32(bytes, offset));
}
float engine_trail_f32(std::span<const uint8_t> bytes, uint64_t offset) {
    return std::bit_cast<float>(engine_trail_u32(bytes, offset));
}
int32_t engine_trail_i32(std::span<const uint8_t> bytes, uint64_t offset) {
    return std::bit_cast<int32_t>(engine_trail_u32(bytes, offset));
}

// (j + 1) x base, then the console product with the frame-time factor, as a
// whole number (saturating).
int32_t engine_trail_timer(Ps2Float j, int32_t base, Ps2Float factor) {
    // The jitter j scales the base: base 20 with j = 0.5 and factor 1 gives 30, and j = -1 gives
    // 0.
    const Ps2Float scaled = ps2_mul(ps2_add(j, ps2::kOne), ps2_int_to_float(base));
    return ps2_float_to_int(ps2_mul(scaled, factor));
}

}  // namespace

EngineTrailParams engine_trail_params(std::span<const uint8_t> bytes) {
    EngineTrailParams p;
    p.size1 = {engine_trail_word(bytes, 0), engine_trail_word(bytes, 4)};
    p.size2 = {engine_trail_word(bytes, 8), engine_trail_word(bytes, 12)};
    p.colour1 = {engine_trail_u32(bytes, 16), engine_trail_u32(bytes, 20)};
    p.colour2 = {engine_trail_u32(bytes, 24), engine_trail_u32(bytes, 28)};
    p.carry = engine_trail_f32(bytes, 32);
    p.drift = engine_trail_f32(bytes, 36);
    p.spread = engine_trail_f32(bytes, 40);
    p.life_spread = engine_trail_i32(bytes, 44);
    p.timer_b_base = engine_trail_i32(bytes, 48);
    p.timer_c_base = engine_trail_i32(bytes, 52);
    p.jitter = engine_trail_word(bytes, 56);
    p.layer_base = engine_trail_i32(bytes, 60);
    p.size_divisor = engine_trail_f32(bytes, 64);
    return p;
}

Type02Params engine_trail_record(uint32_t& seed, Ps2Float frame_factor, const EngineTrailParams& params,
                                 const Ps2Vec& point, const std::array<float, 3>& movement) {
    Ps2Vec spread{};
    // The factor is 1/60, turning the per-second spread into a per-frame speed: a spread of 6
    // becomes at most 0.1.
    ps2_rand_direction(seed, ps2::kZero, Ps2Float::from_host(params.spread * 0.016666668f), spread);
    float size1 = ps2_rand_float(seed, params.size1[0], params.size1[1]).to_host();
    float size2 = ps2_rand_float(seed, params.size2[0], params.size2[1]).to_host();
    // Both sizes are drawn before this test, so the divisor changes no later draw.
    if (params.size_divisor != 1.0f) {
        size1 = size1 / params.size_divisor;
        size2 = size2 / params.size_divisor;
    }
    const Ps2Float t1 = ps2_rand_float(seed, ps2::kZero, ps2::kOne);
    const uint32_t colour1 = rgba_lerp_ps2(t1, params.colour1[0], params.colour1[1]);
    const Ps2Float t2 = ps2_rand_float(seed, ps2::kZero, ps2::kOne);
    const uint32_t colour2 = rgba_lerp_ps2(t2, params.colour2[0], params.colour2[1]);
    const Ps2Float t3 = ps2_rand_float(seed, ps2::kZero, ps2::kOne);
    // With life_spread 20 and a draw of 0.5 the life is 11 frames before the frame factor; the
    // added one keeps a draw of 0 from giving no life.
    const Ps2Float life = ps2_add(ps2_mul(ps2_int_to_float(params.life_spread), t3), ps2::kOne);
    const Ps2Float low = ps2_neg(params.jitter);
    const Ps2Float j1 = ps2_rand_float(seed, low, params.jitter);
    const int32_t timer_b = engine_trail_timer(j1, params.timer_b_base, frame_factor);
    const Ps2Float j2 = ps2_rand_float(seed, low, params.jitter);
    const int32_t timer_c = engine_trail_timer(j2, params.timer_c_base, frame_factor);

    Type02Params r;
    r.position = point;
    const std::array<float, 3> r3{spread.x.to_host(), spread.y.to_host(), spread.z.to_host()};
    for (uint64_t i = 0; i < 3; ++i) {
        // The random spread goes into the end velocity alone; the first velocity is purely the
        // craft's movement times carry.
        qz::at(r.velocity, i) = Ps2Float::from_host(qz::at(movement, i) * params.carry);
        qz::at(r.end_velocity, i) = Ps2Float::from_host(qz::at(movement, i) * params.drift + qz::at(r3, i));
    }
    r.start_size = Ps2Float::from_host(size1);
    r.end_size = Ps2Float::from_host(size2);
    r.start_colour = colour1;
    r.end_colour = colour2;
    r.time_a = ps2_float_to_int(ps2_mul(life, frame_factor));
    r.time_b = timer_b;
    r.time_c = timer_c;
    r.options = -1;
    return r;
}

void engine_trail_emit(ServicesContext& ctx, const EngineTrailParams& params, const Ps2Vec& point,
                       const std::array<float, 3>& movement) {
    // The record is drawn before the spawn is tried, so a refused particle still uses up the same
    // draws as a made one.
    const Type02Params record = engine_trail_record(ctx.seed, ctx.game.frame_time_factor, params, point, movement);
    const auto [spawned, slot] = spawn_particle_type02_at(ctx, record);
    if (!spawned || !slot || ctx.particles == nullptr) return;
    // The sum wraps within a byte: a layer base of 250 gives 2.
    const uint8_t layer = wrapping_add(wrapping_cast<uint8_t>(params.layer_base), uint8_t{8});
    qz::at(ctx.particles->particles, *slot).set_u8(9, layer);
}

}  // namespace qz::game
